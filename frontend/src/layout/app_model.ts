// Everything the two layouts draw from: the store, the connection, the local settings and the
// selection, gathered by the application root.
import type { SendCommand } from '../connection/use_server_connection';
import type { Theme } from '../settings/theme';
import type { DeviceRecord, InterfaceRecord } from '../store/records';
import type { Selection } from './selection';

export interface AppModel {
  devices: DeviceRecord[];
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  connected: boolean;
  send: SendCommand;
  selection: Selection;
  select(selection: Selection): void;
  /** The listed device with the selected address, if any. */
  selected: DeviceRecord | null;
  selectedLocked: boolean;
  toggleSelectedLock(): void;
  theme: Theme;
  toggleTheme(): void;
  aliases: Readonly<Record<string, string>>;
  setAlias(deviceName: string | null | undefined, text: string): void;
  isLocked(deviceName: string | null | undefined): boolean;
  applyOrder(devices: readonly DeviceRecord[]): DeviceRecord[];
  swapOrder(devices: readonly DeviceRecord[], a: string, b: string): void;
  resetOrder(): void;
  orderCustomised: boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
  setChannelName(deviceName: string | null | undefined, channel: number, text: string): void;
  clippedAddresses: ReadonlySet<string>;
  shareUrl: string | null;
}
