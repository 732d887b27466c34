// Paced frames keep a grid of the interval on a 60 Hz display and ask for no display frame between
// its points; a hidden page runs no frame until it is shown.
import { describe, expect, it } from 'vitest';
import { pacedFrames, sharedFrames, whileShown, type PageVisibility } from '../../src/ui/frames';

/** A 60 Hz display with timers, run by `until`. */
function display() {
  let now = 0;
  let vsync = 0;
  const frames: ((time: number) => void)[] = [];
  const timers: { at: number; run: () => void }[] = [];
  const asked: number[] = [];
  const clock = sharedFrames((run) => {
    asked.push(now);
    frames.push(run);
  }, () => now);
  const until = (end: number) => {
    while (now < end) {
      vsync += 1000 / 60;
      for (const timer of timers.filter((t) => t.at <= vsync).sort((a, b) => a.at - b.at)) {
        timers.splice(timers.indexOf(timer), 1);
        now = timer.at;
        timer.run();
      }
      now = vsync;
      for (const run of frames.splice(0)) run(now);
    }
  };
  const setTimeout = (run: () => void, ms: number) => timers.push({ at: now + ms, run });
  return { clock, until, setTimeout, asked };
}

describe('paced frames', () => {
  it.each([
    [40, 25],
    [50, 20],
    [1000 / 60, 60],
  ])('every %f ms run about %i times a second, asking for no display frame in between', (interval, perSecond) => {
    const { clock, until, setTimeout, asked } = display();
    const paced = pacedFrames(clock, interval, { setTimeout });
    const ran: number[] = [];
    const step = (time: number) => {
      ran.push(time);
      paced.request(step);
    };
    paced.request(step);
    until(2000);
    const inSecond = ran.filter((t) => t >= 1000 && t < 2000).length;
    expect(Math.abs(inSecond - perSecond)).toBeLessThanOrEqual(1);
    expect(asked.filter((t) => t >= 1000 && t < 2000).length).toBeLessThanOrEqual(perSecond + 1);
  });

  it('run the first frame after a rest at the next display frame', () => {
    const { clock, until, setTimeout } = display();
    const paced = pacedFrames(clock, 40, { setTimeout });
    const ran: number[] = [];
    paced.request((t) => ran.push(t));
    until(500);
    paced.request((t) => ran.push(t));
    until(520);
    expect(ran).toHaveLength(2);
    expect(ran[1]).toBeLessThan(500 + 17);
  });
});

describe('frames while shown', () => {
  it('run nothing while the page is hidden, and what was asked for once it is shown', () => {
    const listeners: (() => void)[] = [];
    const page = { hidden: true, addEventListener: (_: string, listener: () => void) => listeners.push(listener) } as PageVisibility & { hidden: boolean };
    const scheduled: ((time: number) => void)[] = [];
    const clock = sharedFrames(whileShown((run) => scheduled.push(run), page), () => 0);
    const ran: number[] = [];
    clock.request((t) => ran.push(t));
    clock.request((t) => ran.push(t));
    expect(scheduled).toHaveLength(0);
    page.hidden = false;
    listeners.forEach((listener) => listener());
    expect(scheduled).toHaveLength(1);
    scheduled[0](16);
    expect(ran).toEqual([16, 16]);
  });
});
