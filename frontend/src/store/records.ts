// The program's messages as the page holds them once decoded (connection/decode_server_message.ts):
// device, channel, monitoring and interface records with the fields the page reads, each checked
// for its type and range. Other fields of the wire form are not kept.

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
  /** dBFS, null when the device sent no reading. */
  meter_peak: number | null;
  meter_hold: number | null;
  overload: boolean;
}

/** The device-wide settings of a device's last MONITORING packet. */
export interface MonitoringRecord {
  /** Yellow level, red level and range, each in 1/256 dB. */
  mref: number[];
  fs: number;
  led: number;
  pot_lock: boolean;
}

/** A known product's name, another product's name from a newer program, or an unknown product's model. */
export type ProductId = string | { Unknown: string | number };

export interface DeviceRecord {
  address: string;
  port: number;
  device_name: string | null;
  product_id: ProductId;
  firmware_version: string | null;
  /** RFC 3339 time of the device's last packet. */
  last_seen: string;
  online: boolean;
  monitoring: MonitoringRecord | null;
  channels: ChannelState[];
}

/** How many channel strips a device has. */
export function channelCount(device: Pick<DeviceRecord, 'channels'> | null | undefined): number {
  return device ? device.channels.length : 0;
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

/** A message the program sent, checked. */
export type ServerMessage =
  | { type: 'DeviceList'; payload: DeviceRecord[] }
  | { type: 'DeviceOnline'; payload: DeviceRecord }
  | { type: 'DeviceOffline'; payload: { address: string } }
  | { type: 'InterfaceList'; payload: InterfaceRecord[] }
  | { type: 'InterfaceChanged'; payload: InterfaceRecord }
  | { type: 'ChannelUpdate'; payload: { address: string; channel: number; state: ChannelState } }
  | { type: 'ChannelNameUpdate'; payload: { device_name: string; channel: number; name: string | null } }
  | { type: 'ChannelNamesSnapshot'; payload: ChannelNames }
  | { type: 'FsUpdate'; payload: { address: string; fs: number } }
  | { type: 'LedUpdate'; payload: { address: string; led: number } }
  | { type: 'PotLockUpdate'; payload: { address: string; locked: boolean } }
  | { type: 'MrefUpdate'; payload: { address: string; index: number; value: number } };

export type ServerMessageType = ServerMessage['type'];
