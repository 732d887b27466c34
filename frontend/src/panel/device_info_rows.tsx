// The device's identity: model, names, address, firmware, sample rate, channels, status, last seen.
// "Last seen" counts on by itself: when the program is gone no message comes to redraw it.
import type { ComponentChildren } from 'preact';
import { useConnected } from '../connection/commands_context';
import { deviceStatusText } from '../devices/device_status';
import { networkName, productInfo } from '../devices/product_info';
import type { DeviceRecord } from '../store/records';
import { useRedrawAt } from '../ui/redraw';
import { formatLastSeen, lastSeenChangesAt } from './panel_rules';

function Row({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="info-row">
      <span class="info-label">{label}</span>
      <span class="info-value">{children}</span>
    </div>
  );
}

export function DeviceInfoRows({ device, sampleRate }: { device: DeviceRecord; sampleRate: ComponentChildren }) {
  const connected = useConnected();
  const now = Date.now();
  useRedrawAt(lastSeenChangesAt(device.last_seen, now));
  const channels = Array.isArray(device.channels) ? device.channels.length : 0;
  return (
    <div class="info-rows">
      <Row label="Model">{productInfo(device.product_id).label}</Row>
      <Row label="Network name">{networkName(device)}</Row>
      <Row label="IP">{device.address}</Row>
      <Row label="Port">{typeof device.port === 'number' ? String(device.port) : '—'}</Row>
      <Row label="Firmware">{device.firmware_version || '—'}</Row>
      <Row label="Sample rate">{sampleRate}</Row>
      <Row label="Channels">{channels > 0 ? String(channels) : '—'}</Row>
      <Row label="Status">{deviceStatusText(device.online, connected)}</Row>
      <Row label="Last seen">{formatLastSeen(device.last_seen, now)}</Row>
    </div>
  );
}
