// Turns a device's meter reference levels (its mref triple, 1/256 dB) into the scale a level
// meter draws: a graduation range and the yellow and red thresholds.
import type { DeviceRecord } from '../store/records';

export interface MeterSettings {
  /** Whole dB shown below full scale: one of METER_RANGES. */
  range: number;
  yellowDb: number;
  redDb: number;
}

export const METER_RANGES = [24, 36, 48, 60, 72] as const;

/** The graduation marks, every 6 dB from full scale down to the range's floor. */
export function meterTicks(range: number): number[] {
  const ticks: number[] = [];
  for (let db = 0; db >= -range; db -= 6) ticks.push(db);
  return ticks;
}

export const DEFAULT_METER_SETTINGS: MeterSettings = Object.freeze({ range: 48, yellowDb: -18, redDb: -6 });

function dbOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value / 256 : null;
}

function nearestRange(db: number): number {
  let best: number = METER_RANGES[0];
  for (const range of METER_RANGES) {
    // Strictly closer only: on a tie the smaller range, met first, stays.
    if (Math.abs(range - db) < Math.abs(best - db)) best = range;
  }
  return best;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function meterSettingsFromMref(mref: readonly unknown[] | null | undefined): MeterSettings {
  if (!Array.isArray(mref)) return DEFAULT_METER_SETTINGS;
  const [yellowRaw, redRaw, rangeRaw] = [dbOf(mref[0]), dbOf(mref[1]), dbOf(mref[2])];
  const range = rangeRaw === null ? 48 : nearestRange(rangeRaw);
  const floor = Math.max(-60, -range);
  let yellowDb = clamp(yellowRaw ?? -18, floor, 0);
  let redDb = clamp(redRaw ?? -6, floor, 0);
  if (redDb <= yellowDb + 1) {
    redDb = Math.min(0, yellowDb + 1);
    if (redDb < yellowDb + 1) yellowDb = redDb - 1;
  }
  return { range, yellowDb, redDb };
}

export function meterSettingsOf(device: Pick<DeviceRecord, 'monitoring'> | null | undefined): MeterSettings {
  const monitoring = device?.monitoring;
  return monitoring ? meterSettingsFromMref(monitoring.mref) : DEFAULT_METER_SETTINGS;
}

/** Height of a level on the meter's scale, in percent from the bottom (not clamped). */
export function scalePosition(db: number, range: number): number {
  return ((db + range) / range) * 100;
}
