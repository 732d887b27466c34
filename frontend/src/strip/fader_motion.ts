// How the fader moves: it glides linearly over 50 ms to a new stored gain, frame by frame, and
// follows a held value without delay; a released value lingers 150 ms before the stored gain
// takes over. Main thread only.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { FrameClock } from '../meter/meter_canvas';
import { useRedrawAt } from '../ui/redraw';

export const GLIDE_MS = 50;
export const RELEASE_LINGER_MS = 150;

const displayFrames: FrameClock = {
  request: (run) => requestAnimationFrame(run),
  cancel: (handle) => cancelAnimationFrame(handle),
};

/** Position on a glide from `from` to `to` that began at `start`, at frame time `time`. */
export function glidePosition(from: number, to: number, start: number, time: number): number {
  const k = Math.min(1, Math.max(0, (time - start) / GLIDE_MS));
  return from + (to - from) * k;
}

/** The fader position: `held` when there is one, else a glide to `target`. */
export function useGlide(target: number, held: number | null, frames: FrameClock = displayFrames): number {
  const [position, setPosition] = useState(target);
  const current = useRef(position);
  current.current = held ?? position;
  useEffect(() => {
    if (held !== null) {
      setPosition(held);
      return;
    }
    const from = current.current;
    if (from === target) return;
    let start: number | null = null;
    let handle = 0;
    const step = (time: number) => {
      start ??= time;
      const next = glidePosition(from, target, start, time);
      setPosition(next);
      if (next !== target) handle = frames.request(step);
    };
    handle = frames.request(step);
    return () => frames.cancel(handle);
  }, [target, held, frames]);
  return held ?? position;
}

/** `value`, or for 150 ms after it turned to null, the last value it had. */
export function useLinger(
  value: number | null,
  lingerMs = RELEASE_LINGER_MS,
  now: () => number = () => performance.now(),
): number | null {
  const kept = useRef<{ last: number | null; releasedAt: number | null }>({ last: value, releasedAt: null });
  const state = kept.current;
  if (value !== null) {
    state.last = value;
    state.releasedAt = null;
  } else if (state.last !== null && state.releasedAt === null) {
    state.releasedAt = now();
  }
  const until = value === null && state.releasedAt !== null ? state.releasedAt + lingerMs : null;
  const lingering = until !== null && now() < until;
  if (value === null && !lingering) state.last = null;
  useRedrawAt(lingering ? until : null, now);
  return value ?? (lingering ? state.last : null);
}
