// The page's copy of the program's state, as the store keeps it. Every update builds new objects
// for what it changes and shares the rest, so views can compare by identity.
import type { ChannelNames, DeviceRecord, InterfaceRecord } from './records';

export interface ClientState {
  /** Device address → record as received. */
  devices: Record<string, DeviceRecord>;
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  channelNames: ChannelNames;
}

/** Whether any device of the state is online. */
export function anyDeviceOnline(state: ClientState): boolean {
  for (const address in state.devices) if (state.devices[address].online) return true;
  return false;
}

export const initialClientState: ClientState = Object.freeze({
  devices: {},
  interfaces: [],
  activeInterface: null,
  channelNames: {},
});
