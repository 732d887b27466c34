// How a level meter's bar and peak-hold marker move per display frame: the bar eases towards the
// level with a 100 ms time constant (300 ms attack and release); the hold marker jumps up with the
// bar, stays 1.5 s, then sinks towards the bar. Positions are percent of the track height.

export interface MeterMotion {
  bar: number;
  hold: number;
  /** Frame time (ms) at which the hold marker was last pushed up. */
  holdAt: number;
}

const BAR_TIME_CONSTANT_MS = 100;
const HOLD_TIME_MS = 1500;
const HOLD_RELEASE_TIME_CONSTANT_MS = 800 / 3;
/**
 * Nearer than this (percent of the track, a thousandth of a pixel on a 100 px track) the bar is at
 * its level and the hold marker on the bar. An approach that only ever comes nearer stops a hair
 * short: on a level that lies on the edge between two pixels the meter would never come to rest,
 * and would ask for frames for ever.
 */
const SETTLED = 1e-3;
/** The hold marker shows only above this height. */
export const HOLD_VISIBLE_ABOVE = 2;

export function startMotion(): MeterMotion {
  return { bar: 0, hold: 0, holdAt: 0 };
}

/** Advances the motion in place towards `target` over `dtMs`; `now` is this frame's time. */
export function stepMotion(motion: MeterMotion, target: number, dtMs: number, now: number): void {
  motion.bar += (target - motion.bar) * (1 - Math.exp(-dtMs / BAR_TIME_CONSTANT_MS));
  if (Math.abs(target - motion.bar) < SETTLED) motion.bar = target;
  if (motion.bar > motion.hold) {
    motion.hold = motion.bar;
    motion.holdAt = now;
  } else if (now - motion.holdAt > HOLD_TIME_MS) {
    motion.hold += (motion.bar - motion.hold) * (1 - Math.exp(-dtMs / HOLD_RELEASE_TIME_CONSTANT_MS));
    if (motion.hold - motion.bar < SETTLED) motion.hold = motion.bar;
  }
}
