// Turns each parsed frame from the program into a checked ServerMessage, or into the one reason it
// is not one. A message is taken whole or not at all: every field the page reads must be there,
// of its type and within its range. Any other field, known or not, is left out of the copy, so a
// page served by an older or newer program never breaks on a field it does not know, and nothing
// the page does not check reaches the store. Pure.
import type { ChannelState, DeviceRecord, InterfaceRecord, MonitoringRecord, ProductId, ServerMessage, ServerMessageType } from '../store/records';
import { fields, finite, flag, i16, index, list, Malformed, orNull, record, text, u16, u8, within, type Read } from './wire_reader';

export type Decoded =
  | { ok: true; message: ServerMessage }
  /** `unknownType`: the frame names a type this page does not know, which a newer program may send. */
  | { ok: false; type: unknown; unknownType: boolean; error: string };

// The fields are read as plain properties: none of their names is a property every object has.

const channelState: Read<ChannelState> = (value, at, key) => {
  const o = fields(value, at, key);
  const here = within(at, key);
  return {
    power: flag(o.power, here, 'power'),
    phantom: flag(o.phantom, here, 'phantom'),
    pad: flag(o.pad, here, 'pad'),
    phase: flag(o.phase, here, 'phase'),
    lfcut: u8(o.lfcut, here, 'lfcut'),
    bypass: flag(o.bypass, here, 'bypass'),
    link_id: u8(o.link_id, here, 'link_id'),
    link_offset_pdb: i16(o.link_offset_pdb, here, 'link_offset_pdb'),
    pdb: i16(o.pdb, here, 'pdb'),
    pot_min_pdb: i16(o.pot_min_pdb, here, 'pot_min_pdb'),
    pot_max_pdb: i16(o.pot_max_pdb, here, 'pot_max_pdb'),
    meter_peak: level(o.meter_peak, here, 'meter_peak'),
    meter_hold: level(o.meter_hold, here, 'meter_hold'),
    overload: flag(o.overload, here, 'overload'),
  };
};

/** A meter reading in dBFS, null when the device sent none. */
const level = orNull(finite);
const channels = list(channelState);
const levels = list(i16);

const monitoring: Read<MonitoringRecord | null> = (value, at, key) => {
  if (value === null) return null;
  const o = fields(value, at, key);
  const here = within(at, key);
  return { mref: levels(o.mref, here, 'mref'), fs: u8(o.fs, here, 'fs'), led: u8(o.led, here, 'led'), pot_lock: flag(o.pot_lock, here, 'pot_lock') };
};

/** A product's name, or {"Unknown": model} for a product outside the program's table. */
const productId: Read<ProductId> = (value, at, key) => {
  if (typeof value === 'string') return value;
  const model = fields(value, at, key).Unknown;
  return { Unknown: typeof model === 'number' ? u16(model, within(at, key), 'Unknown') : text(model, within(at, key), 'Unknown') };
};

const optionalText = orNull(text);

const deviceRecord: Read<DeviceRecord> = (value, at, key) => {
  const o = fields(value, at, key);
  const here = within(at, key);
  return {
    address: text(o.address, here, 'address'),
    port: u16(o.port, here, 'port'),
    device_name: optionalText(o.device_name, here, 'device_name'),
    product_id: productId(o.product_id, here, 'product_id'),
    firmware_version: optionalText(o.firmware_version, here, 'firmware_version'),
    last_seen: text(o.last_seen, here, 'last_seen'),
    online: flag(o.online, here, 'online'),
    monitoring: monitoring(o.monitoring, here, 'monitoring'),
    channels: channels(o.channels, here, 'channels'),
  };
};

const interfaceRecord: Read<InterfaceRecord> = (value, at, key) => {
  const o = fields(value, at, key);
  const here = within(at, key);
  return {
    name: text(o.name, here, 'name'),
    ip: optionalText(o.ip, here, 'ip'),
    mac: optionalText(o.mac, here, 'mac'),
    is_up: flag(o.is_up, here, 'is_up'),
    is_loopback: flag(o.is_loopback, here, 'is_loopback'),
  };
};

type Payload<T extends ServerMessageType> = Extract<ServerMessage, { type: T }>['payload'];

/** Reads a device setting's payload: the device's address and one value. */
function setting<K extends string, T>(name: K, read: Read<T>): Read<{ address: string } & Record<K, T>> {
  return (value, at, key) => {
    const o = fields(value, at, key);
    const here = within(at, key);
    return { address: text(o.address, here, 'address'), [name]: read(o[name], here, name) } as { address: string } & Record<K, T>;
  };
}

const PAYLOADS: { [T in ServerMessageType]: Read<Payload<T>> } = {
  DeviceList: list(deviceRecord),
  DeviceOnline: deviceRecord,
  DeviceOffline: (value, at, key) => ({ address: text(fields(value, at, key).address, within(at, key), 'address') }),
  InterfaceList: list(interfaceRecord),
  InterfaceChanged: interfaceRecord,
  ChannelUpdate: (value, at, key) => {
    const o = fields(value, at, key);
    const here = within(at, key);
    return { address: text(o.address, here, 'address'), channel: index(o.channel, here, 'channel'), state: channelState(o.state, here, 'state') };
  },
  ChannelNameUpdate: (value, at, key) => {
    const o = fields(value, at, key);
    const here = within(at, key);
    return { device_name: text(o.device_name, here, 'device_name'), channel: index(o.channel, here, 'channel'), name: optionalText(o.name, here, 'name') };
  },
  ChannelNamesSnapshot: record(record(text)),
  FsUpdate: setting('fs', u8),
  LedUpdate: setting('led', u8),
  PotLockUpdate: setting('locked', flag),
  MrefUpdate: (value, at, key) => {
    const o = fields(value, at, key);
    const here = within(at, key);
    return { address: text(o.address, here, 'address'), index: u8(o.index, here, 'index'), value: i16(o.value, here, 'value') };
  },
};

function isKnownType(type: string): type is ServerMessageType {
  return Object.prototype.hasOwnProperty.call(PAYLOADS, type);
}

export function decodeServerMessage(frame: unknown): Decoded {
  let type: unknown;
  try {
    const message = fields(frame, '', '');
    type = message.type;
    const named = text(type, '', 'type');
    if (!isKnownType(named)) return { ok: false, type, unknownType: true, error: `no message type ${JSON.stringify(named)}` };
    const read: Read<unknown> = PAYLOADS[named];
    return { ok: true, message: { type: named, payload: read(message.payload, '', 'payload') } as ServerMessage };
  } catch (error) {
    if (!(error instanceof Malformed)) throw error;
    return { ok: false, type, unknownType: false, error: error.message };
  }
}
