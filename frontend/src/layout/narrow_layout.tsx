// The narrow layout (up to 1339 px), for phones: a compact header and one device view.
import { displayName, productInfo } from '../devices/product_info';
import { useDevice } from '../store/use_page_store';
import { ChevronDownIcon, LockIcon, LockOpenIcon, MaximiseIcon, MinimiseIcon } from '../ui/icons';
import { memo } from '../ui/memo';
import { NarrowDeviceView } from '../view/narrow_device_view';
import { useBrowserFullscreen } from './browser_fullscreen';
import { ConnectionIcon } from './connection_icon';
import { EmptyState } from './empty_state';
import { LogoMark } from './logo_mark';
import { NarrowMenu } from './narrow_menu';
import type { WideLayoutProps } from './wide_layout';

/** The part of what the wide layout draws from that a phone shows. */
export type NarrowLayoutProps = Pick<
  WideLayoutProps,
  | 'devices'
  | 'interfaces'
  | 'activeInterface'
  | 'connected'
  | 'select'
  | 'selected'
  | 'selectedLocked'
  | 'toggleSelectedLock'
  | 'theme'
  | 'toggleTheme'
  | 'aliases'
  | 'getChannelName'
>;

/** One device to choose: its display name, its address, and a warning sign while it is not online. */
const DeviceOption = memo(DeviceOptionView);

function DeviceOptionView({ address, aliases }: { address: string; aliases: Readonly<Record<string, string>> }) {
  const device = useDevice(address, (d) => [d?.online, d?.device_name, productInfo(d?.product_id).label]);
  return <option value={address}>{`${displayName(device, aliases)} · ${address}${device?.online ? '' : ' ⚠'}`}</option>;
}

/** The shown device's name as the page's heading, for screen readers: the header shows it already. */
function DeviceHeading({ address, aliases }: { address: string; aliases: Readonly<Record<string, string>> }) {
  const device = useDevice(address, (d) => [d?.device_name, productInfo(d?.product_id).label]);
  return <h1 class="visually-hidden">{displayName(device, aliases)}</h1>;
}

function narrowLockTitle(model: NarrowLayoutProps): string {
  if (!model.selected?.device_name) return 'Waiting for device name…';
  return model.selectedLocked ? 'Device locked — tap to unlock' : 'Lock device parameters';
}

function NarrowHeader({ model }: { model: NarrowLayoutProps }) {
  const fullscreen = useBrowserFullscreen();
  const lockTitle = narrowLockTitle(model);
  return (
    <header class="narrow-header">
      <LogoMark size={32} />
      <div class="narrow-select-wrap">
        <select
          class="narrow-select"
          aria-label="Device"
          disabled={model.devices.length === 0}
          value={model.selected?.address ?? ''}
          onChange={(event) => model.select(event.currentTarget.value)}
        >
          {model.devices.length === 0 ? (
            <option value="">No devices</option>
          ) : (
            model.devices.map((device) => <DeviceOption key={device.address} address={device.address} aliases={model.aliases} />)
          )}
        </select>
        <ChevronDownIcon size={14} class="narrow-select-chevron" />
      </div>
      <ConnectionIcon connected={model.connected} address={model.selected?.address ?? null} />
      {fullscreen.available && (
        <button
          type="button"
          class={`icon-btn${fullscreen.active ? ' is-accent' : ''}`}
          aria-pressed={fullscreen.active}
          title={fullscreen.active ? 'Exit fullscreen' : 'Fullscreen (hide address bar)'}
          aria-label={fullscreen.active ? 'Exit fullscreen' : 'Fullscreen (hide address bar)'}
          onClick={fullscreen.toggle}
        >
          {fullscreen.active ? <MinimiseIcon size={16} /> : <MaximiseIcon size={16} />}
        </button>
      )}
      {model.selected && (
        <button
          type="button"
          class={`icon-btn${model.selectedLocked ? ' is-accent' : ''}`}
          aria-pressed={model.selectedLocked}
          disabled={!model.selected.device_name}
          title={lockTitle}
          aria-label={lockTitle}
          onClick={model.toggleSelectedLock}
        >
          {model.selectedLocked ? <LockIcon size={16} /> : <LockOpenIcon size={16} />}
        </button>
      )}
      <NarrowMenu
        interfaces={model.interfaces}
        activeInterface={model.activeInterface}
        theme={model.theme}
        toggleTheme={model.toggleTheme}
      />
    </header>
  );
}

export function NarrowLayout(model: NarrowLayoutProps) {
  return (
    <div class="narrow-layout">
      <NarrowHeader model={model} />
      <main class="narrow-main">
        {model.selected ? (
          <>
            <DeviceHeading address={model.selected.address} aliases={model.aliases} />
            <NarrowDeviceView
            address={model.selected.address}
            locked={model.selectedLocked}
              getChannelName={model.getChannelName}
            />
          </>
        ) : (
          <EmptyState
            connected={model.connected}
            activeInterface={model.activeInterface}
            interfaces={model.interfaces}
          />
        )}
      </main>
    </div>
  );
}
