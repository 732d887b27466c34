// The page's clip latch, fed with every state the store applies, and the context through which
// the device list and every channel strip read it and a strip clears its own. Main thread only.
import { createContext } from 'preact';
import type { PageStore } from '../store/page_store';
import { deviceIn } from '../store/use_page_store';
import { ClipLatch } from './clip_latch';

export interface ClipLatchAccess {
  isClipped(address: string, channel: number): boolean;
  /** Whether a channel of the device has a latched clip. */
  hasClip(address: string): boolean;
  clearClip(address: string, channel: number): void;
}

export const ClipLatchContext = createContext<ClipLatchAccess>({
  isClipped: () => false,
  hasClip: () => false,
  clearClip: () => undefined,
});

/**
 * A clip latch that sees every state the store applies, so a clip that lasts one message between
 * two frames still latches; a cleared channel redraws what shows the device.
 */
export function storeClipLatch(store: PageStore): ClipLatchAccess {
  const latch = new ClipLatch();
  store.observe((state, address) => {
    if (address === null) {
      latch.evaluateList(Object.values(state.devices));
      return;
    }
    const device = deviceIn(state, address);
    if (device) latch.evaluate(device);
    else latch.forget(address);
  });
  return {
    isClipped: (address, channel) => latch.isClipped(address, channel),
    hasClip: (address) => latch.hasClip(address),
    clearClip(address, channel) {
      if (latch.clear(address, channel)) store.touch(address);
    },
  };
}
