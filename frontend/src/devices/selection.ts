// What the application shows: nothing, one device (by address) or the overview. A device is
// always selected while there are devices, except when the user chose the overview in the wide
// layout; a vanished device hands the selection to the first one.
import type { DeviceRecord } from '../store/records';

export const OVERVIEW = '__overview__';

export type Selection = string | null;

export function nextSelection(selection: Selection, devices: readonly Pick<DeviceRecord, 'address'>[], narrow: boolean): Selection {
  const wanted = narrow && selection === OVERVIEW ? null : selection;
  if (wanted === OVERVIEW) return wanted;
  if (devices.length === 0) return null;
  if (wanted === null || !devices.some((d) => d.address === wanted)) return devices[0].address;
  return wanted;
}
