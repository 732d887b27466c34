// Guarded access to the browser's local storage. Storage may be missing (no window), disabled
// (reading window.localStorage throws), full or read-only (setItem throws): every access falls
// back to "absent" or is dropped, and nothing ever reaches the user. Main thread only.

export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface GuardedStorage {
  /** The stored text, or null when absent or unreadable. */
  read(key: string): string | null;
  /** True when the key could be read at all (absent counts as readable). */
  readable(key: string): boolean;
  write(key: string, value: string): void;
  remove(key: string): void;
  /** The stored JSON when it parses and passes the shape test, else null. */
  readJson<T>(key: string, isShape: (value: unknown) => value is T): T | null;
}

export function guardStorage(provide: () => StorageLike | null | undefined): GuardedStorage {
  const attempt = <T>(use: (storage: StorageLike) => T, fallback: T): T => {
    try {
      const storage = provide();
      return storage ? use(storage) : fallback;
    } catch {
      return fallback;
    }
  };
  const read = (key: string) => attempt((s) => s.getItem(key), null);
  return {
    read,
    readable: (key) => attempt((s) => (s.getItem(key), true), false),
    write: (key, value) => attempt((s) => s.setItem(key, value), undefined),
    remove: (key) => attempt((s) => s.removeItem(key), undefined),
    readJson<T>(key: string, isShape: (value: unknown) => value is T): T | null {
      const text = read(key);
      if (text === null) return null;
      try {
        const value: unknown = JSON.parse(text);
        return isShape(value) ? value : null;
      } catch {
        return null;
      }
    },
  };
}

function pageStorage(): StorageLike | null {
  return typeof window === 'undefined' ? null : window.localStorage;
}

export const localSettings: GuardedStorage = guardStorage(pageStorage);

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
