// A stand-in for the program's state behind the WebSocket, for browser checks that run without
// the real program: simulated devices that stream DeviceOnline at a chosen rate and fall silent
// on request, a watch that marks silent devices after a second, and the client commands applied
// the way the program applies them, with their echoes to every client and the CONTROL packets the
// device would receive. Channel names are kept in a file so they outlive a restart.
import { readFileSync, writeFileSync } from 'node:fs';

const CONTROL = 0x02;
const SILENCE_MS = 1000;
const WATCH_MS = 250;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const u8 = (value) => value & 0xff;
const word = (value) => [(value >> 8) & 0xff, value & 0xff];

/** The 5-byte CONTROL packets of the devices' protocol. */
export const controlPacket = {
  incfg: (channel, state) => [CONTROL, 0x01, u8(channel), ...word(incfgWord(state))],
  pdb: (channel, gain) => [CONTROL, 0x02, u8(channel), ...word(gain === 0 ? 1 : gain & 0xffff)],
  pot: (channel, a, b) => [CONTROL, 0x03, u8(channel), u8(Math.min(a, b)), u8(Math.max(a, b))],
  fs: (code) => [CONTROL, 0x04, u8(code), 0, 0],
  led: (level) => [CONTROL, 0x05, Math.min(level, 100), 0, 0],
  potLock: (locked) => [CONTROL, 0x06, locked ? 1 : 0, 0, 0],
  mref: (index, level) => [CONTROL, 0x07, Math.min(index, 2), ...word(level & 0xffff)],
};

export function incfgWord(state) {
  return (
    (state.power ? 1 : 0) |
    (state.phantom ? 2 : 0) |
    (state.pad ? 4 : 0) |
    (state.phase ? 8 : 0) |
    ((state.lfcut & 7) << 4) |
    (state.bypass ? 0x80 : 0) |
    ((state.link_id & 0xff) << 8)
  );
}

function channelJson(c) {
  return {
    power: c.power,
    phantom: c.phantom,
    pad: c.pad,
    phase: c.phase,
    lfcut: c.lfcut,
    bypass: c.bypass,
    link_id: c.link_id,
    link_offset_pdb: c.link_offset_pdb,
    pdb: c.pdb,
    pot_min_pdb: c.pot_min_pdb,
    pot_max_pdb: c.pot_max_pdb,
    meter_peak: c.meter_peak,
    meter_hold: c.meter_hold,
    overload: c.overload,
  };
}

const PRODUCT_MODELS = { VlMk8p: 'MK8', VlTz4p: 'TZ4', VlPq2: 'PQ2', VlNb: 'NB' };

/**
 * One simulated device. `level(channel, time)` gives its meter peak in dBFS (null for none).
 * `monitoring: false` makes a device known through discovery only, before its first datagram.
 * Lives on the check's one Node event loop.
 */
export class SimDevice {
  constructor({ address, name, product = 'VlMk8p', firmware = '1.8.0', rate = 10, level = null, monitoring = true, gainDb = 20 }) {
    this.address = address;
    this.name = name;
    this.product = product;
    this.firmware = firmware;
    this.rate = rate;
    this.level = level ?? ((channel) => -30 + channel);
    this.seq = 0;
    this.heard = monitoring;
    this.streaming = monitoring;
    this.online = monitoring;
    this.lastPacketAt = monitoring ? Date.now() : 0;
    this.fs = 0;
    this.led = 50;
    this.potLock = false;
    this.mref = [-4608, -1536, 12288];
    const count = product === 'VlMk8p' ? 8 : 0;
    this.channels = Array.from({ length: count }, (_, i) => ({
      power: true,
      phantom: false,
      pad: false,
      phase: false,
      lfcut: 0,
      bypass: false,
      link_id: i,
      link_offset_pdb: 0,
      pdb: gainDb * 256,
      pot_min_pdb: 0,
      pot_max_pdb: 60 * 256,
      meter_peak: null,
      meter_hold: null,
      overload: false,
    }));
  }

