// @vitest-environment happy-dom
// The page's drawing follows what is on screen, not the message rate: every message is applied at
// once and seen by the observers, while a watch runs once at the next frame after what it watches
// changed, and a message that changes nothing watched asks for no frame at all.
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { storeClipLatch } from '../../src/meter/use_clip_latch';
import type { ClientState } from '../../src/store/client_state';
import type { DeviceRecord, ServerMessage } from '../../src/store/records';
import { useDeviceStore } from '../../src/store/use_device_store';
import { ManualFrames, testStore } from '../support/page_store';
import { channel, device, networkInterface } from '../support/records';
import { renderHook } from '../support/render_hook';

const A = '10.0.0.2';
const B = '10.0.0.3';
const online = (record: DeviceRecord): ServerMessage => ({ type: 'DeviceOnline', payload: record });

function watched() {
  const frames = new ManualFrames();
  const { store } = testStore([device(A, 'mk8-a'), device(B, 'mk8-b')], frames);
  const runs = { [A]: 0, [B]: 0, list: 0 };
  store.watchDevice(A, () => (runs[A] += 1));
  store.watchList(() => (runs.list += 1));
  return { store, frames, runs };
}

describe('the page store', () => {
  it('applies every message at once and runs a device\'s watch once at the next frame', () => {
    const { store, frames, runs } = watched();
    const seen: ClientState[] = [];
    store.observe((state) => seen.push(state));
    for (const pdb of [100, 200, 300]) store.apply(online(device(A, 'mk8-a', { channels: [channel(0, { pdb })] })));
    expect(seen.map((s) => s.devices[A].channels[0].pdb)).toEqual([100, 200, 300]);
    expect(store.current().devices[A].channels[0].pdb).toBe(300);
    expect(frames.queued.size).toBe(1);
    frames.frame();
    expect(runs).toEqual({ [A]: 1, [B]: 0, list: 0 });
    frames.frame();
    expect(runs[A]).toBe(1);
  });

  it('asks for no frame for a device nothing watches, nor for a message that changes nothing', () => {
    const { store, frames } = watched();
    store.apply(online(device(B, 'mk8-b')));
    store.apply({ type: 'ChannelUpdate', payload: { address: '10.9.9.9', channel: 0, state: channel(0) } });
    expect(frames.queued.size).toBe(0);
  });

  it.each([
    { change: 'a device coming', message: online(device('10.0.0.4', 'mk8-c')), device: 0, list: 1 },
    { change: 'a device going', message: { type: 'DeviceOffline', payload: { address: A } }, device: 1, list: 1 },
    { change: 'a device renamed', message: online(device(A, 'studio')), device: 1, list: 1 },
    { change: 'a new device list', message: { type: 'DeviceList', payload: [device(A, 'mk8-a')] }, device: 1, list: 1 },
    { change: 'new interfaces', message: { type: 'InterfaceList', payload: [networkInterface('eth0', '10.0.0.1')] }, device: 0, list: 1 },
    { change: 'a channel name', message: { type: 'ChannelNameUpdate', payload: { device_name: 'mk8-a', channel: 0, name: 'Kick' } }, device: 0, list: 1 },
    { change: 'new levels', message: online(device(A, 'mk8-a', { channels: [channel(0, { meter_peak: -3 })] })), device: 1, list: 0 },
  ] as { change: string; message: ServerMessage; device: number; list: number }[])('$change runs the device watch $device time(s) and the list watch $list', ({ message, device: deviceRuns, list }) => {
    const { store, frames, runs } = watched();
    store.apply(message);
    frames.frame();
    expect([runs[A], runs.list]).toEqual([deviceRuns, list]);
  });

  it('lets the clip latch catch an overload that lasted one message between two frames', () => {
    const { store, frames } = watched();
    const latch = storeClipLatch(store);
    const overload = (on: boolean) => online(device(A, 'mk8-a', { channels: [channel(0, { overload: on, meter_hold: null })] }));
    store.apply(overload(false));
    store.apply(overload(true));
    store.apply(overload(false));
    frames.frame();
    expect(latch.isClipped(A, 0)).toBe(true);
    expect(latch.hasClip(A)).toBe(true);
    latch.clearClip(A, 0);
    expect(latch.hasClip(A)).toBe(false);
    // Clearing redraws what shows the device, as a message for it would.
    expect(frames.queued.size).toBe(1);
  });
});

describe('useDeviceStore', () => {
  it('draws the root again when the list changes, not for every monitoring message', () => {
    const frames = new ManualFrames();
    let renders = 0;
    const root = renderHook(() => {
      renders += 1;
      return useDeviceStore(frames);
    });
    act(() => root.current().handleEvent({ type: 'DeviceList', payload: [device(B, 'mk8-b'), device(A, 'mk8-a'), device('10.0.0.5', null)] }));
    frames.frame();
    expect(root.current().devices).toEqual([
      { address: '10.0.0.5', device_name: null },
      { address: A, device_name: 'mk8-a' },
      { address: B, device_name: 'mk8-b' },
    ]);
    const before = renders;
    act(() => {
      for (const pdb of [100, 200]) root.current().handleEvent(online(device(A, 'mk8-a', { channels: [channel(0, { pdb })] })));
    });
    frames.frame();
    expect(renders).toBe(before);
    act(() => root.current().handleEvent(online(device(A, 'a-studio'))));
    frames.frame();
    expect(renders).toBe(before + 1);
    expect(root.current().devices.map((d) => d.device_name)).toEqual([null, 'a-studio', 'mk8-b']);
    root.unmount();
  });
});
