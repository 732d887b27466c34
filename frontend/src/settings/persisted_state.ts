// A value that lives in local storage: read once at start (falling back to its default), kept in
// memory, and written on every change and once right after start. The write is made as the change
// is drawn, not after the next paint, so a page closed or reloaded as soon as the change shows
// keeps it. Main thread only.
import { useLayoutEffect, useState } from 'preact/hooks';
import type { GuardedStorage } from '../ground/storage';

export interface PersistedKey<T> {
  key: string;
  read(storage: GuardedStorage): T;
}

export function usePersistedState<T>(setting: PersistedKey<T>, storage: GuardedStorage): [T, (update: (current: T) => T) => void] {
  const [value, setValue] = useState<T>(() => setting.read(storage));
  useLayoutEffect(() => storage.write(setting.key, JSON.stringify(value)), [value, storage, setting.key]);
  return [value, setValue];
}
