// How a component reads a device from the page's store: it names what it shows of the device as a
// key, a list of values, and draws again at a display frame only when one of them changed.
// Monitoring brings a new record many times a second; a panel, row or strip whose values stayed
// the same costs its key and nothing more. Main thread only.
import { createContext } from 'preact';
import { useContext, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import { ownEntry } from '../ground/own_keys';
import type { ClientState } from './client_state';
import type { PageStore } from './page_store';
import type { DeviceRecord } from './records';

export const PageStoreContext = createContext<PageStore | null>(null);

export function usePageStore(): PageStore {
  const store = useContext(PageStoreContext);
  if (!store) throw new Error('no page store above this component');
  return store;
}

type Key = readonly unknown[];

const sameKey = (a: Key, b: Key) => a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

export function deviceIn(state: ClientState, address: string): DeviceRecord | undefined {
  return ownEntry(state.devices, address);
}

/**
 * The device at `address` as the store holds it now (undefined once it is gone); the component
 * draws again at a frame after a message for the device only when `key` of it gives other values
 * than at its last drawing, so the key must hold everything the component shows of it.
 */
export function useDevice(address: string, key: (device: DeviceRecord | undefined) => Key): DeviceRecord | undefined {
  const store = usePageStore();
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const device = deviceIn(store.current(), address);
  const drawn = useRef<Key>([]);
  const latestKey = useRef(key);
  latestKey.current = key;
  drawn.current = key(device);
  useLayoutEffect(
    () =>
      store.watchDevice(address, () => {
        if (!sameKey(drawn.current, latestKey.current(deviceIn(store.current(), address)))) redraw(undefined);
      }),
    [store, address],
  );
  return device;
}
