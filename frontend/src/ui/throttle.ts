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

export class Throttle<A> {
  private lastSent = Number.NEGATIVE_INFINITY;
  private pending: { value: A } | null = null;
  private timer: unknown = null;

  constructor(
    private readonly send: (value: A) => void,
    private readonly intervalMs: number,
    private readonly clock: TimerClock,
  ) {}

  call(value: A): void {
    const now = this.clock.now();
    if (now - this.lastSent >= this.intervalMs) {
      this.cancel();
      this.lastSent = now;
      this.send(value);
      return;
    }
    this.pending = { value };
    if (this.timer === null) this.wait(now);
  }

  /** Drops a pending trailing send. */
  cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  /** Browsers cut a timeout to whole milliseconds, so the wait is rounded up and checked again. */
  private wait(now: number): void {
    this.timer = this.clock.setTimeout(() => this.flush(), Math.ceil(this.lastSent + this.intervalMs - now));
  }

  private flush(): void {
    this.timer = null;
    const now = this.clock.now();
    if (now - this.lastSent < this.intervalMs) {
      this.wait(now);
      return;
    }
    const pending = this.pending;
    this.pending = null;
    if (!pending) return;
    this.lastSent = now;
    this.send(pending.value);
  }
}

/** A throttled call of `send`; the pending send is dropped when the component goes. */
export function useThrottle<A>(send: (value: A) => void, intervalMs = THROTTLE_MS, clock: TimerClock = pageClock): (value: A) => void {
  const latest = useRef(send);
  latest.current = send;
  const throttle = useMemo(() => new Throttle<A>((value) => latest.current(value), intervalMs, clock), [intervalMs, clock]);
  useEffect(() => () => throttle.cancel(), [throttle]);
  return useMemo(() => (value: A) => throttle.call(value), [throttle]);
}
