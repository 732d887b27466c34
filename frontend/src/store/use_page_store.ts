// How a component reads the page's store: it names what it shows of a device (or of the list) as
// a key, a list of values, and draws again at a display frame only when one of them changed.
// Monitoring brings a new record many times a second; a panel, row or strip whose values stayed
// the same costs its key and nothing more. Main thread only.
import { createContext } from 'preact';
import { useContext, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import { ownEntry } from '../ground/own_keys';
import type { ClientState } from './client_state';
import type { PageStore, Watch } from './page_store';
import type { DeviceRecord } from './records';

export const PageStoreContext = createContext<PageStore | null>(null);

export function usePageStore(): PageStore {
  const store = useContext(PageStoreContext);
  if (!store) throw new Error('no page store above this component');
  return store;
}

export type Key = readonly unknown[];

const sameKey = (a: Key, b: Key) => a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

/**
 * Draws the component again when `key` gives other values than at its last drawing, checked each
 * time `subscribe`'s watch runs; `deps` are what the subscription depends on.
 */
export function useWatchedKey(subscribe: (watch: Watch) => () => void, key: () => Key, deps: readonly unknown[]): void {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const drawn = useRef<Key>([]);
  const latest = useRef(key);
  latest.current = key;
  drawn.current = key();
  useLayoutEffect(
    () =>
      subscribe(() => {
        if (!sameKey(drawn.current, latest.current())) redraw(undefined);
      }),
    deps,
  );
}

export function deviceIn(state: ClientState, address: string): DeviceRecord | undefined {
  return ownEntry(state.devices, address);
}

/**
 * The device at `address` as the store holds it now (undefined once it is gone); the component
 * draws again when `key` of it changes, so the key must hold everything the component shows of it.
 */
export function useDevice(address: string, key: (device: DeviceRecord | undefined) => Key): DeviceRecord | undefined {
  const store = usePageStore();
  const read = () => deviceIn(store.current(), address);
  useWatchedKey((watch) => store.watchDevice(address, watch), () => key(read()), [store, address]);
  return read();
}
