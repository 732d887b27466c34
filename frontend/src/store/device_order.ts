// The order in which the page lists devices: by device name when it has one, else by address,
// compared the way the page's locale sorts text.
import type { DeviceRecord } from './records';

/** What the list of devices knows of one: its address and its name. Everything else changes with every message. */
export type DeviceEntry = Pick<DeviceRecord, 'address' | 'device_name'>;

const collator = new Intl.Collator();

function sortKey(device: DeviceEntry): string {
  return typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : device.address;
}

export function sortedDevices(devices: Record<string, DeviceRecord>): DeviceEntry[] {
  return Object.values(devices)
    .map(({ address, device_name }) => ({ address, device_name }))
    .sort((a, b) => collator.compare(sortKey(a), sortKey(b)));
}
