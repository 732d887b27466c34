// The left column of the wide layout: the overview entry and one row per device, in the store's
// order, each with its status, names, address and a mark while a channel has a latched clip.
import { GridIcon } from '../ui/icons';
import { ProductIcon } from '../ui/product_icon';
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
        const selected = selection === device.address;
        return (
          <button
            type="button"
            key={device.address}
            class={`device-row${selected ? ' is-selected' : ''}`}
            aria-current={selected}
            onClick={() => onSelect(device.address)}
          >
            <StatusDot online={device.online} />
            <ProductIcon icon={info.icon} size={16} class="faded" />
            <span class="device-row-text">
              <span class="device-row-top">
                <span class="device-row-name">{displayName(device, aliases)}</span>
                {clippedAddresses.has(device.address) && (
                  <span class="clip-mark" role="img" aria-label="Clip detected" title="A channel on this device has clipped" />
                )}
              </span>
              <span class="device-row-detail">{`${info.label} · ${device.address}`}</span>
              {!device.online && <span class="device-row-warning">⚠ Not broadcasting</span>}
            </span>
          </button>
        );
      })}
    </nav>
  );
}
