// Rules of the device panel's fields, free of the screen: the age of a last-seen time, the gain
// range fields' reading and pairing, and the meter threshold handles' limits and moves.
import type { MeterSettings } from '../meter/meter_settings';

/** "just now", "12s ago", "3m ago", "2h ago"; "—" without a readable time. */
export function formatLastSeen(lastSeen: string | null | undefined, now: number): string {
  if (typeof lastSeen !== 'string') return '—';
  const at = Date.parse(lastSeen);
  if (Number.isNaN(at)) return '—';
  const age = now - at;
  if (age < 5_000) return 'just now';
  if (age < 60_000) return `${Math.floor(age / 1000)}s ago`;
  if (age < 3_600_000) return `${Math.floor(age / 60_000)}m ago`;
  return `${Math.floor(age / 3_600_000)}h ago`;
}

/** When the text of formatLastSeen next changes: the next whole unit of age, 5 s at the soonest; null without a readable time. */
export function lastSeenChangesAt(lastSeen: string | null | undefined, now: number): number | null {
  const at = typeof lastSeen === 'string' ? Date.parse(lastSeen) : Number.NaN;
  if (Number.isNaN(at)) return null;
  const age = now - at;
  const unit = age < 60_000 ? 1_000 : age < 3_600_000 ? 60_000 : 3_600_000;
  return at + Math.max(5_000, (Math.floor(age / unit) + 1) * unit);
}

export const GAIN_RANGE_MIN_DB = 0;
export const GAIN_RANGE_MAX_DB = 60;

/** A gain range field's text as whole decibels within 0..60 (a fraction is cut); null when unreadable. */
export function readGainRangeDb(text: string): number | null {
  const value = Number.parseInt(text.trim(), 10);
  if (Number.isNaN(value)) return null;
  return Math.min(GAIN_RANGE_MAX_DB, Math.max(GAIN_RANGE_MIN_DB, value));
}

/** Whole decibels of a stored gain limit (0 when absent). */
export function wholeDb(pdb: unknown): number {
  return typeof pdb === 'number' && Number.isFinite(pdb) ? Math.round(pdb / 256) : 0;
}

/** The pair a gain range commit sends: the new value and the other field's, lower one first. */
export function gainRangePair(field: 'min' | 'max', value: number, otherShown: number): [number, number] {
  const [min, max] = field === 'min' ? [value, otherShown] : [otherShown, value];
  return min > max ? [max, min] : [min, max];
}

export type Handle = 'yellow' | 'red';

/** The lowest level the meter shows for a range: never below -60 dB. */
export function meterFloor(range: number): number {
  return Math.max(-60, -range);
}

/** Where a handle may go: yellow from just above the meter's floor to just below red, red from just above yellow to 0. */
export function handleLimits(handle: Handle, settings: MeterSettings): { min: number; max: number } {
  if (handle === 'yellow') return { min: meterFloor(settings.range) + 1, max: settings.redDb - 1 };
  return { min: settings.yellowDb + 1, max: 0 };
}

export function clampToLimits(value: number, limits: { min: number; max: number }): number {
  return Math.min(limits.max, Math.max(limits.min, value));
}

/** The level under the pointer: its share of the track's width, in whole dB below full scale. */
export function levelAtRatio(ratio: number, range: number): number {
  const clamped = Math.min(1, Math.max(0, ratio));
  return Math.round(clamped * range - range);
}

/** What PageUp, PageDown and Shift with an arrow move a handle by. */
const LARGE_STEP_DB = 6;

/** A handle's value after a key, or null for a key the editor leaves alone. */
export function levelAfterKey(handle: Handle, key: string, shift: boolean, settings: MeterSettings): number | null {
  const current = handle === 'yellow' ? settings.yellowDb : settings.redDb;
  const limits = handleLimits(handle, settings);
  const step = shift ? LARGE_STEP_DB : 1;
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowDown':
      return clampToLimits(current - step, limits);
    case 'ArrowRight':
    case 'ArrowUp':
      return clampToLimits(current + step, limits);
    case 'PageDown':
      return clampToLimits(current - LARGE_STEP_DB, limits);
    case 'PageUp':
      return clampToLimits(current + LARGE_STEP_DB, limits);
    case 'Home':
      return limits.min;
    case 'End':
      return limits.max;
    default:
      return null;
  }
}

/** A level in dB as the command carries it: 1/256 dB. */
export function mrefValue(db: number): number {
  return Math.round(db * 256);
}
