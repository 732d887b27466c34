// The meters of one rack: each channel's bar and hold marker in motion, and the canvas of each
// channel's track with what it last painted. The motion follows every record of the device as it
// comes (follow): at each message a meter moves to that moment towards the level it had, then takes
// the new one, so the bar and the hold marker go exactly where the ballistics take them, however
// seldom they are drawn; a frame moves them to the frame's time and paints each canvas where its
// look changed by a pixel. Each meter's canvas is its own, so the engine repaints what moved of
// each meter, not a box around all of them. Main thread only.
import type { ChannelState } from '../store/records';
import { HOLD_VISIBLE_ABOVE, startMotion, stepMotion, type MeterMotion } from './ballistics';
import { insideHeight, paintMeter, pixelsAt, repaintMeter, type MeterContext, type MeterLook, type MeterPaint, type MeterPalette } from './meter_painter';
import { scalePosition, type MeterSettings } from './meter_settings';

/** The canvas of a track: its size in canvas pixels, and its 2D context. */
export interface TrackCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): MeterContext | null;
}

/** What the rack's meters are drawn with, besides their levels. */
export interface RackShown {
  /** The device is not online, or the program is out of reach. */
  stalled: boolean;
  settings: MeterSettings;
  palette: MeterPalette;
  /** Canvas pixels per CSS pixel: the rack's scale times the screen's pixel density. */
  pixelRatio: number;
}

interface Meter {
  motion: MeterMotion;
  /** The time the motion has been moved to. */
  at: number;
  /** The level the bar moves towards, in dBFS; minus infinity without a reading. */
  level: number;
  powered: boolean;
  track: { canvas: TrackCanvas; context: MeterContext | null; cssWidth: number; cssHeight: number } | null;
  /** What the canvas shows, and what it was painted with; null when it must be painted whole. */
  painted: { look: MeterLook; paint: MeterPaint } | null;
}

/** Within 0 to 100; not a number (a level that is not one) counts 0. */
const clampPercent = (value: number) => Math.min(100, Math.max(0, value)) || 0;

const sameLook = (a: MeterLook, b: MeterLook) => a.bar === b.bar && a.hold === b.hold && a.stalled === b.stalled;

const samePaint = (a: MeterPaint, b: MeterPaint) =>
  a.context === b.context &&
  a.box.width === b.box.width &&
  a.box.height === b.box.height &&
  a.palette === b.palette &&
  a.pixelRatio === b.pixelRatio &&
  a.settings.range === b.settings.range &&
  a.settings.yellowDb === b.settings.yellowDb &&
  a.settings.redDb === b.settings.redDb;

export class RackMeters {
  private readonly meters: Meter[] = [];
  private resting = true;

  constructor(private shown: RackShown) {}

  /** What the meters are drawn with changed. */
  show(shown: RackShown): void {
    this.shown = shown;
  }

  /** Channel `index`'s track canvas and its size in CSS pixels, or null once it is gone. */
  place(index: number, canvas: TrackCanvas | null, cssWidth = 0, cssHeight = 0, time = 0): void {
    const meter = this.meter(index, time);
    meter.track = canvas && { canvas, context: canvas.getContext('2d'), cssWidth, cssHeight };
    meter.painted = null;
  }

  /**
   * The device's channels of a new record, come at `time`. True when the meters must move: a level
   * or a channel's power changed, or they were still moving.
   */
  follow(channels: readonly ChannelState[], time: number): boolean {
    let changed = !this.resting;
    channels.forEach((channel, index) => {
      const meter = this.meter(index, time);
      this.advance(meter, time);
      const level = channel.meter_peak ?? -Infinity;
      if (level !== meter.level || channel.power !== meter.powered) changed = true;
      meter.level = level;
      meter.powered = channel.power;
    });
    return changed;
  }

  /** Moves every meter to `time` and paints what changed; false once every meter rests. */
  frame(time: number): boolean {
    let moving = false;
    for (const meter of this.meters) {
      if (!meter) continue;
      this.advance(meter, time);
      if (this.paint(meter)) moving = true;
    }
    this.resting = !moving;
    return moving;
  }

  private meter(index: number, time: number): Meter {
    return (this.meters[index] ??= { motion: startMotion(), at: time, level: -Infinity, powered: false, track: null, painted: null });
  }

  private advance(meter: Meter, time: number): void {
    const target = clampPercent(scalePosition(meter.level, this.shown.settings.range));
    stepMotion(meter.motion, target, Math.max(0, time - meter.at), time);
    meter.at = Math.max(meter.at, time);
  }

  /** Paints the meter's look where it changed; true while it still moves. */
  private paint(meter: Meter): boolean {
    const { motion, track } = meter;
    if (!track) return false;
    const { stalled, settings, palette, pixelRatio } = this.shown;
    const width = Math.round(track.cssWidth * pixelRatio);
    const height = Math.round(track.cssHeight * pixelRatio);
    if (track.canvas.width !== width || track.canvas.height !== height) {
      // Sized to the pixels it covers on screen; a new size clears the canvas.
      track.canvas.width = width;
      track.canvas.height = height;
      meter.painted = null;
    }
    const box = { width, height };
    const inside = insideHeight(box, pixelRatio);
    const look: MeterLook = {
      bar: pixelsAt(motion.bar, inside),
      hold: motion.hold > HOLD_VISIBLE_ABOVE ? pixelsAt(motion.hold, inside) : null,
      stalled: stalled || !meter.powered,
    };
    const target = pixelsAt(clampPercent(scalePosition(meter.level, settings.range)), inside);
    if (track.context && inside > 0) {
      const paint: MeterPaint = { context: track.context, box, settings, palette, pixelRatio };
      const before = meter.painted;
      if (!before || !samePaint(before.paint, paint)) paintMeter(paint, look);
      else if (!sameLook(before.look, look)) repaintMeter(paint, before.look, look);
      meter.painted = { look, paint };
    }
    return look.bar !== target || (look.hold !== null && look.hold !== look.bar);
  }
}
