import { describe, expect, it } from 'vitest';
import { startMotion, stepMotion, type MeterMotion } from '../../src/meter/ballistics';

/** Runs frames of `frameMs` on a fake clock for `durationMs`, returning the clock's end time. */
function run(motion: MeterMotion, target: number, durationMs: number, start: number, frameMs = 16): number {
  let now = start;
  while (now - start < durationMs) {
    const dt = Math.min(frameMs, durationMs - (now - start));
    now += dt;
    stepMotion(motion, target, dt, now);
  }
  return now;
}

describe('meter ballistics', () => {
  it('attacks with a 100 ms time constant, whatever the frame rate', () => {
    for (const frameMs of [4, 16, 33]) {
      const motion = startMotion();
      run(motion, 100, 100, 0, frameMs);
      expect(motion.bar).toBeCloseTo(100 * (1 - Math.exp(-1)), 6);
      run(motion, 100, 200, 100, frameMs);
      expect(motion.bar).toBeCloseTo(100 * (1 - Math.exp(-3)), 6);
    }
  });

  it('releases towards an empty bar when the level goes to minus infinity', () => {
    const motion = startMotion();
    let now = run(motion, 80, 1000, 0);
    now = run(motion, 0, 300, now);
    expect(motion.bar).toBeCloseTo(80 * (1 - Math.exp(-10)) * Math.exp(-3), 3);
    run(motion, 0, 2000, now);
    expect(motion.bar).toBeLessThan(0.01);
  });

  it('holds the peak for 1.5 s, then lets it sink towards the bar', () => {
    const motion = startMotion();
    let now = run(motion, 90, 1000, 0);
    const peak = motion.hold;
    const peakAt = motion.holdAt;
    expect(peak).toBeCloseTo(motion.bar, 6);
    now = run(motion, 0, 1400, now);
    expect(motion.hold).toBe(peak);
    expect(now - peakAt).toBeLessThanOrEqual(1500);
    now = run(motion, 0, 200, now);
    expect(motion.hold).toBeLessThan(peak);
    run(motion, 0, 3000, now);
    expect(motion.hold).toBeLessThan(1);
  });

  it('a frame of zero length moves nothing', () => {
    const motion = startMotion();
    stepMotion(motion, 100, 0, 5);
    expect(motion).toEqual({ bar: 0, hold: 0, holdAt: 0 });
  });
});
