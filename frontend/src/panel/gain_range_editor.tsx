// Each channel's gain range in whole decibels (0 to 60): two number fields per channel; leaving
// one commits the pair, lower first, as set_pot_range when it differs from what is shown.
import { useContext } from 'preact/hooks';
import { useConnectedCommand } from '../connection/commands_context';
import { channelControl } from '../store/local_controls';
import { channelCount } from '../store/records';
import { channelLabel } from '../strip/strip_rules';
import { LocalControlsContext, useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { useEditField } from '../ui/edit_field';
import { memo } from '../ui/memo';
import { GAIN_RANGE_MAX_DB, GAIN_RANGE_MIN_DB, gainRangePair, readGainRangeDb, wholeDb } from './panel_rules';

interface FieldProps {
  field: 'min' | 'max';
  /** The row's channel, for the field's name. */
  channel: string;
  shown: number;
  locked: boolean;
  disabled: boolean;
  onCommit(value: number): void;
}

function RangeField({ field, channel, shown, locked, disabled, onCommit }: FieldProps) {
  const text = String(shown);
  const edit = useEditField(text, {
    commit(typed) {
      const value = readGainRangeDb(typed);
      if (value === null) return text;
      onCommit(value);
      return String(value);
    },
  });
  return (
    <input
      type="number"
      class="panel-input range-field"
      min={GAIN_RANGE_MIN_DB}
      max={GAIN_RANGE_MAX_DB}
      step={1}
      aria-label={`${field}, ${channel}`}
      title={locked ? 'Device locked' : undefined}
      disabled={disabled}
      value={edit.value}
      onFocus={edit.onFocus}
      onInput={edit.onInput}
      onKeyDown={edit.onKeyDown}
      onBlur={edit.onBlur}
    />
  );
}

interface RowProps {
  address: string;
  index: number;
  locked: boolean;
}

const GainRangeRow = memo(GainRangeRowView);

function GainRangeRowView({ address, index, locked }: RowProps) {
  const device = useDevice(address, (d) => [d?.channels?.[index]?.pot_min_pdb, d?.channels?.[index]?.pot_max_pdb]);
  const channel = device?.channels?.[index];
  const setPotRange = useConnectedCommand('setPotRange');
  const controls = useContext(LocalControlsContext);
  const name = channelLabel(index);
  const disabled = locked || !setPotRange;
  const minControl = channelControl('pot_min_pdb', index);
  const maxControl = channelControl('pot_max_pdb', index);
  const min = wholeDb(useControlValue(address, minControl, channel?.pot_min_pdb));
  const max = wholeDb(useControlValue(address, maxControl, channel?.pot_max_pdb));
  const commit = (field: 'min' | 'max', value: number) => {
    const [minDb, maxDb] = gainRangePair(field, value, field === 'min' ? max : min);
    if (minDb === min && maxDb === max) return;
    if (!setPotRange || locked) return;
    // The pair asked for shows until its echo arrives, so the same pair committed again meanwhile
    // is not asked for twice and the fields do not jump back to the old range.
    controls.show(address, minControl, minDb * 256);
    controls.show(address, maxControl, maxDb * 256);
    setPotRange({ address, channel: index, min_db: minDb, max_db: maxDb });
  };
  return (
    <div class="range-row">
      <span class="range-label">{name}</span>
      <RangeField field="min" channel={name} shown={min} locked={locked} disabled={disabled} onCommit={(v) => commit('min', v)} />
      <span class="faded">…</span>
      <RangeField field="max" channel={name} shown={max} locked={locked} disabled={disabled} onCommit={(v) => commit('max', v)} />
      <span class="faded">dB</span>
    </div>
  );
}

export const GainRangeEditor = memo(GainRangeEditorView);

function GainRangeEditorView({ address, locked }: { address: string; locked: boolean }) {
  const count = channelCount(useDevice(address, (d) => [channelCount(d)]));
  const rows = [];
  for (let index = 0; index < count; index++) rows.push(<GainRangeRow key={index} address={address} index={index} locked={locked} />);
  return (
    <section class="panel-section">
      <h3 class="panel-heading">Gain Range</h3>
      <div class="range-rows">{rows}</div>
    </section>
  );
}