  productId() {
    return this.product in PRODUCT_MODELS ? this.product : { Unknown: this.product };
  }

  /** Takes the levels of this moment into the channels, as a MONITORING datagram would. */
  sample(time) {
    this.channels.forEach((c, i) => {
      const level = this.level(i, time);
      c.meter_peak = level;
      c.meter_hold = level === null ? null : Math.max(level, (c.meter_hold ?? -120) - 0.5);
    });
  }

  monitoringJson() {
    if (!this.heard) return null;
    const each = (make) => this.channels.map(make);
    const [major, minor, patch] = this.firmware.split('.').map((p) => Number(p) || 0);
    return {
      incfg: each((c) => ({ power: c.power, phantom: c.phantom, pad: c.pad, phase: c.phase, lfcut: c.lfcut, bypass: c.bypass, link_id: c.link_id })),
      insta: { overload: each((c) => c.overload), adc_select: each(() => false) },
      pr: each(() => 0),
      pdb: each((c) => c.pdb),
      mp: each((c) => (c.meter_peak === null ? -32768 : Math.round(c.meter_peak * 256))),
      mh: each((c) => (c.meter_hold === null ? -32768 : Math.round(c.meter_hold * 256))),
      pot: each((c) => ({ min_db: c.pot_min_pdb / 256, max_db: c.pot_max_pdb / 256 })),
      mref: this.mref.slice(),
      fs: this.fs,
      wch: 0,
      led: this.led,
      firmware: { major, minor, patch },
      err: 0,
      pot_lock: this.potLock,
    };
  }

  record() {
    return {
      address: this.address,
      port: 1312,
      instance_name: `${this.name}._veltran._udp.local.`,
      device_name: this.name,
      model: PRODUCT_MODELS[this.product] ?? this.product,
      product_id: this.productId(),
      firmware_version: this.heard ? this.firmware : null,
      last_seen: new Date(this.lastPacketAt || Date.now()).toISOString(),
      online: this.online,
      monitoring: this.monitoringJson(),
      last_seq: this.heard ? this.seq : null,
      packets_lost: 0,
      channels: this.channels.map(channelJson),
    };
  }
}

/** The program's state as its clients see it; lives on the check's one Node event loop. */
export class StandInProgram {
  constructor({ interfaces, activeInterface = null, namesFile = null }) {
    this.interfaces = interfaces;
    this.activeInterface = activeInterface;
    this.namesFile = namesFile;
    this.channelNames = {};
    if (namesFile) {
      try {
        this.channelNames = JSON.parse(readFileSync(namesFile, 'utf8'));
      } catch {
        this.channelNames = {};
      }
    }
    this.devices = new Map();
    this.clients = new Set();
    /** Clients that hear nothing more and are not heard (see hush). */
    this.hushed = new Set();
    /** Every CONTROL packet "sent", as { at, address, bytes }. */
    this.control = [];
    /** Every command received, parsed, as { at, command }. */
    this.commands = [];
    this.timers = new Set();
    this.watch = setInterval(() => this.markSilent(), WATCH_MS);
  }

  // ---- the WebSocket side ----

  connect(client) {
    this.clients.add(client);
    client.on('close', () => this.clients.delete(client));
    const active = this.interfaces.find((i) => i.name === this.activeInterface);
    const frames = [
      { type: 'DeviceList', payload: [...this.devices.values()].map((d) => d.record()) },
      { type: 'InterfaceList', payload: this.interfaces },
      ...(active ? [{ type: 'InterfaceChanged', payload: active }] : []),
      { type: 'ChannelNamesSnapshot', payload: this.channelNames },
    ];
    for (const frame of frames) client.send(JSON.stringify(frame));
  }

  broadcast(type, payload) {
    const text = JSON.stringify({ type, payload });
    for (const client of this.clients) client.send(text);
  }

  /** The connected clients hear nothing more and are not heard, their sockets left open: a link gone quiet. */
  hush() {
    for (const client of this.clients) this.hushed.add(client);
    this.clients.clear();
  }

