// The user's channel names: up to 6 characters each, kept by the program under the device's name;
// a field shows the stored name and sends set_channel_name when left with another one. Without a
// connection the program would never hear of an edit, so the fields are disabled meanwhile. A
// reset goes away with the name, so when it had focus, focus goes to its field.
import { useRef } from 'preact/hooks';
import { useConnected } from '../connection/commands_context';
import { CHANNEL_NAME_MAX_LENGTH, firstCodePoints } from '../settings/channel_names';
import { channelCount } from '../store/records';
import { useDevice } from '../store/use_page_store';
import { channelLabel } from '../strip/strip_rules';
import { useEditField } from '../ui/edit_field';
import { memo } from '../ui/memo';

/** A keystroke's text: trimmed and cut to its first 6 code points. */
export function typedChannelName(text: string): string {
  return firstCodePoints(text.trim(), CHANNEL_NAME_MAX_LENGTH);
}

interface RowProps {
  deviceName: string;
  index: number;
  stored: string | null;
  setChannelName(deviceName: string, channel: number, text: string): void;
}

const ChannelNameRow = memo(ChannelNameRowView);

function ChannelNameRowView({ deviceName, index, stored, setChannelName }: RowProps) {
  const connected = useConnected();
  const label = channelLabel(index);
  const storedText = stored ?? '';
  const input = useRef<HTMLInputElement>(null);
  const field = useEditField(storedText, {
    normalise: typedChannelName,
    commit(text) {
      const name = typedChannelName(text);
      if (name !== storedText) setChannelName(deviceName, index, name);
      return name;
    },
  });
  return (
    <div class="name-row">
      <span class="name-label">{label}</span>
      <input
        type="text"
        class="panel-input name-field"
        placeholder={label}
        aria-label={`Rename ${label}`}
        title="Up to 6 characters or emoji"
        ref={input}
        disabled={!connected}
        value={field.value}
        onFocus={field.onFocus}
        onInput={field.onInput}
        onKeyDown={field.onKeyDown}
        onBlur={field.onBlur}
      />
      {field.value !== '' && (
        <button
          type="button"
          class="text-link"
          disabled={!connected}
          onMouseDown={(event) => event.preventDefault()}
          title="Reset to default"
          aria-label={`Reset ${label} name`}
          onClick={(event) => {
            field.settle('');
            if (document.activeElement === event.currentTarget) input.current?.focus();
            setChannelName(deviceName, index, '');
          }}
        >
          reset
        </button>
      )}
    </div>
  );
}

export interface ChannelNameEditorProps {
  address: string;
  deviceName: string;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
  setChannelName(deviceName: string, channel: number, text: string): void;
}

export function ChannelNameEditor({ address, deviceName, getChannelName, setChannelName }: ChannelNameEditorProps) {
  const count = channelCount(useDevice(address, (d) => [channelCount(d)]));
  const rows = [];
  for (let index = 0; index < count; index++) {
    rows.push(
      <ChannelNameRow key={index} deviceName={deviceName} index={index} stored={getChannelName(deviceName, index)} setChannelName={setChannelName} />,
    );
  }
  return (
    <section class="panel-section">
      <h3 class="panel-heading">Channel Names</h3>
      <div class="name-rows">{rows}</div>
    </section>
  );
}
