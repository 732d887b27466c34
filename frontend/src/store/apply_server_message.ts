// Applies one ServerMessage to the page's state and returns the next state. Pure but for its
// logging and for telling the local controls of echoes and of removed devices. Anything malformed
// in a frame leaves the state as it was.
import type { ClientLog } from '../ground/client_log';
import { hasOwn, ownEntry } from '../ground/own_keys';
import type { ClientState } from './client_state';
import { channelControl, type LocalControls } from './local_controls';
import type { ChannelState, DeviceRecord, IncomingMessage } from './records';

export interface StoreEnv {
  controls: LocalControls;
  log: ClientLog;
}

type Fields = Record<string, unknown>;

function isFields(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isIndex(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

function withoutKey<T>(map: Record<string, T>, key: string): Record<string, T> {
  const { [key]: _removed, ...rest } = map;
  return rest;
}

function replaceDevice(state: ClientState, device: DeviceRecord): ClientState {
  return { ...state, devices: { ...state.devices, [device.address]: device } };
}

/** The payload's device when the message names a known address, else undefined. */
function knownDevice(state: ClientState, payload: unknown): DeviceRecord | undefined {
  if (!isFields(payload) || typeof payload.address !== 'string') return undefined;
  return ownEntry(state.devices, payload.address);
}

/** The offset stored from the last ChannelUpdate (or the first record) outlives every DeviceOnline. */
function mergedChannel(previous: ChannelState, incoming: ChannelState): ChannelState {
  if (!isFields(previous) || !isFields(incoming)) return incoming;
  if (!hasOwn(previous, 'link_offset_pdb') || previous.link_offset_pdb === incoming.link_offset_pdb) return incoming;
  return { ...incoming, link_offset_pdb: previous.link_offset_pdb };
}

function mergeDeviceOnline(previous: DeviceRecord, incoming: DeviceRecord): DeviceRecord {
  if (!Array.isArray(previous.channels) || !Array.isArray(incoming.channels)) return incoming;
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

function applyDeviceList(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  if (!Array.isArray(payload)) return state;
  const records = payload.filter((r): r is DeviceRecord => isFields(r) && typeof r.address === 'string');
  const devices = Object.fromEntries(records.map((r) => [r.address, r]));
  const addresses = Object.keys(devices);
  env.log.state.deviceListUpdate({ count: addresses.length, addresses });
  return { ...state, devices };
}

function applyDeviceOnline(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  if (!isFields(payload) || typeof payload.address !== 'string') return state;
  const incoming = payload as unknown as DeviceRecord;
  const previous = ownEntry(state.devices, incoming.address);
  // Every MONITORING packet brings one: a line the log drops must cost nothing more.
  const logOnline = env.log.state.deviceOnline.writer();
  if (logOnline) {
    logOnline({ address: incoming.address, product: incoming.product_id, name: incoming.device_name, isNew: previous === undefined });
  }
  return replaceDevice(state, previous ? mergeDeviceOnline(previous, incoming) : incoming);
}

function applyDeviceOffline(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  if (!isFields(payload) || typeof payload.address !== 'string') return state;
  const address = payload.address;
  env.log.state.deviceOffline({ address, existed: hasOwn(state.devices, address) });
  env.controls.forgetDevice(address);
  return { ...state, devices: withoutKey(state.devices, address) };
}

/** The channel's controls that show its echo over the monitoring messages that follow it. */
const ECHOED_CHANNEL_KEYS = ['pdb', 'pot_min_pdb', 'pot_max_pdb'] as const;

function applyChannelUpdate(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  const device = knownDevice(state, payload);
  if (!device || !Array.isArray(device.channels)) return state;
  const { channel: index, state: channel } = payload as Fields;
  // An index past the list would leave holes in it; the program never sends one.
  if (!isIndex(index) || index >= device.channels.length || !isFields(channel)) return state;
  const channels = device.channels.slice();
  channels[index] = channel as unknown as ChannelState;
  for (const key of ECHOED_CHANNEL_KEYS) env.controls.echo(device.address, channelControl(key, index), channel[key]);
  return replaceDevice(state, { ...device, channels });
}

function applyDeviceSetting(
  state: ClientState,
  payload: unknown,
  env: StoreEnv,
  payloadKey: string,
  monitoringKey: 'fs' | 'led' | 'pot_lock',
): ClientState {
  const device = knownDevice(state, payload);
  if (!device) return state;
  const value = (payload as Fields)[payloadKey];
  const monitoring = isFields(device.monitoring) ? { ...device.monitoring, [monitoringKey]: value } : device.monitoring;
  env.controls.echo(device.address, monitoringKey, value);
  return replaceDevice(state, { ...device, monitoring });
}

function applyMrefUpdate(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  const device = knownDevice(state, payload);
  if (!device) return state;
  const { index, value } = payload as Fields;
  let monitoring = device.monitoring;
  if (isFields(monitoring)) {
    const mref = Array.isArray(monitoring.mref) ? monitoring.mref.slice() : [0, 0, 0];
    if (isIndex(index) && index < mref.length) mref[index] = value as number;
    monitoring = { ...monitoring, mref };
  }
  env.controls.echo(device.address, 'mref', isFields(monitoring) ? monitoring.mref : null);
  return replaceDevice(state, { ...device, monitoring });
}

function applyChannelNameUpdate(state: ClientState, payload: unknown): ClientState {
  if (!isFields(payload) || typeof payload.device_name !== 'string' || !isIndex(payload.channel)) return state;
  const { device_name: deviceName, name } = payload;
  const key = String(payload.channel);
  const stored = ownEntry(state.channelNames, deviceName);
  const names: Record<string, string> = isFields(stored) ? stored : {};
  let nextNames: Record<string, string>;
  if (name === null || name === undefined || name === '') {
    if (!hasOwn(names, key)) return state;
    nextNames = withoutKey(names, key);
  } else {
    if (typeof name !== 'string' || ownEntry(names, key) === name) return state;
    nextNames = { ...names, [key]: name };
  }
  const channelNames =
    Object.keys(nextNames).length === 0
      ? withoutKey(state.channelNames, deviceName)
      : { ...state.channelNames, [deviceName]: nextNames };
  return { ...state, channelNames };
}

function applyInterfaceList(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  if (!Array.isArray(payload)) return state;
  env.log.state.interfaceList({
    count: payload.length,
    names: payload.map((i: unknown) => (isFields(i) ? i.name : undefined)),
  });
  return { ...state, interfaces: payload };
}

function applyInterfaceChanged(state: ClientState, payload: unknown, env: StoreEnv): ClientState {
  if (!isFields(payload) || typeof payload.name !== 'string') return state;
  env.log.state.interfaceChanged({ name: payload.name, ip: payload.ip, previous: state.activeInterface });
  return { ...state, activeInterface: payload.name };
}

export function applyServerMessage(
  state: ClientState,
  message: IncomingMessage,
  env: StoreEnv,
): ClientState {
  const payload = message.payload;
  switch (message.type) {
    case 'DeviceList':
      return applyDeviceList(state, payload, env);
    case 'InterfaceList':
      return applyInterfaceList(state, payload, env);
    case 'DeviceOnline':
      return applyDeviceOnline(state, payload, env);
    case 'DeviceOffline':
      return applyDeviceOffline(state, payload, env);
    case 'ChannelUpdate':
      return applyChannelUpdate(state, payload, env);
    case 'FsUpdate':
      return applyDeviceSetting(state, payload, env, 'fs', 'fs');
    case 'LedUpdate':
      return applyDeviceSetting(state, payload, env, 'led', 'led');
    case 'PotLockUpdate':
      return applyDeviceSetting(state, payload, env, 'locked', 'pot_lock');
    case 'MrefUpdate':
      return applyMrefUpdate(state, payload, env);
    case 'ChannelNamesSnapshot':
      return { ...state, channelNames: isFields(payload) ? (payload as ClientState['channelNames']) : {} };
    case 'ChannelNameUpdate':
      return applyChannelNameUpdate(state, payload);
    case 'InterfaceChanged':
      return applyInterfaceChanged(state, payload, env);
    default:
      env.log.warn('state', 'Unknown event type', { type: message.type });
      return state;
  }
}
