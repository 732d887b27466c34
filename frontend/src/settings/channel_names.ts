// The user's channel names. They belong to the program (kept in its configuration file): the page
// only sends edits and shows what the program's ChannelNameUpdate brings back.
import { useCallback } from 'preact/hooks';
import type { ClientCommands } from '../connection/client_commands';
import { ownEntry } from '../ground/own_keys';
import type { ChannelNames } from '../store/records';

export const CHANNEL_NAME_MAX_LENGTH = 6;

/** The text's first `max` code points (Unicode scalar values, not UTF-16 units). */
export function firstCodePoints(text: string, max: number): string {
  let cut = '';
  let count = 0;
  for (const codePoint of text) {
    if (count === max) break;
    cut += codePoint;
    count += 1;
  }
  return cut;
}

/** The name a user's text stands for: trimmed, cut to six code points, null when empty. */
export function channelNameFromText(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : firstCodePoints(trimmed, CHANNEL_NAME_MAX_LENGTH);
}

export function channelNameIn(
  names: ChannelNames,
  deviceName: string | null | undefined,
  channel: unknown,
): string | null {
  if (!deviceName || typeof channel !== 'number' || Number.isNaN(channel)) return null;
  const device = ownEntry(names, deviceName);
  if (device === null || typeof device !== 'object') return null;
  const name = ownEntry(device, String(channel));
  return typeof name === 'string' ? name : null;
}

export function useChannelNames(
  channelNames: ChannelNames | null | undefined,
  send: ClientCommands['setChannelName'] | null | undefined,
): {
  channelNames: ChannelNames;
  setChannelName: (deviceName: string | null | undefined, channel: unknown, text: string) => void;
  getChannelName: (deviceName: string | null | undefined, channel: unknown) => string | null;
} {
  const names = channelNames ?? {};
  const setChannelName = useCallback(
    (deviceName: string | null | undefined, channel: unknown, text: string) => {
      if (!deviceName || typeof channel !== 'number' || Number.isNaN(channel) || !send) return;
      send({ device_name: deviceName, channel, name: channelNameFromText(text) });
    },
    [send],
  );
  const getChannelName = useCallback(
    (deviceName: string | null | undefined, channel: unknown) => channelNameIn(names, deviceName, channel),
    [names],
  );
  return { channelNames: names, setChannelName, getChannelName };
}
