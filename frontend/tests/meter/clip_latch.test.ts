import { describe, expect, it } from 'vitest';
import {
  clearClipLatch,
  EMPTY_CLIP_LATCH,
  evaluateClipLatch,
  isChannelClipping,
  redLevelOf,
} from '../../src/meter/clip_latch';
import type { ChannelState, DeviceRecord } from '../../src/store/records';
import { channel, device, monitoring } from '../support/records';

const A = '10.0.0.1';

function withChannel(index: number, overrides: Partial<ChannelState>, mref = [-4608, -1536, 12288]): DeviceRecord {
  const channels = Array.from({ length: 8 }, (_, i) => channel(i, { meter_hold: null, overload: false }));
  channels[index] = { ...channels[index], ...overrides };
  return device(A, 'a', { channels, monitoring: monitoring({ mref }) });
}

const latchedOf = (state: typeof EMPTY_CLIP_LATCH) =>
  Object.fromEntries([...state.latched].map(([address, set]) => [address, [...set]]));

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
    expect(latchedOf(evaluateClipLatch(EMPTY_CLIP_LATCH, [dev]))).toEqual({});
    const noMonitoring = device(A, 'a', { monitoring: null });
    expect(redLevelOf(noMonitoring)).toBeNull();
  });

  it('latches a channel when it starts clipping, once, until cleared', () => {
    let state = evaluateClipLatch(EMPTY_CLIP_LATCH, [withChannel(3, { overload: true })]);
    expect(latchedOf(state)).toEqual({ [A]: [3] });
    const still = evaluateClipLatch(state, [withChannel(3, { overload: true })]);
    expect(still.latched).toBe(state.latched);
    state = clearClipLatch(still, A, 3);
    expect(latchedOf(state)).toEqual({});
    // Cleared while still clipping: stays dark until the clip ends and comes back.
    state = evaluateClipLatch(state, [withChannel(3, { overload: true })]);
    expect(latchedOf(state)).toEqual({});
    state = evaluateClipLatch(state, [withChannel(3, {})]);
    state = evaluateClipLatch(state, [withChannel(3, { meter_hold: 1.5 })]);
    expect(latchedOf(state)).toEqual({ [A]: [3] });
  });

  it('keeps the latch of a device that leaves the list until it is cleared', () => {
    let state = evaluateClipLatch(EMPTY_CLIP_LATCH, [withChannel(1, { overload: true })]);
    state = evaluateClipLatch(state, []);
    expect(latchedOf(state)).toEqual({ [A]: [1] });
    expect(clearClipLatch(state, A, 5)).toBe(state);
    expect(clearClipLatch(state, '10.9.9.9', 1)).toBe(state);
  });
});
