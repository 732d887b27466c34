import { describe, expect, it } from 'vitest';
import { meterSettingsFromMref } from '../../src/meter/meter_settings';
import {
  clampToLimits,
  formatLastSeen,
  gainRangePair,
  handleLimits,
  lastSeenChangesAt,
  levelAfterKey,
  levelAtRatio,
  mrefValue,
  readGainRangeDb,
} from '../../src/panel/panel_rules';

const NOW = Date.parse('2026-03-01T10:00:00.000Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe('formatLastSeen', () => {
  it.each([
    [null, '—'],
    ['not a time', '—'],
    [ago(0), 'just now'],
    [ago(4_999), 'just now'],
    [ago(5_000), '5s ago'],
    [ago(59_999), '59s ago'],
    [ago(60_000), '1m ago'],
    [ago(3_599_999), '59m ago'],
    [ago(3_600_000), '1h ago'],
    [ago(-2_000), 'just now'],
  ])('%s reads %s', (lastSeen, expected) => {
    expect(formatLastSeen(lastSeen, NOW)).toBe(expected);
  });

  // The text must change exactly then, and not before: one moment earlier it reads as now.
  it.each([
    [ago(0), 5_000],
    [ago(4_999), 1],
    [ago(5_000), 1_000],
    [ago(59_500), 500],
    [ago(60_000), 60_000],
    [ago(3_599_999), 1],
    [ago(7_200_001), 3_599_999],
    [ago(-2_000), 7_000],
  ])('%s next changes in %i ms', (lastSeen, wait) => {
    const at = lastSeenChangesAt(lastSeen, NOW);
    expect(at).toBe(NOW + wait);
    expect(formatLastSeen(lastSeen, at! - 1)).toBe(formatLastSeen(lastSeen, NOW));
    expect(formatLastSeen(lastSeen, at!)).not.toBe(formatLastSeen(lastSeen, NOW));
  });

  it('never changes without a readable time', () => {
    expect(lastSeenChangesAt(null, NOW)).toBeNull();
    expect(lastSeenChangesAt('not a time', NOW)).toBeNull();
  });
});

describe('gain range fields', () => {
  it.each([
    ['70', 60],
    ['5.5', 5],
    ['-3', 0],
    [' 12 ', 12],
    ['', null],
    ['abc', null],
  ])('reads %j as %j', (text, expected) => {
    expect(readGainRangeDb(text)).toBe(expected);
  });

  it('pairs the new value with the other field, lower first', () => {
    expect(gainRangePair('min', 50, 20)).toEqual([20, 50]);
    expect(gainRangePair('max', 60, 10)).toEqual([10, 60]);
    expect(gainRangePair('max', 5, 10)).toEqual([5, 10]);
  });
});

describe('threshold handles', () => {
  const defaults = meterSettingsFromMref([-4608, -1536, 12288]);

  it('bounds yellow to what the meter shows: never below -59 dB on the 72 dB scale', () => {
    const wide = meterSettingsFromMref([-4608, -1536, 72 * 256]);
    expect(handleLimits('yellow', wide)).toEqual({ min: -59, max: -7 });
    expect(handleLimits('yellow', defaults)).toEqual({ min: -47, max: -7 });
    expect(handleLimits('red', defaults)).toEqual({ min: -17, max: 0 });
    expect(clampToLimits(levelAtRatio(0, 72), handleLimits('yellow', wide))).toBe(-59);
  });

  it('keeps yellow and red at least 1 dB apart', () => {
    const tight = meterSettingsFromMref([-18 * 256, -17 * 256, 12288]);
    expect(levelAfterKey('yellow', 'ArrowRight', false, tight)).toBe(-18);
    expect(levelAfterKey('red', 'ArrowLeft', false, tight)).toBe(-17);
  });

  it.each([
    ['yellow', 'ArrowLeft', false, -19],
    ['yellow', 'ArrowLeft', true, -24],
    ['yellow', 'ArrowRight', true, -12],
    ['yellow', 'ArrowDown', false, -19],
    ['yellow', 'ArrowUp', false, -17],
    ['yellow', 'ArrowUp', true, -12],
    ['yellow', 'PageDown', false, -24],
    ['yellow', 'PageUp', false, -12],
    ['red', 'PageUp', false, 0],
    ['yellow', 'Home', false, -47],
    ['yellow', 'End', false, -7],
    ['red', 'Home', false, -17],
    ['red', 'End', false, 0],
    ['red', 'ArrowRight', true, 0],
    ['red', 'Tab', false, null],
  ] as const)('%s handle, key %s (shift %s) → %j', (handle, key, shift, expected) => {
    expect(levelAfterKey(handle, key, shift, defaults)).toBe(expected);
  });

  it('maps the pointer across the track to whole dB', () => {
    expect(levelAtRatio(0, 48)).toBe(-48);
    expect(levelAtRatio(0.5, 48)).toBe(-24);
    expect(levelAtRatio(1.3, 48)).toBe(0);
    expect(levelAtRatio(-1, 48)).toBe(-48);
    expect(mrefValue(-18)).toBe(-4608);
  });
});
