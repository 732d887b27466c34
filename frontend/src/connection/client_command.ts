// The commands a client sends over the WebSocket, as the program reads them: one variant per
// action, with the payload fields and integer widths of the program's command reader. A value
// outside its width, or a field left out, makes the program drop the whole command. The page
// sends every action but refresh_devices and send_command.

/** 0 to 255. */
export type U8 = number;
/** -128 to 127. */
export type I8 = number;
/** -32768 to 32767; gains and levels in 1/256 dB, -32768 meaning off. */
export type I16 = number;
/** A channel index from 0 (an unsigned 64-bit integer to the program). */
export type ChannelIndex = number;

/** The channel state a set_channel command carries: the settings of a strip, without its meter. */
export interface ChannelCommandState {
  power: boolean;
  pdb: I16;
  phantom: boolean;
  pad: boolean;
  phase: boolean;
  lfcut: U8;
  link_id: U8;
  bypass: boolean;
  pot_min_pdb: I16;
  pot_max_pdb: I16;
}

export type ClientCommand =
  | { action: 'set_interface'; payload: { name: string } }
  | { action: 'refresh_devices'; payload: null }
  | { action: 'send_command'; payload: { address: string; data: string } }
  | { action: 'set_channel'; payload: { address: string; channel: ChannelIndex; state: ChannelCommandState } }
  | { action: 'set_pot_range'; payload: { address: string; channel: ChannelIndex; min_db: I8; max_db: I8 } }
  | { action: 'set_fs'; payload: { address: string; fs: U8 } }
  | { action: 'set_led'; payload: { address: string; led: U8 } }
  | { action: 'set_pot_lock'; payload: { address: string; locked: boolean } }
  | { action: 'set_mref'; payload: { address: string; index: U8; value: I16 } }
  | { action: 'set_channel_name'; payload: { device_name: string; channel: ChannelIndex; name: string | null } };

export type SendCommand = (command: ClientCommand) => void;
