// The device's display name: the user's alias in this browser, over its network name.
import { networkName } from '../devices/product_info';
import { ownEntry } from '../ground/own_keys';
import type { DeviceRecord } from '../store/records';
import { useEditField } from '../ui/edit_field';
import { memoBy } from '../ui/memo';

export const DISPLAY_NAME_MAX_LENGTH = 64;

export interface DisplayNameEditorProps {
  device: DeviceRecord;
  aliases: Readonly<Record<string, string>>;
  setAlias(deviceName: string | null | undefined, text: string): void;
}

export const DisplayNameEditor = memoBy(DisplayNameEditorView, (p) => [
  p.device.address,
  p.device.device_name,
  p.device.product_id,
  p.aliases,
  p.setAlias,
]);

function DisplayNameEditorView({ device, aliases, setAlias }: DisplayNameEditorProps) {
  const name = device.device_name;
  const alias = (name && ownEntry(aliases, name)) || '';
  const field = useEditField(alias, {
    commit(text) {
      const trimmed = text.trim();
      if (name && trimmed !== alias) setAlias(name, trimmed);
      return name ? trimmed : alias;
    },
  });
  return (
    <div class="panel-field">
      <div class="panel-field-head">
        <label class="panel-label" for="display-name">
          Display name
        </label>
        {alias !== '' && (
          <button
            type="button"
            class="text-link"
            onMouseDown={(event) => event.preventDefault()}
            title="Reset to network name"
            onClick={() => {
              field.setText('');
              setAlias(name, '');
            }}
          >
            reset
          </button>
        )}
      </div>
      <input
        id="display-name"
        class="panel-input"
        type="text"
        maxLength={DISPLAY_NAME_MAX_LENGTH}
        placeholder={networkName(device)}
        aria-label="Display name override"
        value={field.value}
        onFocus={field.onFocus}
        onInput={field.onInput}
        onKeyDown={field.onKeyDown}
        onBlur={field.onBlur}
      />
    </div>
  );
}
