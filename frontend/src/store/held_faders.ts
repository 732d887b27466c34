// The channel faders the user is holding right now, one set per page. While a fader is held, a
// DeviceOnline keeps that channel's stored gain, so the fader does not jump under the finger.
// Main thread only.

export class HeldFaders {
  private readonly held = new Set<string>();

  set(address: string, channel: number, held: boolean): void {
    const key = `${address}:${channel}`;
    if (held) this.held.add(key);
    else this.held.delete(key);
  }

  isHeld(address: string, channel: number): boolean {
    return this.held.size > 0 && this.held.has(`${address}:${channel}`);
  }

  /** Releases every fader of one device; the ':' keeps 10.0.0.10 apart from 10.0.0.1. */
  releaseDevice(address: string): void {
    const prefix = `${address}:`;
    for (const key of this.held) {
      if (key.startsWith(prefix)) this.held.delete(key);
    }
  }
}

export const pageHeldFaders = new HeldFaders();

export function setFaderHeld(address: string, channel: number, held: boolean): void {
  pageHeldFaders.set(address, channel, held);
}

export function isFaderHeld(address: string, channel: number): boolean {
  return pageHeldFaders.isHeld(address, channel);
}

export function releaseDeviceFaders(address: string): void {
  pageHeldFaders.releaseDevice(address);
}
