// Records as the page holds them once decoded, for building store states, and the same records in
// the wire form the program sends them, for building frames.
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
  return { mref: [-4608, -1536, 12288], fs: 0, led: 50, pot_lock: false, ...overrides };
}

export function device(address: string, deviceName: string | null, overrides: Partial<DeviceRecord> = {}): DeviceRecord {
  return {
    address,
    port: 1312,
    device_name: deviceName,
    product_id: 'VlMk8p',
    firmware_version: '1.8.0',
    last_seen: '2026-03-01T10:15:30.250Z',
    online: true,
    monitoring: monitoring(),
    channels: Array.from({ length: 8 }, (_, i) => channel(i)),
    ...overrides,
  };
}

export function networkInterface(name: string, ip: string | null): InterfaceRecord {
  return { name, ip, mac: '02:00:00:00:00:01', is_up: true, is_loopback: name === 'lo' };
}

/** The whole monitoring record of the wire, with the device-wide settings of `record`. */
function wireMonitoring(record: MonitoringRecord) {
  const eight = <T>(make: (i: number) => T) => Array.from({ length: 8 }, (_, i) => make(i));
  return {
    incfg: eight((i) => ({ power: true, phantom: false, pad: false, phase: false, lfcut: 0, bypass: false, link_id: i })),
    insta: { overload: eight(() => false), adc_select: eight(() => false) },
    pr: eight(() => 0),
    pdb: eight((i) => -2560 + i * 128),
    mp: eight(() => -7808),
    mh: eight(() => -6144),
    pot: eight(() => ({ min_db: -60, max_db: 6 })),
    mref: record.mref,
    fs: record.fs,
    wch: 0,
    led: record.led,
    firmware: { major: 1, minor: 8, patch: 0 },
    err: 0,
    pot_lock: record.pot_lock,
  };
}

/** A device record as the program writes it: every field in its order, those the page does not keep too. */
export function wireDevice(record: DeviceRecord): Record<string, unknown> {
  return {
    address: record.address,
    port: record.port,
    instance_name: `${record.device_name ?? 'mk8-000000'}._veltran._udp.local.`,
    device_name: record.device_name,
    model: 'MK8',
    product_id: record.product_id,
    firmware_version: record.firmware_version,
    last_seen: record.last_seen,
    online: record.online,
    monitoring: record.monitoring && wireMonitoring(record.monitoring),
    last_seq: 17,
    packets_lost: 0,
    channels: record.channels,
  };
}
