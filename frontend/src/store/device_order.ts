// The order in which the page lists devices: by device name when it has one, else by address,
// compared the way the page's locale sorts text.
import type { DeviceRecord } from './records';

const collator = new Intl.Collator();

function sortKey(device: DeviceRecord): string {
  return typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : device.address;
}

export function sortedDevices(devices: Record<string, DeviceRecord>): DeviceRecord[] {
  return Object.values(devices).sort((a, b) => collator.compare(sortKey(a), sortKey(b)));
}
