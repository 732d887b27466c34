// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { useClipLatch } from '../../src/meter/use_clip_latch';
import type { DeviceRecord } from '../../src/store/records';
import { channel, device } from '../support/records';
import { renderHook } from '../support/render_hook';

function clipping(address: string, index: number): DeviceRecord {
  const channels = Array.from({ length: 8 }, (_, i) => channel(i, { meter_hold: null, overload: i === index }));
  return device(address, address, { channels });
}

describe('useClipLatch', () => {
  it('latches over the device list, names the clipped devices and clears one channel', () => {
    let devices: DeviceRecord[] = [clipping('10.0.0.1', 2), clipping('10.0.0.2', -1)];
    const latch = renderHook(() => useClipLatch(devices));
    expect(latch.current().isClipped('10.0.0.1', 2)).toBe(true);
    expect(latch.current().isClipped('10.0.0.2', 2)).toBe(false);
    expect([...latch.current().clippedAddresses]).toEqual(['10.0.0.1']);
    act(() => latch.current().clearClip('10.0.0.1', 2));
    expect(latch.current().isClipped('10.0.0.1', 2)).toBe(false);
    expect(latch.current().clippedAddresses.size).toBe(0);
    devices = [clipping('10.0.0.1', 2)];
    act(() => latch.current().clearClip('10.0.0.9', 0));
    expect(latch.current().clippedAddresses.size).toBe(0);
  });
});