  command(client, text) {
    if (this.hushed.has(client)) return;
    let command;
    try {
      command = JSON.parse(text);
    } catch {
      return;
    }
    this.commands.push({ at: Date.now(), command });
    const p = command.payload ?? {};
    const handlers = {
      set_channel: () => this.setChannel(p.address, p.channel, p.state ?? {}),
      set_pot_range: () => this.setPotRange(p.address, p.channel, p.min_db, p.max_db),
      set_fs: () => this.setDeviceValue(p.address, 'FsUpdate', () => p.fs <= 2, (d) => {
        d.fs = p.fs;
        return [controlPacket.fs(p.fs), { address: d.address, fs: p.fs }];
      }),
      set_led: () => this.setDeviceValue(p.address, 'LedUpdate', () => true, (d) => {
        const led = Math.min(p.led, 100);
        d.led = led;
        return [controlPacket.led(led), { address: d.address, led }];
      }),
      set_pot_lock: () => this.setDeviceValue(p.address, 'PotLockUpdate', () => true, (d) => {
        d.potLock = p.locked;
        return [controlPacket.potLock(p.locked), { address: d.address, locked: p.locked }];
      }),
      set_mref: () => this.setDeviceValue(p.address, 'MrefUpdate', () => p.index <= 2, (d) => {
        const value = this.mrefLevel(d, p.index, p.value);
        d.mref[p.index] = value;
        return [controlPacket.mref(p.index, value), { address: d.address, index: p.index, value }];
      }),
      set_channel_name: () => this.setChannelName(p.device_name, p.channel, p.name),
      set_interface: () => {
        const found = this.interfaces.find((i) => i.name === p.name);
        if (!found) return;
        this.activeInterface = found.name;
        this.broadcast('InterfaceChanged', found);
      },
    };
    handlers[command.action]?.();
  }

  // ---- devices ----

  addDevice(options) {
    const device = new SimDevice(options);
    this.devices.set(device.address, device);
    this.broadcast('DeviceOnline', device.record());
    if (device.streaming) this.stream(device);
    return device;
  }

  removeDevice(address) {
    const device = this.devices.get(address);
    if (!device) return;
    this.stopStreaming(device);
    this.devices.delete(address);
    this.broadcast('DeviceOffline', { address });
  }

  /** An interface's link goes down, and its devices with it, as DNS-SD then reports; or it comes up again. */
  setLink(name, up) {
    this.interfaces = this.interfaces.map((i) => (i.name === name ? { ...i, is_up: up } : i));
    if (!up && name === this.activeInterface) for (const address of [...this.devices.keys()]) this.removeDevice(address);
    this.broadcast('InterfaceList', this.interfaces);
  }

  stream(device) {
    this.stopStreaming(device);
    device.streaming = true;
    const send = () => {
      device.heard = true;
      device.seq = (device.seq + 1) & 0xffff;
      device.lastPacketAt = Date.now();
      device.online = true;
      device.sample(performance.now());
      this.broadcast('DeviceOnline', device.record());
    };
    send();
    device.timer = setInterval(send, 1000 / device.rate);
    this.timers.add(device.timer);
  }

  stopStreaming(device) {
    if (device.timer) {
      clearInterval(device.timer);
      this.timers.delete(device.timer);
      device.timer = null;
    }
    device.streaming = false;
  }

  silence(address) {
    const device = this.devices.get(address);
    if (device) this.stopStreaming(device);
  }

  resume(address) {
    const device = this.devices.get(address);
    if (device) this.stream(device);
  }

  markSilent() {
    const now = Date.now();
    for (const device of this.devices.values()) {
      if (device.online && device.heard && now - device.lastPacketAt > SILENCE_MS) {
        device.online = false;
        this.broadcast('DeviceOnline', device.record());
      }
    }
  }

  packet(address, bytes) {
    this.control.push({ at: Date.now(), address, bytes });
  }

  // ---- edits, as the program's state applies them ----

