// The device's identity: model, names, address, firmware, sample rate, channels, status, last seen.
// Every message brings a new "last seen" time, but the rows draw again only when its text
// changes; "Last seen" counts on by itself, also when the program is gone and no message comes.
import type { ComponentChildren } from 'preact';
import { useConnected } from '../connection/commands_context';
import { deviceStatusText } from '../devices/device_status';
import { networkName, productInfo } from '../devices/product_info';
import { channelCount } from '../store/records';
import { useDevice } from '../store/use_page_store';
import { useRedrawAt } from '../ui/redraw';
import { formatLastSeen, lastSeenChangesAt } from './panel_rules';

function Row({ label, tall = false, children }: { label: string; tall?: boolean; children: ComponentChildren }) {
  return (
    <div class={`info-row${tall ? ' is-tall' : ''}`}>
      <span class="info-label">{label}</span>
      <span class="info-value">{children}</span>
    </div>
  );
}

export function DeviceInfoRows({ address, sampleRate }: { address: string; sampleRate: ComponentChildren }) {
  const connected = useConnected();
  const device = useDevice(address, (d) => [
    productInfo(d?.product_id).label,
    d?.device_name,
    d?.port,
    d?.firmware_version,
    channelCount(d),
    d?.online,
    typeof d?.monitoring?.fs,
    formatLastSeen(d?.last_seen, Date.now()),
  ]);
  const now = Date.now();
  useRedrawAt(lastSeenChangesAt(device?.last_seen, now));
  if (!device) return null;
  const channels = channelCount(device);
  return (
    <div class="info-rows">
      <Row label="Model">{productInfo(device.product_id).label}</Row>
      <Row label="Network name">{networkName(device)}</Row>
      <Row label="IP">{device.address}</Row>
      <Row label="Port">{typeof device.port === 'number' ? String(device.port) : '—'}</Row>
      <Row label="Firmware">{device.firmware_version || '—'}</Row>
      <Row label="Sample rate" tall={typeof device.monitoring?.fs === 'number'}>
        {sampleRate}
      </Row>
      <Row label="Channels">{channels > 0 ? String(channels) : '—'}</Row>
      <Row label="Status">{deviceStatusText(device.online, connected)}</Row>
      <Row label="Last seen">{formatLastSeen(device.last_seen, now)}</Row>
    </div>
  );
}
