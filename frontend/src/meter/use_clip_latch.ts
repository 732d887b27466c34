// The page's clip latches over the whole device list, and the context through which every
// channel strip reads and clears its own. Owned by the application root; main thread only.
import { createContext } from 'preact';
import { useCallback, useMemo, useReducer, useRef } from 'preact/hooks';
import type { DeviceRecord } from '../store/records';
import { clearClipLatch, EMPTY_CLIP_LATCH, evaluateClipLatch, type ClipLatchState } from './clip_latch';

export interface ClipLatchAccess {
  isClipped(address: string, channel: number): boolean;
  clearClip(address: string, channel: number): void;
}

export const ClipLatchContext = createContext<ClipLatchAccess>({
  isClipped: () => false,
  clearClip: () => undefined,
});

export function useClipLatch(devices: readonly DeviceRecord[]): ClipLatchAccess & {
  clippedAddresses: ReadonlySet<string>;
  /** Evaluates a device list between draws, so a clip that lasts one message still latches. */
  observe(devices: readonly DeviceRecord[]): void;
} {
  const evaluated = useRef<{ devices: readonly DeviceRecord[] | null; state: ClipLatchState }>({
    devices: null,
    state: EMPTY_CLIP_LATCH,
  });
  // Evaluated while rendering, once per new device list, so a clip shows in the same frame.
  if (evaluated.current.devices !== devices) {
    evaluated.current = { devices, state: evaluateClipLatch(evaluated.current.state, devices) };
  }
  const observe = useCallback((list: readonly DeviceRecord[]) => {
    evaluated.current = { ...evaluated.current, state: evaluateClipLatch(evaluated.current.state, list) };
  }, []);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const clearClip = useCallback((address: string, channel: number) => {
    const next = clearClipLatch(evaluated.current.state, address, channel);
    if (next === evaluated.current.state) return;
    evaluated.current = { ...evaluated.current, state: next };
    redraw(undefined);
  }, []);
  const latched = evaluated.current.state.latched;
  const isClipped = useCallback(
    (address: string, channel: number) => latched.get(address)?.has(channel) ?? false,
    [latched],
  );
  const clippedAddresses = useMemo(() => new Set(latched.keys()), [latched]);
  return { isClipped, clearClip, clippedAddresses, observe };
}
