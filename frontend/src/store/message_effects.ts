// What applying a message means beyond the state: the store's log line for it, and the local
// controls told of the echoes it brings and of devices that are gone. Runs once per message after
// it was applied, with the states before and after it. Main thread only.
import type { ClientLog } from '../ground/client_log';
import { hasOwn, ownEntry } from '../ground/own_keys';
import type { ClientState } from './client_state';
import { channelControl, type LocalControls } from './local_controls';
import type { ServerMessage } from './records';

export interface StoreEnv {
  controls: LocalControls;
  log: ClientLog;
}

/** The channel's controls that show its echo over the monitoring messages that follow it. */
const ECHOED_CHANNEL_KEYS = ['pdb', 'pot_min_pdb', 'pot_max_pdb'] as const;

export function messageEffects(before: ClientState, after: ClientState, message: ServerMessage, { controls, log }: StoreEnv): void {
  switch (message.type) {
    case 'DeviceList': {
      const addresses = Object.keys(after.devices);
      log.state.deviceListUpdate({ count: addresses.length, addresses });
      return;
    }
    case 'InterfaceList':
      log.state.interfaceList({ count: message.payload.length, names: message.payload.map((i) => i.name) });
      return;
    case 'DeviceOnline': {
      // Every MONITORING packet brings one: a line the log drops must cost nothing more.
      const logOnline = log.state.deviceOnline.writer();
      if (!logOnline) return;
      const { address, product_id: product, device_name: name } = message.payload;
      logOnline({ address, product, name, isNew: !hasOwn(before.devices, address) });
      return;
    }
    case 'DeviceOffline': {
      const { address } = message.payload;
      log.state.deviceOffline({ address, existed: hasOwn(before.devices, address) });
      controls.forgetDevice(address);
      return;
    }
    case 'InterfaceChanged':
      log.state.interfaceChanged({ name: message.payload.name, ip: message.payload.ip, previous: before.activeInterface });
      return;
    case 'ChannelUpdate': {
      const { address, channel, state } = message.payload;
      if (after === before) return;
      for (const key of ECHOED_CHANNEL_KEYS) controls.echo(address, channelControl(key, channel), state[key]);
      return;
    }
    case 'FsUpdate':
    case 'LedUpdate':
    case 'PotLockUpdate': {
      const { address } = message.payload;
      if (!hasOwn(before.devices, address)) return;
      if (message.type === 'FsUpdate') controls.echo(address, 'fs', message.payload.fs);
      else if (message.type === 'LedUpdate') controls.echo(address, 'led', message.payload.led);
      else controls.echo(address, 'pot_lock', message.payload.locked);
      return;
    }
    case 'MrefUpdate': {
      const { address } = message.payload;
      if (hasOwn(before.devices, address)) controls.echo(address, 'mref', ownEntry(after.devices, address)?.monitoring?.mref ?? null);
      return;
    }
    case 'ChannelNamesSnapshot':
    case 'ChannelNameUpdate':
      return;
  }
}
