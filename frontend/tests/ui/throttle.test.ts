import { describe, expect, it } from 'vitest';
import { createThrottle, type TimerClock } from '../../src/ui/throttle';
import { VirtualTimers } from '../support/fake_socket';

function clockOf(timers: VirtualTimers): TimerClock {
  return { now: () => timers.now, setTimeout: (run, ms) => timers.setTimeout(run, ms), clearTimeout: (h) => timers.clearTimeout(h) };
}

function throttled() {
  const timers = new VirtualTimers();
  const sent: { at: number; value: number }[] = [];
  const throttle = createThrottle<number>((value) => sent.push({ at: timers.now, value }), 50, clockOf(timers));
  return { timers, sent, throttle };
}

describe('Throttle', () => {
  it('sends the first call at once and one 10 ms later 40 ms after that', () => {
    const { timers, sent, throttle } = throttled();
    throttle.call(1);
    timers.advance(10);
    throttle.call(2);
    timers.advance(100);
    expect(sent).toEqual([
      { at: 0, value: 1 },
      { at: 50, value: 2 },
    ]);
  });

  it('keeps only the newest held-back call and always sends the final value', () => {
    const { timers, sent, throttle } = throttled();
    for (let v = 0; v < 20; v++) {
      throttle.call(v);
      timers.advance(7);
    }
    timers.advance(100);
    expect(sent.map((s) => s.value)).toEqual([0, 7, 14, 19]);
    const gaps = sent.slice(1).map((s, i) => s.at - sent[i].at);
    expect(gaps.every((gap) => gap >= 50)).toBe(true);
  });

  it('counts the window from the moment a slow send has left', () => {
    const timers = new VirtualTimers();
    const sent: number[] = [];
    // The first send takes 3 ms of the page's time before its frame leaves; the others none.
    const throttle = createThrottle<number>(
      (value) => {
        if (value === 0) timers.now += 3;
        sent.push(timers.now);
      },
      50,
      clockOf(timers),
    );
    for (let v = 0; v < 20; v++) {
      throttle.call(v);
      timers.advance(7);
    }
    timers.advance(100);
    const gaps = sent.slice(1).map((at, i) => at - sent[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(50);
  });

  it('sends a call 50 ms after the last send at once', () => {
    const { timers, sent, throttle } = throttled();
    throttle.call(1);
    timers.advance(50);
    throttle.call(2);
    expect(sent).toEqual([
      { at: 0, value: 1 },
      { at: 50, value: 2 },
    ]);
    expect(timers.count).toBe(0);
  });

  it('drops a pending send when cancelled', () => {
    const { timers, sent, throttle } = throttled();
    throttle.call(1);
    throttle.call(2);
    throttle.cancel();
    timers.advance(100);
    expect(sent.map((s) => s.value)).toEqual([1]);
  });
});

describe('Throttle on browser timers', () => {
  it('never sends twice within 50 ms although timeouts are cut to whole milliseconds', () => {
    const timers = new VirtualTimers();
    const early: TimerClock = {
      now: () => timers.now,
      setTimeout: (run, ms) => timers.setTimeout(run, Math.floor(ms)),
      clearTimeout: (h) => timers.clearTimeout(h),
    };
    const sent: number[] = [];
    const throttle = createThrottle<number>(() => sent.push(timers.now), 50, early);
    timers.advance(0.3);
    throttle.call(1);
    timers.advance(9.7);
    throttle.call(2);
    timers.advance(100);
    expect(sent).toHaveLength(2);
    expect(sent[1] - sent[0]).toBeGreaterThanOrEqual(50);
  });
});
