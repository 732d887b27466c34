import { describe, expect, it } from 'vitest';
import { applyServerMessage } from '../../src/store/apply_server_message';
import { initialClientState, type ClientState } from '../../src/store/client_state';
import { createLocalControls } from '../../src/store/local_controls';
import { messageEffects, type StoreEnv } from '../../src/store/message_effects';
import type { DeviceRecord, ServerMessage } from '../../src/store/records';
import { channel, device, networkInterface } from '../support/records';
import { recordingLog } from '../support/recording_log';

const NOW = 1_700_000_000_000;

function env() {
  const { log, lines } = recordingLog();
  const controls = createLocalControls(() => NOW);
  const storeEnv: StoreEnv = { controls, log };
  return { storeEnv, lines, controls };
}

/** Applies a message as the store does: the next state, then what the message means beyond it. */
function applyWithEffects(before: ClientState, message: ServerMessage, storeEnv: StoreEnv): ClientState {
  const after = applyServerMessage(before, message);
  messageEffects(before, after, message, storeEnv);
  return after;
}

function stateWith(devices: DeviceRecord[], extra: Partial<ClientState> = {}): ClientState {
  return {
    ...initialClientState,
    devices: Object.fromEntries(devices.map((d) => [d.address, d])),
    interfaces: [networkInterface('eth0', '10.0.0.2')],
    activeInterface: 'eth0',
    channelNames: { 'mk8-0a1b2c': { '0': 'Kick' } },
    ...extra,
  };
}

const A = '10.0.0.1';
const B = '10.0.0.10';

function base(): ClientState {
  return stateWith([device(A, 'mk8-0a1b2c'), device(B, 'mk8-ffffff')]);
}

type Part = 'devices' | 'interfaces' | 'activeInterface' | 'channelNames';
const PARTS: Part[] = ['devices', 'interfaces', 'activeInterface', 'channelNames'];

