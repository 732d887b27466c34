// Per-browser edit locks of devices, keyed by device name. A lock only guards this browser's
// controls; other clients are not affected and the program never hears of it.
import { useCallback } from 'preact/hooks';
import { usePersistedState, type PersistedKey } from './persisted_state';
import { hasOwn } from '../ground/own_keys';
import { isPlainObject, localSettings, type GuardedStorage } from '../ground/storage';
import { LOCKS_KEY } from '../ground/storage_keys';

export type Locks = Record<string, true>;

function isLocks(value: unknown): value is Locks {
  return isPlainObject(value);
}

export const locksKey: PersistedKey<Locks> = {
  key: LOCKS_KEY,
  read: (storage) => storage.readJson(LOCKS_KEY, isLocks) ?? {},
};

export function isLockedIn(locks: Locks, deviceName: string | null | undefined): boolean {
  return !!deviceName && hasOwn(locks, deviceName);
}

/** The locks after locking or unlocking one device; the same object when nothing changes. */
export function withLock(locks: Locks, deviceName: string | null | undefined, locked: boolean): Locks {
  if (!deviceName || isLockedIn(locks, deviceName) === locked) return locks;
  if (locked) return { ...locks, [deviceName]: true };
  const { [deviceName]: _removed, ...rest } = locks;
  return rest;
}

export function useDeviceLocks(storage: GuardedStorage = localSettings): {
  locks: Locks;
  setLock: (deviceName: string | null | undefined, locked: boolean) => void;
  isLocked: (deviceName: string | null | undefined) => boolean;
} {
  const [locks, update] = usePersistedState(locksKey, storage);
  const setLock = useCallback(
    (deviceName: string | null | undefined, locked: boolean) => update((current) => withLock(current, deviceName, locked)),
    [update],
  );
  const isLocked = useCallback((deviceName: string | null | undefined) => isLockedIn(locks, deviceName), [locks]);
  return { locks, setLock, isLocked };
}
