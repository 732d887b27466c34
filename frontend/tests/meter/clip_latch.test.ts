import { describe, expect, it } from 'vitest';
import { ClipLatch, isChannelClipping, redLevelOf } from '../../src/meter/clip_latch';
import type { ChannelState, DeviceRecord } from '../../src/store/records';
import { channel, device, monitoring } from '../support/records';

const A = '10.0.0.1';

function withChannel(index: number, overrides: Partial<ChannelState>, mref = [-4608, -1536, 12288]): DeviceRecord {
  const channels = Array.from({ length: 8 }, (_, i) => channel(i, { meter_hold: null, overload: false }));
  channels[index] = { ...channels[index], ...overrides };
  return device(A, 'a', { channels, monitoring: monitoring({ mref }) });
}

/** The latched channels of device A. */
const latchedOf = (latch: ClipLatch) => [0, 1, 2, 3, 4, 5, 6, 7].filter((i) => latch.isClipped(A, i));

describe('clip latch', () => {
  it.each([
    { name: 'overload with power', overrides: { overload: true }, clips: true },
    { name: 'overload with power off', overrides: { overload: true, power: false }, clips: false },
    { name: 'hold at the red level', overrides: { meter_hold: -6 }, clips: true },
    { name: 'hold just under the red level', overrides: { meter_hold: -6.01 }, clips: false },
    { name: 'hold over red with power off', overrides: { meter_hold: 0, power: false }, clips: false },
    { name: 'no hold reading', overrides: { meter_hold: null }, clips: false },
  ])('$name: clipping is $clips', ({ overrides, clips }) => {
    const dev = withChannel(2, overrides);
    expect(isChannelClipping(dev.channels[2], redLevelOf(dev))).toBe(clips);
  });

  it('compares with the raw red level, not the one normalised for drawing', () => {
    // Red 0 with yellow 0 draws red at 0 and yellow at -1; the latch still uses 0 dB.
    const dev = withChannel(0, { meter_hold: -0.5 }, [0, 0, 12288]);
    expect(redLevelOf(dev)).toBe(0);
    expect(isChannelClipping(dev.channels[0], redLevelOf(dev))).toBe(false);
  });

  it('a device reporting its red level as absent has no threshold', () => {
    const dev = withChannel(0, { meter_hold: -90 }, [-4608, -32768, 12288]);
    expect(redLevelOf(dev)).toBeNull();
    expect(isChannelClipping(dev.channels[0], null)).toBe(false);
    const latch = new ClipLatch();
    latch.evaluate(dev);
    expect(latch.hasClip(A)).toBe(false);
    const noMonitoring = device(A, 'a', { monitoring: null });
    expect(redLevelOf(noMonitoring)).toBeNull();
  });

  it('latches a channel when it starts clipping, once, until cleared', () => {
    const latch = new ClipLatch();
    latch.evaluate(withChannel(3, { overload: true }));
    expect(latchedOf(latch)).toEqual([3]);
    latch.evaluate(withChannel(3, { overload: true }));
    expect(latch.clear(A, 3)).toBe(true);
    expect(latch.hasClip(A)).toBe(false);
    // Cleared while still clipping: stays dark until the clip ends and comes back.
    latch.evaluate(withChannel(3, { overload: true }));
    expect(latchedOf(latch)).toEqual([]);
    latch.evaluate(withChannel(3, {}));
    latch.evaluate(withChannel(3, { meter_hold: 1.5 }));
    expect(latchedOf(latch)).toEqual([3]);
  });

  it('keeps the latch of a device that leaves the list until it is cleared; a clip it brings back is new', () => {
    const latch = new ClipLatch();
    latch.evaluateList([withChannel(1, { overload: true })]);
    latch.evaluateList([]);
    expect(latchedOf(latch)).toEqual([1]);
    expect(latch.clear(A, 5)).toBe(false);
    expect(latch.clear('10.9.9.9', 1)).toBe(false);
    latch.clear(A, 1);
    latch.evaluateList([withChannel(1, { overload: true })]);
    expect(latchedOf(latch)).toEqual([1]);
  });

  it('evaluates one device without touching the flags of the others', () => {
    const latch = new ClipLatch();
    const other = { ...withChannel(2, { overload: true }), address: '10.0.0.2' };
    latch.evaluate(other);
    latch.clear(other.address, 2);
    latch.evaluate(withChannel(2, { overload: true }));
    latch.evaluate(other);
    expect([latch.isClipped(A, 2), latch.isClipped(other.address, 2)]).toEqual([true, false]);
    latch.forget(other.address);
    latch.evaluate(other);
    expect(latch.isClipped(other.address, 2)).toBe(true);
  });
});