describe('applyServerMessage: what each message replaces and what it shares', () => {
  // For every message: the parts of the state that must be new objects; all others keep identity.
  const cases: { name: string; message: ServerMessage; changed: Part[] }[] = [
    { name: 'DeviceList', message: { type: 'DeviceList', payload: [device(A, 'x')] }, changed: ['devices'] },
    { name: 'InterfaceList', message: { type: 'InterfaceList', payload: [networkInterface('lo', '127.0.0.1')] }, changed: ['interfaces'] },
    { name: 'InterfaceChanged', message: { type: 'InterfaceChanged', payload: networkInterface('eth1', '10.1.0.2') }, changed: ['activeInterface'] },
    { name: 'DeviceOnline', message: { type: 'DeviceOnline', payload: device(A, 'mk8-0a1b2c') }, changed: ['devices'] },
    { name: 'DeviceOffline', message: { type: 'DeviceOffline', payload: { address: A } }, changed: ['devices'] },
    {
      name: 'ChannelUpdate',
      message: { type: 'ChannelUpdate', payload: { address: A, channel: 3, state: channel(3, { pdb: 0 }) } },
      changed: ['devices'],
    },
    { name: 'FsUpdate', message: { type: 'FsUpdate', payload: { address: A, fs: 2 } }, changed: ['devices'] },
    { name: 'LedUpdate', message: { type: 'LedUpdate', payload: { address: A, led: 80 } }, changed: ['devices'] },
    { name: 'PotLockUpdate', message: { type: 'PotLockUpdate', payload: { address: A, locked: true } }, changed: ['devices'] },
    { name: 'MrefUpdate', message: { type: 'MrefUpdate', payload: { address: A, index: 1, value: -768 } }, changed: ['devices'] },
    { name: 'ChannelNamesSnapshot', message: { type: 'ChannelNamesSnapshot', payload: { dev: { '2': 'Sn' } } }, changed: ['channelNames'] },
    {
      name: 'ChannelNameUpdate',
      message: { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-0a1b2c', channel: 1, name: 'Snare' } },
      changed: ['channelNames'],
    },
  ];

  it.each(cases)('$name builds a new state and new $changed only', ({ message, changed }) => {
    const before = base();
    const after = applyServerMessage(before, message);
    expect(after).not.toBe(before);
    for (const part of PARTS) {
      if (changed.includes(part)) expect(after[part], part).not.toBe(before[part]);
      else expect(after[part], part).toBe(before[part]);
    }
    if (message.type !== 'DeviceList' && changed.includes('devices')) {
      // The other device is shared as it was.
      expect(after.devices[B]).toBe(before.devices[B]);
    }
  });

  const unchanged: { name: string; message: ServerMessage }[] = [
    { name: 'ChannelUpdate for an unknown device', message: { type: 'ChannelUpdate', payload: { address: '10.9.9.9', channel: 0, state: channel(0) } } },
    { name: 'ChannelUpdate past the channel list', message: { type: 'ChannelUpdate', payload: { address: A, channel: 8, state: channel(8) } } },
    { name: 'ChannelUpdate far past the channel list', message: { type: 'ChannelUpdate', payload: { address: A, channel: 4096, state: channel(0) } } },
    { name: 'ChannelUpdate for an inherited key', message: { type: 'ChannelUpdate', payload: { address: 'constructor', channel: 0, state: channel(0) } } },
    { name: 'FsUpdate for an unknown device', message: { type: 'FsUpdate', payload: { address: '10.9.9.9', fs: 1 } } },
    { name: 'LedUpdate for an unknown device', message: { type: 'LedUpdate', payload: { address: 'toString', led: 1 } } },
    { name: 'PotLockUpdate for an unknown device', message: { type: 'PotLockUpdate', payload: { address: '10.9.9.9', locked: true } } },
    { name: 'MrefUpdate for an unknown device', message: { type: 'MrefUpdate', payload: { address: '__proto__', index: 0, value: 0 } } },
    { name: 'ChannelNameUpdate clearing a name that is not there', message: { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-0a1b2c', channel: 5, name: '' } } },
    { name: 'ChannelNameUpdate null for an unnamed device', message: { type: 'ChannelNameUpdate', payload: { device_name: 'other', channel: 0, name: null } } },
    { name: 'ChannelNameUpdate repeating the stored name', message: { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-0a1b2c', channel: 0, name: 'Kick' } } },
  ];

  it.each(unchanged)('$name returns the very same state', ({ message }) => {
    const before = base();
    expect(applyServerMessage(before, message)).toBe(before);
  });

  it.each([
    { type: 'FsUpdate', payload: { address: A, fs: 2 } },
    { type: 'LedUpdate', payload: { address: A, led: 70 } },
    { type: 'PotLockUpdate', payload: { address: A, locked: true } },
    { type: 'MrefUpdate', payload: { address: A, index: 0, value: 0 } },
  ] as ServerMessage[])('$type for a device without a monitoring record returns the very same state', (message) => {
    const before = stateWith([device(A, 'x', { monitoring: null })]);
    expect(applyServerMessage(before, message)).toBe(before);
  });
});

describe('applyServerMessage: channels and echoes', () => {
  it('ChannelUpdate replaces the channel whole, echoes its gain and range and shares the other channels', () => {
    const before = base();
    const { storeEnv, controls } = env();
    const state = channel(3, { pdb: 256, pot_min_pdb: -2560, pot_max_pdb: 1280, link_offset_pdb: -512, phantom: true });
    const after = applyWithEffects(before, { type: 'ChannelUpdate', payload: { address: A, channel: 3, state } }, storeEnv);
    const channels = after.devices[A].channels;
    expect(channels).toHaveLength(8);
    expect(channels[3]).toEqual(state);
    expect(['pdb:3', 'pot_min_pdb:3', 'pot_max_pdb:3'].map((control) => controls.shown(A, control, 0).value)).toEqual([256, -2560, 1280]);
    expect(controls.shown(A, 'pdb:2', 0).value).toBe(0);
    channels.forEach((c, i) => {
      if (i !== 3) expect(c).toBe(before.devices[A].channels[i]);
    });
    expect(after.devices[A].monitoring).toBe(before.devices[A].monitoring);
  });

  it('DeviceOnline after a ChannelUpdate keeps that channel\'s offset, takes the rest from the record and leaves the echo shown', () => {
    const { storeEnv, controls } = env();
    let state = applyWithEffects(
      base(),
      { type: 'ChannelUpdate', payload: { address: A, channel: 3, state: channel(3, { link_offset_pdb: -512 }) } },
      storeEnv,
    );
    const fresh = device(A, 'mk8-0a1b2c', {
      channels: Array.from({ length: 8 }, (_, i) => channel(i, { pdb: 1024, link_offset_pdb: 0, phase: true })),
    });
    state = applyWithEffects(state, { type: 'DeviceOnline', payload: fresh }, storeEnv);
    const c3 = state.devices[A].channels[3];
    expect(c3).toEqual({ ...channel(3, { pdb: 1024, phase: true }), link_offset_pdb: -512 });
    expect(state.devices[A].channels[4]).toBe(fresh.channels[4]);
    expect(controls.shown(A, 'pdb:3', c3.pdb).value).toBe(channel(3).pdb);
  });

  it('DeviceOnline stores every gain as it comes while the held fader keeps showing its own', () => {
    const { storeEnv, controls } = env();
    controls.hold(A, 'pdb:2', 555);
    const fresh = device(A, 'mk8-0a1b2c', {
      channels: Array.from({ length: 8 }, (_, i) => channel(i, { pdb: 999 })),
    });
    const after = applyWithEffects(base(), { type: 'DeviceOnline', payload: fresh }, storeEnv);
    expect(after.devices[A].channels.map((c) => c.pdb)).toEqual(Array(8).fill(999));
    expect(after.devices[A].channels.map((c, i) => controls.shown(A, `pdb:${i}`, c.pdb).value)).toEqual([999, 999, 555, 999, 999, 999, 999, 999]);
  });

  it('DeviceOnline leaves every device-setting echo shown, the pot-lock one included', () => {
    const { storeEnv, controls } = env();
    let state = base();
    const echoed: ServerMessage[] = [
      { type: 'FsUpdate', payload: { address: A, fs: 1 } },
      { type: 'LedUpdate', payload: { address: A, led: 30 } },
      { type: 'PotLockUpdate', payload: { address: A, locked: true } },
      { type: 'MrefUpdate', payload: { address: A, index: 0, value: -2560 } },
    ];
    for (const message of echoed) {
      state = applyWithEffects(state, message, storeEnv);
    }
    const after = applyWithEffects(state, { type: 'DeviceOnline', payload: device(A, 'mk8-0a1b2c') }, storeEnv);
    const record = after.devices[A];
    expect(record.monitoring?.fs).toBe(0);
    expect(record.monitoring?.pot_lock).toBe(false);
    const shown = (control: string, wire: unknown) => controls.shown(A, control, wire).value;
    expect([shown('fs', record.monitoring?.fs), shown('led', record.monitoring?.led), shown('pot_lock', record.monitoring?.pot_lock)]).toEqual([1, 30, true]);
    expect(shown('mref', record.monitoring?.mref)).toEqual([-2560, -1536, 12288]);
  });

  it('DeviceOnline takes new channels beyond the previous list as they come', () => {
    const short = device(A, 'mk8-0a1b2c', { channels: [channel(0)] });
    const before = stateWith([short]);
    const fresh = device(A, 'mk8-0a1b2c');
    const after = applyWithEffects(before, { type: 'DeviceOnline', payload: fresh }, env().storeEnv);
    expect(after.devices[A].channels.slice(1)).toEqual(fresh.channels.slice(1));
    expect(after.devices[A].channels[5]).toBe(fresh.channels[5]);
  });

  const settings: { message: ServerMessage; key: 'fs' | 'led' | 'pot_lock'; value: unknown }[] = [
    { message: { type: 'FsUpdate', payload: { address: A, fs: 2 } }, key: 'fs', value: 2 },
    { message: { type: 'LedUpdate', payload: { address: A, led: 70 } }, key: 'led', value: 70 },
    { message: { type: 'PotLockUpdate', payload: { address: A, locked: true } }, key: 'pot_lock', value: true },
  ];

  it.each(settings)('$message.type sets the monitoring value and echoes it, sharing the channels', ({ message, key, value }) => {
    const before = base();
    const { storeEnv, controls } = env();
    const after = applyWithEffects(before, message, storeEnv);
    const record = after.devices[A];
    expect(record.monitoring?.[key]).toBe(value);
    expect(controls.shown(A, key, null).value).toBe(value);
    expect(record.channels).toBe(before.devices[A].channels);
    expect(record.monitoring).not.toBe(before.devices[A].monitoring);
    expect(before.devices[A].monitoring?.[key]).not.toBe(value);
  });

  it.each(settings)('$message.type on a device without monitoring only echoes it', ({ message, key, value }) => {
    const before = stateWith([device(A, 'x', { monitoring: null })]);
    const { storeEnv, controls } = env();
    const after = applyWithEffects(before, message, storeEnv);
    expect(after.devices[A].monitoring).toBeNull();
    expect(controls.shown(A, key, null).value).toBe(value);
  });

  it('MrefUpdate sets one level; an index out of range echoes the levels without a change', () => {
    const { storeEnv, controls } = env();
    const before = base();
    const set = applyWithEffects(before, { type: 'MrefUpdate', payload: { address: A, index: 2, value: 18432 } }, storeEnv);
    expect(set.devices[A].monitoring?.mref).toEqual([-4608, -1536, 18432]);
    expect(before.devices[A].monitoring?.mref).toEqual([-4608, -1536, 12288]);
    const beyond = applyWithEffects(before, { type: 'MrefUpdate', payload: { address: A, index: 3, value: 0 } }, storeEnv);
    expect(beyond.devices[A].monitoring?.mref).toEqual([-4608, -1536, 12288]);
    expect(controls.shown(A, 'mref', null).value).toEqual([-4608, -1536, 12288]);
  });
});

describe('applyServerMessage: devices coming and going', () => {
  it('DeviceList replaces every record, a later record of an address winning', () => {
    const { storeEnv, lines } = env();
    const later = device('10.0.0.7', 'later');
    const after = applyWithEffects(
      base(),
      { type: 'DeviceList', payload: [device('10.0.0.7', 'first'), later] },
      storeEnv,
    );
    expect(Object.keys(after.devices)).toEqual(['10.0.0.7']);
    expect(after.devices['10.0.0.7']).toBe(later);
    expect(lines).toContainEqual({ method: 'debug', message: 'Device list updated', data: { count: 1, addresses: ['10.0.0.7'] } });
  });

  it('DeviceOffline of 10.0.0.1 releases its faders and leaves 10.0.0.10 alone', () => {
    const { storeEnv, controls, lines } = env();
    controls.hold(A, 'pdb:0', 1);
    controls.hold(A, 'pdb:7', 1);
    controls.hold(B, 'pdb:0', 1);
    const before = base();
    const after = applyWithEffects(before, { type: 'DeviceOffline', payload: { address: A } }, storeEnv);
    expect(Object.keys(after.devices)).toEqual([B]);
    expect(after.devices[B]).toBe(before.devices[B]);
    expect([controls.held(A, 'pdb:0'), controls.held(A, 'pdb:7'), controls.held(B, 'pdb:0')]).toEqual([undefined, undefined, 1]);
    expect(lines).toContainEqual({ method: 'warn', message: 'Device offline', data: { address: A, existed: true } });
  });

  it('DeviceOffline of an unknown address logs existed false and still builds a new device map', () => {
    const { storeEnv, lines } = env();
    const before = base();
    const after = applyWithEffects(before, { type: 'DeviceOffline', payload: { address: '10.0.0.99' } }, storeEnv);
    expect(after.devices).not.toBe(before.devices);
    expect(after.devices).toEqual(before.devices);
    expect(lines).toContainEqual({ method: 'warn', message: 'Device offline', data: { address: '10.0.0.99', existed: false } });
  });

  it('a device that went offline counts as new when it comes back', () => {
    const { storeEnv, lines } = env();
    let state = applyWithEffects(base(), { type: 'DeviceOffline', payload: { address: A } }, storeEnv);
    state = applyWithEffects(state, { type: 'DeviceOnline', payload: device(A, 'mk8-0a1b2c') }, storeEnv);
    const online = lines.filter((l) => l.message === 'Device online');
    expect(online).toEqual([
      { method: 'log', message: 'Device online', data: { address: A, product: 'VlMk8p', name: 'mk8-0a1b2c', isNew: true } },
    ]);
    expect(state.devices[A]).toBeDefined();
  });

  // A DeviceOnline comes with every MONITORING packet: at a level that drops its line, the store
  // must not even read the record for it.
  it.each([
    { level: 'warn', logged: false },
    { level: 'info', logged: true },
  ])('a DeviceOnline at log level $level reads the record for its line: $logged', ({ level, logged }) => {
    const { log, lines } = recordingLog(level);
    const record = device(A, 'mk8-0a1b2c');
    let productReads = 0;
    Object.defineProperty(record, 'product_id', {
      enumerable: true,
      get: () => {
        productReads += 1;
        return 'VlMk8p';
      },
    });
    const after = applyWithEffects(initialClientState, { type: 'DeviceOnline', payload: record }, { controls: createLocalControls(() => NOW), log });
    expect(after.devices[A]).toBe(record);
    expect(productReads > 0).toBe(logged);
    expect(lines.map((l) => l.message)).toEqual(logged ? ['Device online'] : []);
  });

  it('an address that names an Object property is stored as its own entry', () => {
    const after = applyWithEffects(initialClientState, { type: 'DeviceOnline', payload: device('__proto__', 'odd') }, env().storeEnv);
    expect(Object.getPrototypeOf(after.devices)).toBe(Object.prototype);
    expect(Object.keys(after.devices)).toEqual(['__proto__']);
  });

  it('InterfaceChanged logs the previous interface', () => {
    const { storeEnv, lines } = env();
    const after = applyWithEffects(base(), { type: 'InterfaceChanged', payload: networkInterface('eth1', '10.1.0.2') }, storeEnv);
    expect(after.activeInterface).toBe('eth1');
    expect(lines).toContainEqual({ method: 'log', message: 'Interface changed', data: { name: 'eth1', ip: '10.1.0.2', previous: 'eth0' } });
  });
});

describe('applyServerMessage: channel names', () => {
  it('ChannelNamesSnapshot replaces every name', () => {
    const names = { dev: { '10': 'Vox' } };
    expect(applyServerMessage(base(), { type: 'ChannelNamesSnapshot', payload: names }).channelNames).toBe(names);
  });

  it('ChannelNameUpdate keys the channel in decimal and leaves other devices shared', () => {
    const before = stateWith([], { channelNames: { a: { '0': 'Kick' }, b: { '1': 'Bass' } } });
    const after = applyWithEffects(before, { type: 'ChannelNameUpdate', payload: { device_name: 'a', channel: 10, name: 'Vox' } }, env().storeEnv);
    expect(after.channelNames).toEqual({ a: { '0': 'Kick', '10': 'Vox' }, b: { '1': 'Bass' } });
    expect(after.channelNames.b).toBe(before.channelNames.b);
    expect(before.channelNames.a).toEqual({ '0': 'Kick' });
  });

  it('clearing the last name of a device removes its entry', () => {
    const before = stateWith([], { channelNames: { a: { '0': 'Kick' } } });
    const after = applyWithEffects(before, { type: 'ChannelNameUpdate', payload: { device_name: 'a', channel: 0, name: null } }, env().storeEnv);
    expect(after.channelNames).toEqual({});
  });
});
