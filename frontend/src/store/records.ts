// The shapes the program sends over the WebSocket: device, channel, monitoring and interface
// records.

export interface ChannelState {
  power: boolean;
  phantom: boolean;
  pad: boolean;
  phase: boolean;
  lfcut: number;
  bypass: boolean;
  link_id: number;
  link_offset_pdb: number;
  pdb: number;
  pot_min_pdb: number;
  pot_max_pdb: number;
  meter_peak: number | null;
  meter_hold: number | null;
  overload: boolean;
}

export interface InputConfig {
  power: boolean;
  phantom: boolean;
  pad: boolean;
  phase: boolean;
  lfcut: number;
  bypass: boolean;
  link_id: number;
}

export interface PotRange {
  min_db: number;
  max_db: number;
}

export interface MonitoringRecord {
  incfg: InputConfig[];
  insta: { overload: boolean[]; adc_select: boolean[] };
  pr: number[];
  pdb: number[];
  mp: number[];
  mh: number[];
  pot: PotRange[];
  /** Yellow level, red level and range, each in 1/256 dB. */
  mref: number[];
  fs: number;
  wch: number;
  led: number;
  firmware: { major: number; minor: number; patch: number };
  err: number;
  pot_lock: boolean;
}

export type ProductId = 'VlMk8p' | 'VlTz4p' | 'VlPq2' | 'VlNb' | { Unknown: string };

export interface DeviceRecord {
  address: string;
  port: number;
  instance_name: string;
  device_name: string | null;
  model: string | null;
  product_id: ProductId;
  firmware_version: string | null;
  last_seen: string;
  online: boolean;
  monitoring: MonitoringRecord | null;
  last_seq: number | null;
  packets_lost: number;
  channels: ChannelState[];
}

/** How many channel strips a device has (none without a channel list). */
export function channelCount(device: Pick<DeviceRecord, 'channels'> | null | undefined): number {
  return device && Array.isArray(device.channels) ? device.channels.length : 0;
}

export interface InterfaceRecord {
  name: string;
  ip: string | null;
  mac: string | null;
  is_up: boolean;
  is_loopback: boolean;
}

/** Device name → channel number as decimal text → channel name. */
export type ChannelNames = Record<string, Record<string, string>>;

/** A parsed frame as it arrives: nothing about it is trusted until the store has looked. */
export interface IncomingMessage {
  type?: unknown;
  payload?: unknown;
}
