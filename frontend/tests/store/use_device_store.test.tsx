// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { useClipLatch } from '../../src/meter/use_clip_latch';
import type { ClientState } from '../../src/store/client_state';
import type { DeviceRecord } from '../../src/store/records';
import { useDeviceStore, type FrameScheduler } from '../../src/store/use_device_store';
import { channel, device } from '../support/records';
import { renderHook } from '../support/render_hook';

class ManualFrames implements FrameScheduler {
  queued = new Map<number, () => void>();
  private next = 1;
  request(run: () => void): number {
    this.queued.set(this.next, run);
    return this.next++;
  }
  cancel(handle: number): void {
    this.queued.delete(handle);
  }
  frame(): void {
    const runs = [...this.queued.values()];
    this.queued.clear();
    act(() => runs.forEach((run) => run()));
  }
}

const online = (record: DeviceRecord) => ({ type: 'DeviceOnline', payload: record });

describe('useDeviceStore', () => {
  it('applies every message at once and draws the latest state once per frame', () => {
    const frames = new ManualFrames();
    const seen: ClientState[] = [];
    let renders = 0;
    const store = renderHook(() => {
      renders += 1;
      return useDeviceStore((state) => seen.push(state), frames);
    });
    const before = renders;
    act(() => {
      for (const pdb of [100, 200, 300]) {
        store.current().handleEvent(online(device('10.0.0.2', 'mk8-a', { channels: [channel(0, { pdb })] })));
      }
    });
    expect(seen.map((s) => s.devices['10.0.0.2'].channels[0].pdb)).toEqual([100, 200, 300]);
    expect(renders).toBe(before);
    expect(frames.queued.size).toBe(1);
    frames.frame();
    expect(renders).toBe(before + 1);
    expect(store.current().devices[0].channels[0].pdb).toBe(300);
    store.unmount();
  });

  it('lets the clip latch catch an overload that lasted one message between two frames', () => {
    const frames = new ManualFrames();
    // Wired as the application root wires them: the latch observes every applied state.
    const observer = { observe: (_: readonly DeviceRecord[]) => undefined as void };
    const hook = renderHook(() => {
      const store = useDeviceStore((state) => observer.observe(Object.values(state.devices)), frames);
      const latch = useClipLatch(store.devices);
      observer.observe = latch.observe;
      return { latch, store };
    });
    const overload = (on: boolean) => online(device('10.0.0.2', 'mk8-a', { channels: [channel(0, { overload: on, meter_hold: null })] }));
    act(() => {
      hook.current().store.handleEvent(overload(false));
      hook.current().store.handleEvent(overload(true));
      hook.current().store.handleEvent(overload(false));
    });
    frames.frame();
    expect(hook.current().store.devices[0].channels[0].overload).toBe(false);
    expect(hook.current().latch.isClipped('10.0.0.2', 0)).toBe(true);
    hook.unmount();
  });
});
