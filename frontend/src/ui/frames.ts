// The page's display frames. Everything that moves with the screen (the store's drawing, the
// meters, the faders' glides) runs from one scheduled callback per frame instead of each asking
// for a frame of its own, and nothing is scheduled while nothing moves. Main thread only.

export interface FrameClock {
  /** Runs `run` at the next display frame, with the frame's time. */
  request(run: (time: number) => void): number;
  cancel(handle: number): void;
}

/** A clock that runs a frame's callbacks from one callback given to `schedule`. */
export function sharedFrames(schedule: (run: (time: number) => void) => void): FrameClock {
  const queued = new Map<number, (time: number) => void>();
  let next = 1;
  let scheduled = false;
  const runAll = (time: number) => {
    scheduled = false;
    const runs = [...queued.values()];
    queued.clear();
    for (const run of runs) {
      try {
        run(time);
      } catch (error) {
        console.error('display frame callback failed', error);
      }
    }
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
  };
}

export const displayFrames: FrameClock = sharedFrames((run) => requestAnimationFrame(run));
