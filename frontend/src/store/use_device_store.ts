// The page's store as the application root holds it: every ServerMessage is applied at once, in
// arrival order; the root draws again only when the list of devices, the interfaces or the channel
// names change, and each screen reads the devices it shows through the store (use_page_store.ts).
// Beside the state it keeps the local controls, which learn of echoes as the messages are applied.
// Owned by the application root; main thread only.
import { useCallback, useLayoutEffect, useMemo, useReducer } from 'preact/hooks';
import { clientLog } from '../ground/client_log';
import { displayFrames, type FrameClock } from '../ui/frames';
import { sortedDevices, type DeviceEntry } from './device_order';
import { createLocalControls, type LocalControls } from './local_controls';
import { createPageStore, type PageStore } from './page_store';
import type { ChannelNames, InterfaceRecord, ServerMessage } from './records';

export interface DeviceStore {
  /** The devices sorted by device name, else address; a new list only when devices come, go or are renamed. */
  devices: DeviceEntry[];
  deviceCount: number;
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  channelNames: ChannelNames;
  /** What the controls show while gestures and echoes are under way. */
  controls: LocalControls;
  store: PageStore;
  handleEvent(message: ServerMessage): void;
}

/** `meterFrames` are the frames the meters draw on, `frames` by default. */
export function useDeviceStore(frames: FrameClock = displayFrames, meterFrames: FrameClock = frames): DeviceStore {
  const { store, controls } = useMemo(() => {
    const local = createLocalControls();
    return { controls: local, store: createPageStore({ controls: local, log: clientLog }, frames, meterFrames) };
  }, [frames, meterFrames]);
  const [listed, redraw] = useReducer((n: number) => n + 1, 0);
  useLayoutEffect(() => store.watchList(() => redraw(undefined)), [store]);
  const state = store.current();
  // Sorted again only when the list itself changed, not for every monitoring message.
  const devices = useMemo(() => sortedDevices(state.devices), [listed, store]);
  const handleEvent = useCallback((message: ServerMessage) => store.apply(message), [store]);
  return {
    devices,
    deviceCount: devices.length,
    interfaces: state.interfaces,
    activeInterface: state.activeInterface,
    channelNames: state.channelNames,
    controls,
    store,
    handleEvent,
  };
}
