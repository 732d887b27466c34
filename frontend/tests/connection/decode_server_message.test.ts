// The page takes a message from the program whole and checked, or not at all: every field it reads
// must be there with its type and range, anything else is left out, and a frame that is not a
// message says why.
import { describe, expect, it } from 'vitest';
import { decodeServerMessage } from '../../src/connection/decode_server_message';
import type { ServerMessage } from '../../src/store/records';
import { channel, device, networkInterface, wireDevice } from '../support/records';

const A = '10.0.0.1';
const record = device(A, 'mk8-0a1b2c', { channels: [channel(0, { meter_peak: -3.5, meter_hold: null }), channel(1)] });

/** A frame as JSON.parse gives it. */
const frame = (type: unknown, payload: unknown) => JSON.parse(JSON.stringify({ type, payload }));

const decoded = (type: unknown, payload: unknown) => decodeServerMessage(frame(type, payload));

describe('decodeServerMessage: the messages of the program', () => {
  const messages: ServerMessage[] = [
    { type: 'DeviceList', payload: [record, device('10.0.0.2', null, { monitoring: null, channels: [] })] },
    { type: 'DeviceOnline', payload: record },
    { type: 'DeviceOnline', payload: device(A, 'x', { product_id: { Unknown: 'XY' }, firmware_version: null }) },
    { type: 'DeviceOnline', payload: device(A, 'x', { product_id: { Unknown: 0x2a } }) },
    { type: 'DeviceOffline', payload: { address: A } },
    { type: 'InterfaceList', payload: [networkInterface('lo', '127.0.0.1'), { ...networkInterface('eth1', null), mac: null, is_up: false }] },
    { type: 'InterfaceChanged', payload: networkInterface('eth0', '10.0.0.2') },
    { type: 'ChannelUpdate', payload: { address: A, channel: 7, state: channel(7, { pdb: -32768, link_offset_pdb: -512 }) } },
    { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-0a1b2c', channel: 2, name: 'Snare' } },
    { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-0a1b2c', channel: 2, name: null } },
    { type: 'ChannelNamesSnapshot', payload: { 'mk8-0a1b2c': { '0': 'Kick', '10': 'Vox' }, other: {} } },
    { type: 'FsUpdate', payload: { address: A, fs: 2 } },
    { type: 'LedUpdate', payload: { address: A, led: 100 } },
    { type: 'PotLockUpdate', payload: { address: A, locked: true } },
    { type: 'MrefUpdate', payload: { address: A, index: 3, value: -32768 } },
  ];

  it.each(messages)('$type comes through as it was sent', (message) => {
    expect(decodeServerMessage(frame(message.type, message.payload))).toEqual({ ok: true, message });
  });

  it('keeps the fields of a device record the page reads and leaves out the others the program sends', () => {
    const result = decoded('DeviceOnline', wireDevice(record));
    expect(result).toEqual({ ok: true, message: { type: 'DeviceOnline', payload: record } });
  });

  it('copies what it keeps: nothing of the parsed frame reaches the store', () => {
    const parsed = frame('DeviceOnline', wireDevice(record));
    const result = decodeServerMessage(parsed);
    if (!result.ok || result.message.type !== 'DeviceOnline') throw new Error('not decoded');
    parsed.payload.channels[0].pdb = 1;
    parsed.payload.monitoring.mref[0] = 1;
    expect(result.message.payload.channels[0]).toEqual(record.channels[0]);
    expect(result.message.payload.monitoring?.mref).toEqual(record.monitoring?.mref);
  });

  it('leaves out fields it does not know, at every depth, as a newer program may send them', () => {
    const newer = wireDevice(record) as Record<string, unknown> & { channels: object[]; monitoring: object };
    const result = decoded('DeviceOnline', {
      ...newer,
      rssi: -40,
      channels: newer.channels.map((c) => ({ ...c, meter_rms: -20 })),
      monitoring: { ...newer.monitoring, temperature: 41 },
    });
    expect(result).toEqual({ ok: true, message: { type: 'DeviceOnline', payload: record } });
    expect(decoded('FsUpdate', { address: A, fs: 1, at: 'now' })).toEqual({ ok: true, message: { type: 'FsUpdate', payload: { address: A, fs: 1 } } });
  });

  it('stores a device named like an Object property as a name, not as a prototype', () => {
    const result = decodeServerMessage(JSON.parse('{"type":"ChannelNamesSnapshot","payload":{"__proto__":{"0":"Kick"}}}'));
    if (!result.ok) throw new Error(result.error);
    expect(Object.keys(result.message.payload)).toEqual(['__proto__']);
    expect(Object.getPrototypeOf(result.message.payload)).toBe(Object.prototype);
  });
});

describe('decodeServerMessage: frames that are not a message', () => {
  const wire = wireDevice(record) as Record<string, any>;
  const withChannel = (change: object) => ({ ...wire, channels: [{ ...wire.channels[0], ...change }] });
  const malformed: { name: string; type: unknown; payload: unknown; error: string }[] = [
    { name: 'a device list that is not a list', type: 'DeviceList', payload: null, error: 'payload: not a list' },
    { name: 'a device list with a record without an address', type: 'DeviceList', payload: [wire, { ...wire, address: undefined }], error: 'payload[1].address: not a text' },
    { name: 'a record without an address', type: 'DeviceOnline', payload: { port: 1 }, error: 'payload.address: not a text' },
    { name: 'a record whose address is a number', type: 'DeviceOnline', payload: { ...wire, address: 7 }, error: 'payload.address: not a text' },
    { name: 'a port out of range', type: 'DeviceOnline', payload: { ...wire, port: 70000 }, error: 'payload.port: not a whole number from 0 to 65535' },
    { name: 'online as a text', type: 'DeviceOnline', payload: { ...wire, online: 'yes' }, error: 'payload.online: not true or false' },
    { name: 'channels that are not a list', type: 'DeviceOnline', payload: { ...wire, channels: {} }, error: 'payload.channels: not a list' },
    { name: 'a gain out of its 16 bits', type: 'DeviceOnline', payload: withChannel({ pdb: 32768 }), error: 'payload.channels[0].pdb: not a whole number from -32768 to 32767' },
    { name: 'a fractional gain', type: 'DeviceOnline', payload: withChannel({ pdb: 0.5 }), error: 'payload.channels[0].pdb: not a whole number from -32768 to 32767' },
    { name: 'a meter reading that is a text', type: 'DeviceOnline', payload: withChannel({ meter_peak: '-3' }), error: 'payload.channels[0].meter_peak: not a number' },
    { name: 'a channel without its power', type: 'DeviceOnline', payload: withChannel({ power: undefined }), error: 'payload.channels[0].power: not true or false' },
    { name: 'a link group past a byte', type: 'DeviceOnline', payload: withChannel({ link_id: 256 }), error: 'payload.channels[0].link_id: not a whole number from 0 to 255' },
    { name: 'a monitoring record without levels', type: 'DeviceOnline', payload: { ...wire, monitoring: { ...wire.monitoring, mref: undefined } }, error: 'payload.monitoring.mref: not a list' },
    { name: 'a product that is a number', type: 'DeviceOnline', payload: { ...wire, product_id: 3 }, error: 'payload.product_id: not an object' },
    { name: 'a channel update with a negative channel', type: 'ChannelUpdate', payload: { address: A, channel: -1, state: channel(0) }, error: 'payload.channel: not a whole number from 0 to 9007199254740991' },
    { name: 'a channel update with a fractional channel', type: 'ChannelUpdate', payload: { address: A, channel: 1.5, state: channel(0) }, error: 'payload.channel: not a whole number from 0 to 9007199254740991' },
    { name: 'a channel update without a state', type: 'ChannelUpdate', payload: { address: A, channel: 0 }, error: 'payload.state: not an object' },
    { name: 'an offline without a payload', type: 'DeviceOffline', payload: undefined, error: 'payload: not an object' },
    { name: 'an interface change naming no interface', type: 'InterfaceChanged', payload: 'eth0', error: 'payload: not an object' },
    { name: 'an interface list that is an object', type: 'InterfaceList', payload: {}, error: 'payload: not a list' },
    { name: 'names that are a list', type: 'ChannelNamesSnapshot', payload: ['x'], error: 'payload: not an object' },
    { name: 'a name that is a number', type: 'ChannelNamesSnapshot', payload: { dev: { '0': 5 } }, error: 'payload.dev.0: not a text' },
    { name: 'a name update for channel "1"', type: 'ChannelNameUpdate', payload: { device_name: 'a', channel: '1', name: 'x' }, error: 'payload.channel: not a whole number from 0 to 9007199254740991' },
    { name: 'a sample rate past a byte', type: 'FsUpdate', payload: { address: A, fs: 256 }, error: 'payload.fs: not a whole number from 0 to 255' },
    { name: 'a lock that is a number', type: 'PotLockUpdate', payload: { address: A, locked: 1 }, error: 'payload.locked: not true or false' },
    { name: 'a level out of its 16 bits', type: 'MrefUpdate', payload: { address: A, index: 0, value: -32769 }, error: 'payload.value: not a whole number from -32768 to 32767' },
    { name: 'a frame without a type', type: undefined, payload: {}, error: 'type: not a text' },
    { name: 'a type that is a number', type: 4, payload: {}, error: 'type: not a text' },
  ];

  it.each(malformed)('$name is refused whole, saying where and why', ({ type, payload, error }) => {
    expect(decoded(type, payload)).toEqual({ ok: false, type, unknownType: false, error });
  });

  it.each([null, 7, 'DeviceOnline', [{ type: 'DeviceOffline', payload: { address: A } }]])('%j is not a message', (value) => {
    expect(decodeServerMessage(value)).toEqual({ ok: false, type: undefined, unknownType: false, error: 'the message: not an object' });
  });

  it.each(['DeviceRenamed', 'constructor', '__proto__', 'toString'])('the type %s is one this page does not know', (type) => {
    expect(decoded(type, {})).toEqual({ ok: false, type, unknownType: true, error: `no message type ${JSON.stringify(type)}` });
  });
});
