// Keeps keyboard focus inside what covers the page (an open dialog, a view in full screen): Tab
// from its last control goes to its first and Shift+Tab from its first to its last; focus that
// gets out all the same (it leaves a framed page at the frame's end, where the page's keys cannot
// be seen) is brought back to the first control. Main thread only.
import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

/** What takes focus by Tab; a focus guard only passes it on. */
const CONTROLS =
  'a[href],button:not(:disabled),input:not(:disabled),select:not(:disabled),textarea:not(:disabled),iframe,[tabindex="0"]:not([data-focus-guard])';

/** Where Tab goes instead of where the browser would take it: round from either end, or in from outside; else null. */
export function trappedTabTarget(controls: readonly HTMLElement[], active: Element | null, backwards: boolean): HTMLElement | null {
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (!first) return null;
  if (!controls.includes(active as HTMLElement)) return backwards ? last : first;
  if (active === (backwards ? first : last)) return backwards ? last : first;
  return null;
}

/** Traps focus in `box` while `active`, from before it is first painted. */
export function useFocusTrap(box: RefObject<HTMLElement>, active = true): void {
  useLayoutEffect(() => {
    const element = box.current;
    if (!active || !element) return;
    const controls = () => [...element.querySelectorAll<HTMLElement>(CONTROLS)];
    const onKey = (event: KeyboardEvent) => {
      const target = event.key === 'Tab' ? trappedTabTarget(controls(), document.activeElement, event.shiftKey) : null;
      if (!target) return;
      event.preventDefault();
      target.focus();
    };
    const onFocusIn = (event: FocusEvent) => {
      if (!element.contains(event.target as Node)) controls()[0]?.focus();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
    };
  }, [box, active]);
}
