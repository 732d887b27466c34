// The page's store: holds the client state and applies every ServerMessage in arrival order.
// Devices stream many messages a second; each is applied at once (and shown to `observe`, which
// must see every state), while the screens draw the latest state once per display frame. Beside
// the state it keeps the local controls, which learn of echoes as the messages are applied.
// Owned by the application root; main thread only.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { clientLog } from '../ground/client_log';
import { applyServerMessage, type StoreEnv } from './apply_server_message';
import { initialClientState, type ClientState } from './client_state';
import { sortedDevices } from './device_order';
import { createLocalControls, type LocalControls } from './local_controls';
import type { ChannelNames, DeviceRecord, IncomingMessage, InterfaceRecord } from './records';

export interface DeviceStore {
  /** The records sorted by device name, else address. */
  devices: DeviceRecord[];
  deviceCount: number;
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  channelNames: ChannelNames;
  /** What the controls show while gestures and echoes are under way. */
  controls: LocalControls;
  handleEvent(message: IncomingMessage): void;
}

export interface FrameScheduler {
  request(run: () => void): number;
  cancel(handle: number): void;
}

const displayFrames: FrameScheduler = {
  request: (run) => requestAnimationFrame(run),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export function useDeviceStore(observe?: (state: ClientState) => void, frames: FrameScheduler = displayFrames): DeviceStore {
  const [state, setState] = useState<ClientState>(initialClientState);
  // Messages are applied as they arrive, each to the result of the one before, even when several
  // come in before the next frame.
  const current = useRef(state);
  const observer = useRef(observe);
  observer.current = observe;
  const pending = useRef<number | null>(null);
  const env = useMemo<StoreEnv>(() => ({ controls: createLocalControls(), log: clientLog }), []);
  const handleEvent = useCallback(
    (message: IncomingMessage) => {
      const next = applyServerMessage(current.current, message, env);
      if (next === current.current) return;
      current.current = next;
      observer.current?.(next);
      if (pending.current !== null) return;
      pending.current = frames.request(() => {
        pending.current = null;
        setState(current.current);
      });
    },
    [frames, env],
  );
  useEffect(
    () => () => {
      if (pending.current !== null) frames.cancel(pending.current);
    },
    [frames],
  );
  const devices = useMemo(() => sortedDevices(state.devices), [state.devices]);
  return {
    devices,
    deviceCount: devices.length,
    interfaces: state.interfaces,
    activeInterface: state.activeInterface,
    channelNames: state.channelNames,
    controls: env.controls,
    handleEvent,
  };
}
