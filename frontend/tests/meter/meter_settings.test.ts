import { describe, expect, it } from 'vitest';
import { DEFAULT_METER_SETTINGS, meterSettingsFromMref, meterSettingsOf } from '../../src/meter/meter_settings';
import { device, monitoring } from '../support/records';

const db = (value: number) => value * 256;

describe('meterSettingsFromMref', () => {
  it.each([
    { mref: [-4608, -1536, 12288], settings: { range: 48, yellowDb: -18, redDb: -6 } },
    { mref: [db(-18), db(-6), db(42)], settings: { range: 36, yellowDb: -18, redDb: -6 } },
    { mref: [db(-18), db(-6), db(100)], settings: { range: 72, yellowDb: -18, redDb: -6 } },
    { mref: [db(-18), db(-6)], settings: { range: 48, yellowDb: -18, redDb: -6 } },
    { mref: [db(-18), db(-6), db(66)], settings: { range: 60, yellowDb: -18, redDb: -6 } },
    { mref: [db(-18), db(-6), db(30)], settings: { range: 24, yellowDb: -18, redDb: -6 } },
    { mref: [0, 0, db(48)], settings: { range: 48, yellowDb: -1, redDb: 0 } },
    { mref: [db(-70), db(-6), db(72)], settings: { range: 72, yellowDb: -60, redDb: -6 } },
    { mref: [-32768, db(-6), db(48)], settings: { range: 48, yellowDb: -48, redDb: -6 } },
    { mref: [db(-18), -32768, db(48)], settings: { range: 48, yellowDb: -18, redDb: -17 } },
    { mref: [db(-18), db(-6), -32768], settings: { range: 24, yellowDb: -18, redDb: -6 } },
    { mref: [db(-10), db(-12), db(48)], settings: { range: 48, yellowDb: -10, redDb: -9 } },
    { mref: [db(-3.5), db(-2.25), db(48)], settings: { range: 48, yellowDb: -3.5, redDb: -2.25 } },
    { mref: [db(-30), db(-20), db(24)], settings: { range: 24, yellowDb: -24, redDb: -20 } },
    { mref: ['x', null, 'y'], settings: { range: 48, yellowDb: -18, redDb: -6 } },
    { mref: [Number.NaN, Number.POSITIVE_INFINITY, db(36)], settings: { range: 36, yellowDb: -18, redDb: -6 } },
  ])('$mref gives $settings', ({ mref, settings }) => {
    expect(meterSettingsFromMref(mref)).toEqual(settings);
  });

  it('uses the defaults without a device, a monitoring record or a level list', () => {
    expect(meterSettingsOf(null)).toEqual(DEFAULT_METER_SETTINGS);
    expect(meterSettingsOf(device('10.0.0.1', 'a', { monitoring: null }))).toEqual(DEFAULT_METER_SETTINGS);
    const noLevels = device('10.0.0.1', 'a', { monitoring: { ...monitoring(), mref: null as unknown as number[] } });
    expect(meterSettingsOf(noLevels)).toEqual(DEFAULT_METER_SETTINGS);
    expect(meterSettingsOf(device('10.0.0.1', 'a', { monitoring: monitoring({ mref: [db(-24), db(-3), db(60)] }) }))).toEqual({
      range: 60,
      yellowDb: -24,
      redDb: -3,
    });
  });
});
