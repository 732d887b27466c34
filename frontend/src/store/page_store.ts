// The page's store: the client state after every message, applied in arrival order, and what the
// screens watch of it. A watch names one device, or the list: which devices there are and their
// names, the interfaces and the channel names. It runs once at the next display frame after
// messages changed what it watches, whatever their number, and a message that changes nothing
// watched asks for no frame at all; so the page's drawing follows what is on screen, not the
// message rate. Observers see every state applied, for what must not miss a message between two
// frames (the clip latch); a device's followers see each of its records as it comes, with the time
// it came, for what moves with every message however seldom it is drawn (the meters). Main thread
// only.
import { hasOwn } from '../ground/own_keys';
import type { FrameClock } from '../ui/frames';
import { applyServerMessage } from './apply_server_message';
import { initialClientState, type ClientState } from './client_state';
import { messageEffects, type StoreEnv } from './message_effects';
import type { DeviceRecord, ServerMessage } from './records';

/** Runs at a display frame, with the frame's time. */
export type Watch = (time: number) => void;

/**
 * Sees a state right after a message changed its devices: `address` names the one device the
 * message changed (its record, or its absence), null when any of them may have changed.
 */
export type StoreObserver = (state: ClientState, address: string | null) => void;

/** Sees a device's record (undefined once it is gone) right after a message changed it, at `time` on the frames' clock. */
export type DeviceFollower = (device: DeviceRecord | undefined, time: number) => void;

export interface PageStore {
  /** The display frames the page draws on. */
  readonly frames: FrameClock;
  /** The frames the meters draw on: display frames, perhaps fewer. */
  readonly meterFrames: FrameClock;
  /** The state after the last message. */
  current(): ClientState;
  apply(message: ServerMessage): void;
  observe(observer: StoreObserver): void;
  watchDevice(address: string, watch: Watch): () => void;
  followDevice(address: string, follower: DeviceFollower): () => void;
  watchList(watch: Watch): () => void;
  /** The device's watches run at the next frame, as after a message for it: something read beside its record changed. */
  touch(address: string): void;
}

/** The one device a message changes, or null for a message that may change any (a device list) or none. */
function namedAddress(message: ServerMessage): string | null {
  switch (message.type) {
    case 'DeviceOnline':
    case 'DeviceOffline':
    case 'ChannelUpdate':
    case 'FsUpdate':
    case 'LedUpdate':
    case 'PotLockUpdate':
    case 'MrefUpdate':
      return message.payload.address;
    default:
      return null;
  }
}

/** Whether the device came, went or took another name: the list of devices is another one. */
function listedDifferently(before: ClientState, after: ClientState, address: string): boolean {
  const was = hasOwn(before.devices, address);
  if (was !== hasOwn(after.devices, address)) return true;
  return was && before.devices[address].device_name !== after.devices[address].device_name;
}

export function createPageStore(env: StoreEnv, frames: FrameClock, meterFrames: FrameClock = frames): PageStore {
  let state = initialClientState;
  const observers: StoreObserver[] = [];
  const followers = new Map<string, Set<DeviceFollower>>();
  const deviceWatches = new Map<string, Set<Watch>>();
  const listWatches = new Set<Watch>();
  /** Watched devices changed since the last frame. */
  const changed = new Set<string>();
  let everyDevice = false;
  let list = false;
  let frame: number | null = null;

  const flush = (time: number) => {
    frame = null;
    if (list) {
      list = false;
      for (const watch of listWatches) watch(time);
    }
    const addresses = everyDevice ? [...deviceWatches.keys()] : changed;
    everyDevice = false;
    for (const address of addresses) for (const watch of deviceWatches.get(address) ?? []) watch(time);
    changed.clear();
  };
  const schedule = () => {
    if (frame === null) frame = frames.request(flush);
  };
  const deviceChanged = (address: string) => {
    if (!deviceWatches.has(address)) return;
    changed.add(address);
    schedule();
  };
  const listChanged = () => {
    if (listWatches.size === 0) return;
    list = true;
    schedule();
  };

  const follow = (address: string) => {
    const following = followers.get(address);
    if (!following) return;
    const device = hasOwn(state.devices, address) ? state.devices[address] : undefined;
    const time = frames.now();
    for (const follower of following) follower(device, time);
  };

  return {
    frames,
    meterFrames,
    current: () => state,
    apply(message) {
      const before = state;
      const after = applyServerMessage(before, message);
      messageEffects(before, after, message, env);
      if (after === before) return;
      state = after;
      if (after.devices !== before.devices) {
        const address = namedAddress(message);
        for (const observer of observers) observer(after, address);
        if (address === null) {
          for (const followed of followers.keys()) follow(followed);
          if (deviceWatches.size > 0) {
            everyDevice = true;
            schedule();
          }
          listChanged();
        } else {
          follow(address);
          deviceChanged(address);
          if (listedDifferently(before, after, address)) listChanged();
        }
      }
      if (after.interfaces !== before.interfaces || after.activeInterface !== before.activeInterface || after.channelNames !== before.channelNames) {
        listChanged();
      }
    },
    observe(observer) {
      observers.push(observer);
    },
    watchDevice(address, run) {
      let watches = deviceWatches.get(address);
      if (!watches) deviceWatches.set(address, (watches = new Set()));
      watches.add(run);
      return () => {
        watches.delete(run);
        if (watches.size === 0 && deviceWatches.get(address) === watches) deviceWatches.delete(address);
      };
    },
    followDevice(address, follower) {
      let following = followers.get(address);
      if (!following) followers.set(address, (following = new Set()));
      following.add(follower);
      return () => {
        following.delete(follower);
        if (following.size === 0 && followers.get(address) === following) followers.delete(address);
      };
    },
    watchList(run) {
      listWatches.add(run);
      return () => listWatches.delete(run);
    },
    touch: deviceChanged,
  };
}
