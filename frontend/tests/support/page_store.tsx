// A page store for component tests: it holds the given devices, and its display frames run when
// the test says so (or, on fake timers, as the page's would).
import type { ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import { createLocalControls, type LocalControls } from '../../src/store/local_controls';
import { createPageStore, type PageStore } from '../../src/store/page_store';
import type { DeviceRecord, ServerMessage } from '../../src/store/records';
import { LocalControlsContext } from '../../src/store/use_control_value';
import { PageStoreContext } from '../../src/store/use_page_store';
import { sharedFrames, type FrameClock } from '../../src/ui/frames';
import { recordingLog } from './recording_log';

/** Display frames that run when `frame` is called. */
export class ManualFrames implements FrameClock {
  queued = new Map<number, (time: number) => void>();
  private next = 1;
  private time = 0;
  request(run: (time: number) => void): number {
    this.queued.set(this.next, run);
    return this.next++;
  }
  cancel(handle: number): void {
    this.queued.delete(handle);
  }
  now(): number {
    return this.time;
  }
  /** Runs the frame's callbacks and draws what they redraw; a frame is 16 ms after the one before. */
  frame(): void {
    this.time += 16;
    const runs = [...this.queued.values()];
    this.queued.clear();
    act(() => runs.forEach((run) => run(this.time)));
  }
}

export interface TestStore {
  store: PageStore;
  controls: LocalControls;
  /** Applies a message, as the connection does. */
  apply(message: ServerMessage): void;
  /** The device sends a new record: a DeviceOnline, drawn at the next frame. */
  show(record: DeviceRecord): void;
  /** `node` under the store and its local controls, as the application root hands them down. */
  wrap(node: ComponentChild): ComponentChild;
}

/**
 * A store holding `devices`. Its frames are `frames`, or by default the page's requestAnimationFrame,
 * which fake timers run; `show` then draws at once.
 */
export function testStore(devices: DeviceRecord[], frames: FrameClock = sharedFrames((run) => requestAnimationFrame(run))): TestStore {
  const controls = createLocalControls(() => performance.now());
  const store = createPageStore({ controls, log: recordingLog('warn').log }, frames);
  store.apply({ type: 'DeviceList', payload: devices });
  const apply = (message: ServerMessage) => act(() => store.apply(message));
  const drawNow = () => (frames instanceof ManualFrames ? frames.frame() : act(() => void vi.advanceTimersToNextFrame()));
  return {
    store,
    controls,
    apply,
    show(record) {
      apply({ type: 'DeviceOnline', payload: record });
      drawNow();
    },
    wrap: (node) => (
      <PageStoreContext.Provider value={store}>
        <LocalControlsContext.Provider value={controls}>{node}</LocalControlsContext.Provider>
      </PageStoreContext.Provider>
    ),
  };
}
