// The left column of the wide layout: the overview entry and one row per device, in the store's
// order, each with its status, names, address and a mark while a channel has a latched clip.
import { GridIcon } from '../ui/icons';
import { memo } from '../ui/memo';
import { ProductIcon, type ProductIconName } from '../ui/product_icon';
import { StatusDot } from '../ui/status_dot';
import type { DeviceRecord } from '../store/records';
import { OVERVIEW } from './selection';
import { deviceCountText, displayName, productInfo } from './product_info';

export interface DeviceListPanelProps {
  devices: readonly DeviceRecord[];
  selection: string | null;
  onSelect(selection: string): void;
  aliases: Readonly<Record<string, string>>;
  clippedAddresses: ReadonlySet<string>;
}

interface DeviceRowProps {
  address: string;
  online: boolean;
  icon: ProductIconName;
  name: string;
  detail: string;
  clipped: boolean;
  selected: boolean;
  onSelect(selection: string): void;
}

// Every monitoring message rebuilds the device's record; a row draws again only when what it
// shows changes.
const DeviceRow = memo(DeviceRowView);

function DeviceRowView({ address, online, icon, name, detail, clipped, selected, onSelect }: DeviceRowProps) {
  return (
    <button
      type="button"
      class={`device-row${selected ? ' is-selected' : ''}`}
      aria-current={selected}
      onClick={() => onSelect(address)}
    >
      <StatusDot online={online} />
      <ProductIcon icon={icon} size={16} class="faded" />
      <span class="device-row-text">
        <span class="device-row-top">
          <span class="device-row-name">{name}</span>
          {clipped && <span class="clip-mark" role="img" aria-label="Clip detected" title="A channel on this device has clipped" />}
        </span>
        <span class="device-row-detail">{detail}</span>
        {!online && <span class="device-row-warning">⚠ Not broadcasting</span>}
      </span>
    </button>
  );
}

export function DeviceListPanel({ devices, selection, onSelect, aliases, clippedAddresses }: DeviceListPanelProps) {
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
      {devices.map((device) => {
        const info = productInfo(device.product_id);
        return (
          <DeviceRow
            key={device.address}
            address={device.address}
            online={device.online}
            icon={info.icon}
            name={displayName(device, aliases)}
            detail={`${info.label} · ${device.address}`}
            clipped={clippedAddresses.has(device.address)}
            selected={selection === device.address}
            onSelect={onSelect}
          />
        );
      })}
    </nav>
  );
}
