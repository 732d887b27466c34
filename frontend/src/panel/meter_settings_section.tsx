// The "VU Meter" section: the graduation range and the colour thresholds of the device's meters,
// with a reset to the defaults. Every change goes to the device as set_mref.
import { useConnectedCommand } from '../connection/commands_context';
import { METER_RANGES, meterSettingsFromMref } from '../meter/meter_settings';
import { useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { memo } from '../ui/memo';
import { useThrottle } from '../ui/throttle';
import { mrefValue, type Handle } from './panel_rules';
import { ThresholdEditor } from './threshold_editor';

/** The defaults, in the order the reset sends them: yellow -18 dB, red -6 dB, range 48 dB. */
export const MREF_DEFAULTS = [
  { index: 0, value: -4608 },
  { index: 1, value: -1536 },
  { index: 2, value: 12288 },
] as const;

export interface MeterSettingsSectionProps {
  address: string;
  locked: boolean;
}

export const MeterSettingsSection = memo(MeterSettingsSectionView);

function MeterSettingsSectionView({ address, locked }: MeterSettingsSectionProps) {
  const setMref = useConnectedCommand('setMref');
  const device = useDevice(address, (d) => [!d?.monitoring, ...(d?.monitoring?.mref ?? [])]);
  const liveMref = device?.monitoring?.mref ?? null;
  const shownMref = useControlValue(address, 'mref', liveMref);
  const settings = meterSettingsFromMref(device?.monitoring ? shownMref : null);
  const editable = !locked && !!setMref;

  const sendMref = (index: number, value: number) => {
    if (editable && setMref) setMref({ address, index, value });
  };
  const sendYellow = useThrottle((db: number) => sendMref(0, mrefValue(db)));
  const sendRed = useThrottle((db: number) => sendMref(1, mrefValue(db)));
  const onLevel = (handle: Handle, db: number) => (handle === 'yellow' ? sendYellow(db) : sendRed(db));

  return (
    <section class="panel-section">
      <div class="panel-section-head">
        <h3 class="panel-heading">VU Meter</h3>
        <button
          type="button"
          class="text-link"
          disabled={!editable}
          title={locked ? 'Device locked' : 'Reset to defaults'}
          aria-label="Reset meter settings"
          onClick={() => {
            for (const { index, value } of MREF_DEFAULTS) sendMref(index, value);
          }}
        >
          reset
        </button>
      </div>
      <div class="panel-sublabel">Graduation</div>
      <div class="graduation-grid">
        {METER_RANGES.map((range) => (
          <button
            type="button"
            key={range}
            class={`channel-btn small-btn${settings.range === range ? ' is-active' : ''}`}
            aria-pressed={settings.range === range}
            disabled={!editable}
            title={locked ? 'Device locked' : `Show ${range} dB on the meter`}
            onClick={() => sendMref(2, range * 256)}
          >
            {range} dB
          </button>
        ))}
      </div>
      <div class="panel-sublabel">Clip and color range</div>
      <ThresholdEditor settings={settings} locked={!editable} onLevel={onLevel} />
    </section>
  );
}
