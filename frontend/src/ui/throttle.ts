// A 50 ms throttle with a trailing send: a call 50 ms or more after the last send goes at once
// (and drops a pending one); a call inside the window waits, the newest replacing older ones, and
// goes when the window ends. The send function is read when it runs, so it can build its command
// from the control's state of that moment. Main thread only.
import { useEffect, useMemo, useRef } from 'preact/hooks';

export const THROTTLE_MS = 50;

export interface TimerClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const pageClock: TimerClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

export interface Throttle<A> {
  call(value: A): void;
  /** Drops a pending trailing send. */
  cancel(): void;
}

export function createThrottle<A>(send: (value: A) => void, intervalMs: number, clock: TimerClock): Throttle<A> {
  let lastSent = Number.NEGATIVE_INFINITY;
  let pending: { value: A } | null = null;
  let timer: unknown = null;

  /**
   * The window starts when the send has left, not when it began: a send slowed down on its way
   * (a busy page) must not bring the next one closer than the interval.
   */
  const sendNow = (value: A) => {
    send(value);
    lastSent = clock.now();
  };
  /** Browsers cut a timeout to whole milliseconds, so the wait is rounded up and checked again. */
  const wait = (now: number) => {
    timer = clock.setTimeout(flush, Math.ceil(lastSent + intervalMs - now));
  };
  const flush = () => {
    timer = null;
    const now = clock.now();
    if (now - lastSent < intervalMs) return wait(now);
    const held = pending;
    pending = null;
    if (held) sendNow(held.value);
  };
  const cancel = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
    pending = null;
  };
  return {
    call(value) {
      const now = clock.now();
      if (now - lastSent >= intervalMs) {
        cancel();
        sendNow(value);
        return;
      }
      pending = { value };
      if (timer === null) wait(now);
    },
    cancel,
  };
}

/** A throttled call of `send`; the pending send is dropped when the component goes. */
export function useThrottle<A>(send: (value: A) => void, intervalMs = THROTTLE_MS, clock: TimerClock = pageClock): (value: A) => void {
  const latest = useRef(send);
  latest.current = send;
  const throttle = useMemo(() => createThrottle<A>((value) => latest.current(value), intervalMs, clock), [intervalMs, clock]);
  useEffect(() => () => throttle.cancel(), [throttle]);
  return useMemo(() => (value: A) => throttle.call(value), [throttle]);
}
