// The user's display names for devices, keyed by device name, kept in this browser only.
import { useCallback } from 'preact/hooks';
import { usePersistedState, type PersistedKey } from './persisted_state';
import { hasOwn } from '../ground/own_keys';
import { isPlainObject, localSettings, type GuardedStorage } from '../ground/storage';
import { ALIASES_KEY } from '../ground/storage_keys';

export type Aliases = Record<string, string>;

function isAliases(value: unknown): value is Aliases {
  return isPlainObject(value);
}

export const aliasesKey: PersistedKey<Aliases> = {
  key: ALIASES_KEY,
  read: (storage) => storage.readJson(ALIASES_KEY, isAliases) ?? {},
};

/** The aliases after setting one; the same object when nothing changes. */
export function withAlias(aliases: Aliases, deviceName: string | null | undefined, text: string): Aliases {
  if (!deviceName) return aliases;
  const alias = text.trim();
  const has = hasOwn(aliases, deviceName);
  if (alias === '') return has ? withoutAlias(aliases, deviceName) : aliases;
  if (has && aliases[deviceName] === alias) return aliases;
  return { ...aliases, [deviceName]: alias };
}

export function withoutAlias(aliases: Aliases, deviceName: string | null | undefined): Aliases {
  if (!deviceName || !hasOwn(aliases, deviceName)) return aliases;
  const { [deviceName]: _removed, ...rest } = aliases;
  return rest;
}

export function useDeviceAliases(storage: GuardedStorage = localSettings): {
  aliases: Aliases;
  setAlias: (deviceName: string | null | undefined, text: string) => void;
  clearAlias: (deviceName: string | null | undefined) => void;
} {
  const [aliases, update] = usePersistedState(aliasesKey, storage);
  const setAlias = useCallback(
    (deviceName: string | null | undefined, text: string) => update((current) => withAlias(current, deviceName, text)),
    [update],
  );
  const clearAlias = useCallback(
    (deviceName: string | null | undefined) => update((current) => withoutAlias(current, deviceName)),
    [update],
  );
  return { aliases, setAlias, clearAlias };
}