  setChannel(address, index, wanted) {
    const device = this.devices.get(address);
    if (!device || !(index < device.channels.length)) return;
    const stored = device.channels[index];
    const linkId = wanted.link_id ?? 0;
    const gain = wanted.pdb ?? 0;
    let offset = 0;
    if (linkId !== index) {
      if (linkId === stored.link_id) offset = stored.link_offset_pdb;
      else {
        const own = gain === -32768 ? stored.pot_min_pdb : gain;
        const master = device.channels[linkId];
        const masterGain = !master ? 0 : master.pdb === -32768 ? master.pot_min_pdb : master.pdb;
        offset = clamp(own - masterGain, -32768, 32767);
      }
    }
    const gainChanged = stored.pdb !== gain;
    Object.assign(stored, {
      power: !!wanted.power,
      phantom: !!wanted.phantom,
      pad: !!wanted.pad,
      phase: !!wanted.phase,
      lfcut: wanted.lfcut ?? 0,
      link_id: linkId,
      link_offset_pdb: offset,
      pdb: gain,
    });
    if (device.heard) {
      this.packet(address, controlPacket.incfg(index, stored));
      if (gainChanged) {
        this.packet(address, controlPacket.pdb(index, gain));
        this.propagate(device, index, gain);
      }
    }
    this.broadcast('ChannelUpdate', { address, channel: index, state: channelJson(stored) });
  }

  propagate(device, master, gain) {
    device.channels.forEach((c, i) => {
      if (i === master || c.link_id !== master) return;
      const next = gain === -32768 ? -32768 : clamp(gain + c.link_offset_pdb, c.pot_min_pdb, c.pot_max_pdb);
      if (next === c.pdb) return;
      c.pdb = next;
      this.packet(device.address, controlPacket.pdb(i, next));
      this.broadcast('ChannelUpdate', { address: device.address, channel: i, state: channelJson(c) });
    });
  }

  setPotRange(address, index, minDb, maxDb) {
    const device = this.devices.get(address);
    if (!device || !(index < device.channels.length)) return;
    let lo = clamp(minDb, 0, 60);
    let hi = clamp(maxDb, 0, 60);
    if (hi < lo) [lo, hi] = [hi, lo];
    const c = device.channels[index];
    c.pot_min_pdb = lo * 256;
    c.pot_max_pdb = hi * 256;
    if (c.pdb !== -32768) c.pdb = clamp(c.pdb, c.pot_min_pdb, c.pot_max_pdb);
    if (device.heard) this.packet(address, controlPacket.pot(index, lo, hi));
    this.broadcast('ChannelUpdate', { address, channel: index, state: channelJson(c) });
  }

  setDeviceValue(address, type, valid, apply) {
    if (!valid()) return;
    const device = this.devices.get(address);
    if (!device) return;
    const [packet, payload] = apply(device);
    if (device.heard) this.packet(address, packet);
    this.broadcast(type, payload);
  }

  mrefLevel(device, index, value) {
    if (index === 2) return clamp(value, 1536, 23040);
    const level = clamp(value, -23040, 0);
    if (index === 0 && level >= device.mref[1]) return Math.max(device.mref[1] - 1, -32768);
    if (index === 1 && level <= device.mref[0]) return Math.min(device.mref[0] + 1, 32767);
    return level;
  }

  setChannelName(deviceName, channel, name) {
    if (typeof deviceName !== 'string' || typeof channel !== 'number') return;
    const trimmed = typeof name === 'string' ? name.trim() : '';
    const names = { ...(this.channelNames[deviceName] ?? {}) };
    if (trimmed === '') delete names[String(channel)];
    else names[String(channel)] = trimmed;
    if (Object.keys(names).length === 0) delete this.channelNames[deviceName];
    else this.channelNames[deviceName] = names;
    if (this.namesFile) writeFileSync(this.namesFile, JSON.stringify(this.channelNames));
    this.broadcast('ChannelNameUpdate', { device_name: deviceName, channel, name: trimmed === '' ? null : trimmed });
  }

  stop() {
    clearInterval(this.watch);
    for (const timer of this.timers) clearInterval(timer);
    this.timers.clear();
  }
}
