// A component that draws again only when its props change, by a comparison of the caller's
// choosing (shallow by default). Monitoring messages arrive many times a second and rebuild every
// record they touch; memo boundaries keep those rebuilds from redrawing what did not change.
// Main thread only.
import { Component, h, type FunctionComponent } from 'preact';

export function shallowEqual<P extends object>(a: P, b: P): boolean {
  const keysA = Object.keys(a) as (keyof P)[];
  if (keysA.length !== Object.keys(b).length) return false;
  return keysA.every((key) => Object.is(a[key], b[key]));
}

export function memo<P extends object>(inner: FunctionComponent<P>, equal: (a: P, b: P) => boolean = shallowEqual): FunctionComponent<P> {
  class Memo extends Component<P> {
    override shouldComponentUpdate(next: P): boolean {
      return !equal(this.props, next);
    }

    override render(props: P) {
      return h(inner, props);
    }
  }
  return Memo as unknown as FunctionComponent<P>;
}

/** A memo that compares only the values `key` picks out of the props. */
export function memoBy<P extends object>(inner: FunctionComponent<P>, key: (props: P) => readonly unknown[]): FunctionComponent<P> {
  return memo(inner, (a, b) => {
    const ka = key(a);
    const kb = key(b);
    return ka.length === kb.length && ka.every((value, i) => Object.is(value, kb[i]));
  });
}
