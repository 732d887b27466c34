// Clip latch: a channel that starts clipping lights its pad until the user clears it. Evaluated
// with every device record the store applies; a channel that keeps clipping latches only once per
// clip. One device's evaluation touches that device's flags alone, so its cost does not grow with
// the number of devices. Main thread only.
import type { ChannelState, DeviceRecord } from '../store/records';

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

export class ClipLatch {
  /** Address → latched channel indices; sets are never empty. */
  private readonly latched = new Map<string, Set<number>>();
  /** Address → clip flag per channel at the device's last evaluation. */
  private readonly flags = new Map<string, boolean[]>();

  /** Latches the channels of the device that clip now and did not at its last evaluation. */
  evaluate(device: DeviceRecord): void {
    const channels = Array.isArray(device.channels) ? device.channels : [];
    const red = redLevelOf(device);
    let before = this.flags.get(device.address);
    if (!before) this.flags.set(device.address, (before = []));
    for (let index = 0; index < channels.length; index++) {
      const clipping = isChannelClipping(channels[index], red);
      if (clipping && !before[index]) this.latch(device.address, index);
      before[index] = clipping;
    }
    before.length = channels.length;
  }

  /** A new device list: its devices are evaluated, the others forgotten. */
  evaluateList(devices: readonly DeviceRecord[]): void {
    const listed = new Set(devices.map((device) => device.address));
    for (const address of this.flags.keys()) if (!listed.has(address)) this.forget(address);
    for (const device of devices) this.evaluate(device);
  }

  /** The device left the list: a clip it brings when it returns is a new one. Its latches stay until cleared. */
  forget(address: string): void {
    this.flags.delete(address);
  }

  isClipped(address: string, channel: number): boolean {
    return this.latched.get(address)?.has(channel) ?? false;
  }

  /** Whether a channel of the device has a latched clip. */
  hasClip(address: string): boolean {
    return this.latched.has(address);
  }

  /** Clears one channel's latch; false when it had none. */
  clear(address: string, channel: number): boolean {
    const set = this.latched.get(address);
    if (!set?.delete(channel)) return false;
    if (set.size === 0) this.latched.delete(address);
    return true;
  }

  private latch(address: string, channel: number): void {
    let set = this.latched.get(address);
    if (!set) this.latched.set(address, (set = new Set()));
    set.add(channel);
  }
}
