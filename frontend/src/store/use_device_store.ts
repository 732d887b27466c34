// The page's store: holds the client state and applies every ServerMessage in arrival order.
// Owned by the application root; main thread only.
import { useCallback, useMemo, useRef, useState } from 'preact/hooks';
import { applyServerMessage } from './apply_server_message';
import { initialClientState, type ClientState } from './client_state';
import { sortedDevices } from './device_order';
import type { ChannelNames, DeviceRecord, IncomingMessage, InterfaceRecord } from './records';

export interface DeviceStore {
  /** The records sorted by device name, else address. */
  devices: DeviceRecord[];
  deviceCount: number;
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  channelNames: ChannelNames;
  handleEvent(message: IncomingMessage): void;
}

export function useDeviceStore(): DeviceStore {
  const [state, setState] = useState<ClientState>(initialClientState);
  // Messages are applied as they arrive, each to the result of the one before, even when several
  // come in before the next render.
  const current = useRef(state);
  const handleEvent = useCallback((message: IncomingMessage) => {
    const next = applyServerMessage(current.current, message);
    if (next !== current.current) {
      current.current = next;
      setState(next);
    }
  }, []);
  const devices = useMemo(() => sortedDevices(state.devices), [state.devices]);
  return {
    devices,
    deviceCount: devices.length,
    interfaces: state.interfaces,
    activeInterface: state.activeInterface,
    channelNames: state.channelNames,
    handleEvent,
  };
}
