// The device's display name: the user's alias in this browser, over its network name. Its reset
// goes away with the alias, so when it had focus, focus goes to the field.
import { useRef } from 'preact/hooks';
import { networkName, productInfo } from '../devices/product_info';
import { ownEntry } from '../ground/own_keys';
import { useDevice } from '../store/use_page_store';
import { useEditField } from '../ui/edit_field';
import { memo } from '../ui/memo';

export const DISPLAY_NAME_MAX_LENGTH = 64;

export interface DisplayNameEditorProps {
  address: string;
  aliases: Readonly<Record<string, string>>;
  setAlias(deviceName: string | null | undefined, text: string): void;
}

export const DisplayNameEditor = memo(DisplayNameEditorView);

function DisplayNameEditorView({ address, aliases, setAlias }: DisplayNameEditorProps) {
  const device = useDevice(address, (d) => [d?.device_name, productInfo(d?.product_id).label]);
  const name = device?.device_name;
  const alias = (name && ownEntry(aliases, name)) || '';
  const input = useRef<HTMLInputElement>(null);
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
            aria-label="Reset display name"
            onClick={(event) => {
              field.settle('');
              if (document.activeElement === event.currentTarget) input.current?.focus();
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
        placeholder={device ? networkName(device) : ''}
        aria-label="Display name override"
        ref={input}
        value={field.value}
        onFocus={field.onFocus}
        onInput={field.onInput}
        onKeyDown={field.onKeyDown}
        onBlur={field.onBlur}
      />
    </div>
  );
}
