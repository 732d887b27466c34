// Applies one checked ServerMessage to the page's state and returns the next state: a new state
// object with new copies of exactly what the message changes, everything else shared, or the very
// same state when it changes nothing. Pure: what a message means beyond the state (its log line,
// the echoes the controls show) is message_effects.ts's.
import { hasOwn, ownEntry } from '../ground/own_keys';
import type { ClientState } from './client_state';
import type { ChannelState, DeviceRecord, MonitoringRecord, ServerMessage } from './records';

type Payload<T extends ServerMessage['type']> = Extract<ServerMessage, { type: T }>['payload'];

function withoutKey<T>(map: Record<string, T>, key: string): Record<string, T> {
  const { [key]: _removed, ...rest } = map;
  return rest;
}

function replaceDevice(state: ClientState, device: DeviceRecord): ClientState {
  return { ...state, devices: { ...state.devices, [device.address]: device } };
}

/** The link offset stored from the last ChannelUpdate (or the first record) outlives every DeviceOnline. */
function mergedChannel(previous: ChannelState, incoming: ChannelState): ChannelState {
  return previous.link_offset_pdb === incoming.link_offset_pdb ? incoming : { ...incoming, link_offset_pdb: previous.link_offset_pdb };
}

function mergeDeviceOnline(previous: DeviceRecord, incoming: DeviceRecord): DeviceRecord {
  let copy: ChannelState[] | null = null;
  const shared = Math.min(previous.channels.length, incoming.channels.length);
  for (let i = 0; i < shared; i++) {
    const channel = mergedChannel(previous.channels[i], incoming.channels[i]);
    if (channel !== incoming.channels[i]) {
      copy ??= incoming.channels.slice();
      copy[i] = channel;
    }
  }
  return copy ? { ...incoming, channels: copy } : incoming;
}

function applyDeviceOnline(state: ClientState, incoming: DeviceRecord): ClientState {
  const previous = ownEntry(state.devices, incoming.address);
  return replaceDevice(state, previous ? mergeDeviceOnline(previous, incoming) : incoming);
}

function applyChannelUpdate(state: ClientState, { address, channel: index, state: channel }: Payload<'ChannelUpdate'>): ClientState {
  const device = ownEntry(state.devices, address);
  // An index past the list would leave holes in it; the program never sends one.
  if (!device || index >= device.channels.length) return state;
  const channels = device.channels.slice();
  channels[index] = channel;
  return replaceDevice(state, { ...device, channels });
}

/** A device setting that the monitoring record carries, stored in a copy of it; nothing changes for a device without one. */
function applyMonitoring(state: ClientState, address: string, change: (monitoring: MonitoringRecord) => MonitoringRecord): ClientState {
  const device = ownEntry(state.devices, address);
  if (!device?.monitoring) return state;
  return replaceDevice(state, { ...device, monitoring: change(device.monitoring) });
}

function applyMrefUpdate(state: ClientState, { address, index, value }: Payload<'MrefUpdate'>): ClientState {
  return applyMonitoring(state, address, (monitoring) => {
    const mref = monitoring.mref.slice();
    if (index < mref.length) mref[index] = value;
    return { ...monitoring, mref };
  });
}

function applyChannelNameUpdate(state: ClientState, { device_name: deviceName, channel, name }: Payload<'ChannelNameUpdate'>): ClientState {
  const key = String(channel);
  const names = ownEntry(state.channelNames, deviceName) ?? {};
  let nextNames: Record<string, string>;
  if (name === null || name === '') {
    if (!hasOwn(names, key)) return state;
    nextNames = withoutKey(names, key);
  } else {
    if (ownEntry(names, key) === name) return state;
    nextNames = { ...names, [key]: name };
  }
  const channelNames =
    Object.keys(nextNames).length === 0 ? withoutKey(state.channelNames, deviceName) : { ...state.channelNames, [deviceName]: nextNames };
  return { ...state, channelNames };
}

export function applyServerMessage(state: ClientState, message: ServerMessage): ClientState {
  switch (message.type) {
    case 'DeviceList':
      // A later record of the same address wins.
      return { ...state, devices: Object.fromEntries(message.payload.map((device) => [device.address, device])) };
    case 'InterfaceList':
      return { ...state, interfaces: message.payload };
    case 'DeviceOnline':
      return applyDeviceOnline(state, message.payload);
    case 'DeviceOffline':
      return { ...state, devices: withoutKey(state.devices, message.payload.address) };
    case 'ChannelUpdate':
      return applyChannelUpdate(state, message.payload);
    case 'FsUpdate':
      return applyMonitoring(state, message.payload.address, (monitoring) => ({ ...monitoring, fs: message.payload.fs }));
    case 'LedUpdate':
      return applyMonitoring(state, message.payload.address, (monitoring) => ({ ...monitoring, led: message.payload.led }));
    case 'PotLockUpdate':
      return applyMonitoring(state, message.payload.address, (monitoring) => ({ ...monitoring, pot_lock: message.payload.locked }));
    case 'MrefUpdate':
      return applyMrefUpdate(state, message.payload);
    case 'ChannelNamesSnapshot':
      return { ...state, channelNames: message.payload };
    case 'ChannelNameUpdate':
      return applyChannelNameUpdate(state, message.payload);
    case 'InterfaceChanged':
      return { ...state, activeInterface: message.payload.name };
  }
}
