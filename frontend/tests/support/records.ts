// Records as the program sends them, for building store states and frames.
import type { ChannelState, DeviceRecord, InterfaceRecord, MonitoringRecord } from '../../src/store/records';

export function channel(index: number, overrides: Partial<ChannelState> = {}): ChannelState {
  return {
    power: true,
    phantom: false,
    pad: false,
    phase: false,
    lfcut: 0,
    bypass: false,
    link_id: index,
    link_offset_pdb: 0,
    pdb: -2560 + index * 128,
    pot_min_pdb: -15360,
    pot_max_pdb: 1536,
    meter_peak: -30.5,
    meter_hold: -24.0,
    overload: false,
    ...overrides,
  };
}

export function monitoring(overrides: Partial<MonitoringRecord> = {}): MonitoringRecord {
  const eight = <T>(make: (i: number) => T) => Array.from({ length: 8 }, (_, i) => make(i));
  return {
    incfg: eight((i) => ({ power: true, phantom: false, pad: false, phase: false, lfcut: 0, bypass: false, link_id: i })),
    insta: { overload: eight(() => false), adc_select: eight(() => false) },
    pr: eight(() => 0),
    pdb: eight((i) => -2560 + i * 128),
    mp: eight(() => -7808),
    mh: eight(() => -6144),
    pot: eight(() => ({ min_db: -60, max_db: 6 })),
    mref: [-4608, -1536, 12288],
    fs: 0,
    wch: 0,
    led: 50,
    firmware: { major: 1, minor: 8, patch: 0 },
    err: 0,
    pot_lock: false,
    ...overrides,
  };
}

export function device(address: string, deviceName: string | null, overrides: Partial<DeviceRecord> = {}): DeviceRecord {
  return {
    address,
    port: 1312,
    instance_name: `${deviceName ?? 'mk8-000000'}._veltran._udp.local.`,
    device_name: deviceName,
    model: 'MK8',
    product_id: 'VlMk8p',
    firmware_version: '1.8.0',
    last_seen: '2026-03-01T10:15:30.250Z',
    online: true,
    monitoring: monitoring(),
    last_seq: 17,
    packets_lost: 0,
    channels: Array.from({ length: 8 }, (_, i) => channel(i)),
    ...overrides,
  };
}

export function networkInterface(name: string, ip: string | null): InterfaceRecord {
  return { name, ip, mac: '02:00:00:00:00:01', is_up: true, is_loopback: name === 'lo' };
}
