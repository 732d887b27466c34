// A value that lives in local storage: read once at start (falling back to its default), kept in
// memory, and written on every change and once right after start. Main thread only.
import { useEffect, useState } from 'preact/hooks';
import type { GuardedStorage } from './storage';

export interface PersistedKey<T> {
  key: string;
  read(storage: GuardedStorage): T;
}

export function usePersistedState<T>(spec: PersistedKey<T>, storage: GuardedStorage): [T, (update: (current: T) => T) => void] {
  const [value, setValue] = useState<T>(() => spec.read(storage));
  useEffect(() => storage.write(spec.key, JSON.stringify(value)), [value, storage, spec.key]);
  return [value, setValue];
}
