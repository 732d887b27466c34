// Clip latch: a channel that starts clipping lights its pad until the user clears it. Evaluated
// whenever the device list changes; a channel that keeps clipping latches only once per clip.
import type { ChannelState, DeviceRecord } from '../store/records';

export interface ClipLatchState {
  /** Address → latched channel indices; entries are never empty. */
  latched: ReadonlyMap<string, ReadonlySet<number>>;
  /** Address → clip flag per channel at the previous evaluation. */
  flags: ReadonlyMap<string, readonly boolean[]>;
}

export const EMPTY_CLIP_LATCH: ClipLatchState = { latched: new Map(), flags: new Map() };

/** The level reported as absent: such a device has no red threshold. */
const ABSENT_LEVEL = -32768;

/** The device's raw red reference level in dB, or null when it has none. */
export function redLevelOf(device: DeviceRecord): number | null {
  const raw = device.monitoring?.mref?.[1];
  return typeof raw === 'number' && Number.isFinite(raw) && raw !== ABSENT_LEVEL ? raw / 256 : null;
}

export function isChannelClipping(channel: ChannelState, redDb: number | null): boolean {
  if (!channel?.power) return false;
  if (channel.overload) return true;
  const hold = channel.meter_hold;
  return redDb !== null && typeof hold === 'number' && Number.isFinite(hold) && hold >= redDb;
}

export function evaluateClipLatch(state: ClipLatchState, devices: readonly DeviceRecord[]): ClipLatchState {
  const flags = new Map<string, boolean[]>();
  let latched: Map<string, Set<number>> | null = null;
  for (const device of devices) {
    const channels = Array.isArray(device.channels) ? device.channels : [];
    const red = redLevelOf(device);
    const now = channels.map((channel) => isChannelClipping(channel, red));
    const before = state.flags.get(device.address);
    now.forEach((clipping, index) => {
      if (!clipping || before?.[index]) return;
      const current = (latched ?? state.latched).get(device.address);
      if (current?.has(index)) return;
      latched ??= new Map(state.latched as Map<string, Set<number>>);
      latched.set(device.address, new Set(current ?? []).add(index));
    });
    flags.set(device.address, now);
  }
  return { latched: latched ?? state.latched, flags };
}

export function clearClipLatch(state: ClipLatchState, address: string, channel: number): ClipLatchState {
  const current = state.latched.get(address);
  if (!current?.has(channel)) return state;
  const latched = new Map(state.latched);
  const rest = new Set(current);
  rest.delete(channel);
  if (rest.size === 0) latched.delete(address);
  else latched.set(address, rest);
  return { ...state, latched };
}
