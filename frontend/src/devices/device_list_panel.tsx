// The left column of the wide layout: the overview entry and one row per device, in the store's
// order, each with its status, names, address and a mark while a channel has a latched clip.
import { useContext } from 'preact/hooks';
import { useConnected } from '../connection/commands_context';
import { ClipLatchContext } from '../meter/use_clip_latch';
import type { DeviceEntry } from '../store/device_order';
import { useDevice } from '../store/use_page_store';
import { GridIcon } from '../ui/icons';
import { memo } from '../ui/memo';
import { ProductIcon } from '../ui/product_icon';
import { StatusDot } from '../ui/status_dot';
import { OVERVIEW } from './selection';
import { deviceCountText, displayName, productInfo } from './product_info';

export interface DeviceListPanelProps {
  devices: readonly DeviceEntry[];
  selection: string | null;
  onSelect(selection: string): void;
  aliases: Readonly<Record<string, string>>;
}

interface DeviceRowProps {
  address: string;
  aliases: Readonly<Record<string, string>>;
  selected: boolean;
  onSelect(selection: string): void;
}

// Every monitoring message rebuilds the device's record; a row draws again only when what it
// shows changes.
const DeviceRow = memo(DeviceRowView);

function DeviceRowView({ address, aliases, selected, onSelect }: DeviceRowProps) {
  const connected = useConnected();
  const { hasClip } = useContext(ClipLatchContext);
  const device = useDevice(address, (d) => [d?.online, d?.device_name, productInfo(d?.product_id).label, hasClip(address)]);
  if (!device) return null;
  const info = productInfo(device.product_id);
  return (
    <button
      type="button"
      class={`device-row${selected ? ' is-selected' : ''}`}
      aria-current={selected}
      onClick={() => onSelect(address)}
    >
      <StatusDot online={device.online} disconnected={!connected} />
      <ProductIcon icon={info.icon} size={16} class="faded" />
      <span class="device-row-text">
        <span class="device-row-top">
          <span class="device-row-name">{displayName(device, aliases)}</span>
          {hasClip(address) && <span class="clip-mark" role="img" aria-label="Clip detected" title="A channel on this device has clipped" />}
        </span>
        <span class="device-row-detail">{`${info.label} · ${address}`}</span>
        {!device.online && <span class="device-row-warning">⚠ Not broadcasting</span>}
      </span>
    </button>
  );
}

export function DeviceListPanel({ devices, selection, onSelect, aliases }: DeviceListPanelProps) {
  const n = devices.length;
  return (
    <nav class="device-list" aria-label="Devices">
      <div class="caption device-list-caption">Discovered · {n}</div>
      <button
        type="button"
        class={`device-row overview-row${selection === OVERVIEW ? ' is-selected' : ''}`}
        aria-current={selection === OVERVIEW}
        onClick={() => onSelect(OVERVIEW)}
      >
        <GridIcon size={16} class="accent" />
        <span class="device-row-text">
          <span class="device-row-name">Overview</span>
          <span class="device-row-detail">All {deviceCountText(n)}</span>
        </span>
      </button>
      <div class="rule" />
      {devices.map((device) => (
        <DeviceRow key={device.address} address={device.address} aliases={aliases} selected={selection === device.address} onSelect={onSelect} />
      ))}
    </nav>
  );
}
