// The user's order of the overview tiles: a list of device names kept in this browser. Devices
// it does not name follow in the order they are given.
import { useCallback } from 'preact/hooks';
import { usePersistedState, type PersistedKey } from './persisted_state';
import { localSettings, type GuardedStorage } from '../ground/storage';
import { ORDER_KEY } from '../ground/storage_keys';

export interface NamedDevice {
  device_name?: string | null;
}

export const orderKey: PersistedKey<string[]> = {
  key: ORDER_KEY,
  read: (storage) => {
    const stored = storage.readJson(ORDER_KEY, Array.isArray);
    return stored ? stored.filter((name): name is string => typeof name === 'string' && name !== '') : [];
  },
};

function nameOf(device: NamedDevice): string | null {
  return typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : null;
}

export function applyOrder<T extends NamedDevice>(order: readonly string[], devices: readonly T[]): T[] {
  if (order.length === 0 || devices.length === 0) return devices.slice();
  const byName = new Map<string, T>();
  for (const device of devices) {
    const name = nameOf(device);
    if (name !== null) byName.set(name, device); // the last of several devices sharing a name
  }
  const placed = new Set<T>();
  const ordered: T[] = [];
  for (const name of order) {
    const device = byName.get(name);
    if (device && !placed.has(device)) {
      ordered.push(device);
      placed.add(device);
    }
  }
  for (const device of devices) {
    if (!placed.has(device)) ordered.push(device);
  }
  return ordered;
}

/** The stored order after swapping two names; the same list when nothing changes. */
export function swappedOrder(order: readonly string[], devices: readonly NamedDevice[], a: string, b: string): readonly string[] {
  if (!a || !b || a === b) return order;
  const full = order.slice();
  for (const device of devices) {
    const name = nameOf(device);
    if (name !== null && !full.includes(name)) full.push(name);
  }
  const ia = full.indexOf(a);
  const ib = full.indexOf(b);
  if (ia < 0 || ib < 0) return order;
  full[ia] = b;
  full[ib] = a;
  return full;
}

export function useDeviceOrder(storage: GuardedStorage = localSettings): {
  apply: <T extends NamedDevice>(devices: readonly T[]) => T[];
  swap: (devices: readonly NamedDevice[], a: string, b: string) => void;
  reset: () => void;
  isCustomised: boolean;
} {
  const [order, update] = usePersistedState(orderKey, storage);
  const apply = useCallback(<T extends NamedDevice>(devices: readonly T[]) => applyOrder(order, devices), [order]);
  const swap = useCallback(
    (devices: readonly NamedDevice[], a: string, b: string) =>
      update((current) => swappedOrder(current, devices, a, b) as string[]),
    [update],
  );
  const reset = useCallback(() => update(() => []), [update]);
  return { apply, swap, reset, isCustomised: order.length > 0 };
}
