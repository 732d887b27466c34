// The page's display frames. Everything that moves with the screen (the store's drawing, the
// meters, the faders' glides) runs from one scheduled callback per frame instead of each asking
// for a frame of its own, and nothing is scheduled while nothing moves. A page that is hidden (a
// background tab, a minimized window) runs no frame at all: what was asked for waits until it is
// shown again, and then runs once with the state of that moment. Main thread only.

export interface FrameClock {
  /** Runs `run` at the next display frame, with the frame's time. */
  request(run: (time: number) => void): number;
  cancel(handle: number): void;
  /** The time now, on the frames' clock. */
  now(): number;
}

/** A clock that runs a frame's callbacks from one callback given to `schedule`. */
export function sharedFrames(schedule: (run: (time: number) => void) => void, now: () => number = () => performance.now()): FrameClock {
  const queued = new Map<number, (time: number) => void>();
  let next = 1;
  let scheduled = false;
  const runAll = (time: number) => {
    scheduled = false;
    runEach(queued, time);
  };
  return {
    request(run) {
      queued.set(next, run);
      if (!scheduled) {
        scheduled = true;
        schedule(runAll);
      }
      return next++;
    },
    cancel: (handle) => queued.delete(handle),
    now,
  };
}

/** Runs and forgets every queued callback; one that throws does not keep the others from running. */
function runEach(queued: Map<number, (time: number) => void>, time: number): void {
  const runs = [...queued.values()];
  queued.clear();
  for (const run of runs) {
    try {
      run(time);
    } catch (error) {
      console.error('display frame callback failed', error);
    }
  }
}

/** What a page tells of being shown. */
export interface PageVisibility {
  readonly hidden: boolean;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
}

/**
 * Schedules on `request` while the page is shown; a frame asked for while it is hidden is
 * scheduled when it is shown again. Engines slow their frames down for a hidden page but need not
 * stop them (a minimized window may go on drawing), so the page does not rely on it.
 */
export function whileShown(request: (run: (time: number) => void) => void, page: PageVisibility): (run: (time: number) => void) => void {
  let waiting: ((time: number) => void) | null = null;
  page.addEventListener('visibilitychange', () => {
    if (page.hidden || waiting === null) return;
    const run = waiting;
    waiting = null;
    request(run);
  });
  return (run) => {
    if (page.hidden) waiting = run;
    else request(run);
  };
}

/**
 * Frames of `frames` on a grid `intervalMs` apart: callbacks asked for sooner wait, and run together
 * in the first display frame at or after the next point of the grid, so that over a second the
 * frames average the interval even where it is not a whole number of display frames. After a rest
 * the first frame is the next display frame. `setTimeout` holds the wait until the point, so no
 * display frame is asked for in between.
 */
export function pacedFrames(frames: FrameClock, intervalMs: number, timers: { setTimeout(run: () => void, ms: number): unknown }): FrameClock {
  const queued = new Map<number, (time: number) => void>();
  let next = 1;
  let pending = false;
  /** The grid's next point. */
  let due = -Infinity;
  const runAll = (time: number) => {
    // A frame's time may come a little before the point it was asked for.
    if (time < due - FRAME_TIME_SLACK_MS) {
      frames.request(runAll);
      return;
    }
    pending = false;
    due = time - due < intervalMs ? due + intervalMs : time + intervalMs;
    runEach(queued, time);
  };
  const ask = () => {
    if (pending) return;
    pending = true;
    const wait = due - FRAME_TIME_SLACK_MS - frames.now();
    if (wait <= 0) frames.request(runAll);
    else timers.setTimeout(() => frames.request(runAll), wait);
  };
  return {
    request(run) {
      queued.set(next, run);
      ask();
      return next++;
    },
    cancel: (handle) => queued.delete(handle),
    now: () => frames.now(),
  };
}

const FRAME_TIME_SLACK_MS = 2;

export const displayFrames: FrameClock = sharedFrames(
  typeof document === 'undefined' ? (run) => requestAnimationFrame(run) : whileShown((run) => requestAnimationFrame(run), document),
);
