// The moving parts of a rack's level meters, the bars and the peak-hold markers, drawn on one
// canvas over the rack's meter tracks from the shared display-frame callback. Levels are read on
// every frame, so a new level redraws no component; a meter is painted again only when what it
// shows has changed by a pixel. Writing dozens of element styles per frame made the engine redo
// layers, style and paint over the whole page; one canvas per rack is one small repaint.
// Main thread only.
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ChannelState } from '../store/records';
import { HOLD_VISIBLE_ABOVE, startMotion, stepMotion, type MeterMotion } from './ballistics';
import { insideHeight, paintMeter, pixelsAt, readPalette, type MeterBox, type MeterContext, type MeterLook, type MeterPalette } from './meter_painter';
import { scalePosition, type MeterSettings } from './meter_settings';

export interface FrameClock {
  request(run: (time: number) => void): number;
  cancel(handle: number): void;
}

/**
 * Every rack's step of a display frame, run from one scheduled callback: the racks share one
 * callback (and one microtask checkpoint) instead of each having its own.
 */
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
        console.error('level meter frame failed', error);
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

const displayFrames = sharedFrames((run) => requestAnimationFrame(run));

/** A powered-off strip's meter fades to this opacity, as the rest of its fader row does. */
export const UNPOWERED_OPACITY = 0.3;
export const FADE_MS = 150;

/** What the meters show, read on every frame. */
export interface MeterSource {
  /** The device's channels: their meter peaks (dBFS, absent = minus infinity) and power. */
  channels: readonly ChannelState[];
  /** The device is not online. */
  stalled: boolean;
  settings: MeterSettings;
  /** The scale the rack is drawn at. */
  scale: number;
}

/** The meters of one rack between frames: their motion, fade and what each last painted. */
export interface RackMeters {
  /** Where the tracks lie, in CSS pixels from the top left corner of a canvas of `width` × `height`. */
  place(tracks: MeterBox[], width: number, height: number): void;
  /** The theme changed. */
  recolour(palette: MeterPalette): void;
  frame(time: number, source: MeterSource, devicePixelRatio: number): void;
}

/** Within 0 to 100; not a number (a level that is not one) counts 0. */
const clampPercent = (value: number) => Math.min(100, Math.max(0, value)) || 0;

export function rackMeters(canvas: { width: number; height: number }, context: MeterContext | null, palette: MeterPalette): RackMeters {
  let tracks: MeterBox[] = [];
  let size = [0, 0];
  const motions: MeterMotion[] = [];
  /** How far each meter has faded, in milliseconds of its fade. */
  const fades: number[] = [];
  /** What each meter last painted, as text; cleared to paint them all again. */
  let painted: string[] = [];
  let ratio = 0;
  let last: number | null = null;
  return {
    place(placed, width, height) {
      tracks = placed;
      size = [width, height];
      ratio = 0;
    },
    recolour(colours) {
      palette = colours;
      painted = [];
    },
    frame(time, { channels, stalled, settings, scale }, devicePixelRatio) {
      const dt = last === null ? 0 : time - last;
      last = time;
      if (scale * devicePixelRatio !== ratio) {
        // Sized to the pixels it covers on screen; a new size clears the canvas.
        ratio = scale * devicePixelRatio;
        canvas.width = Math.round(size[0] * ratio);
        canvas.height = Math.round(size[1] * ratio);
        painted = [];
      }
      tracks.forEach((track, i) => {
        const channel = channels[i];
        const motion = (motions[i] ??= startMotion());
        // An absent level (or one that is not a number) lets the bar fall to empty.
        stepMotion(motion, clampPercent(scalePosition(channel?.meter_peak ?? -Infinity, settings.range)), dt, time);
        const powered = channel?.power === true;
        fades[i] = Math.min(FADE_MS, Math.max(0, (fades[i] ?? (powered ? 0 : FADE_MS)) + (powered ? -dt : dt)));

        const pixels = (cssPixels: number) => Math.round(cssPixels * ratio);
        const box = {
          x: pixels(track.x),
          y: pixels(track.y),
          width: pixels(track.x + track.width) - pixels(track.x),
          height: pixels(track.y + track.height) - pixels(track.y),
        };
        const height = insideHeight(box, ratio);
        const look: MeterLook = {
          bar: pixelsAt(motion.bar, height),
          hold: motion.hold > HOLD_VISIBLE_ABOVE ? pixelsAt(motion.hold, height) : null,
          stalled: stalled || !powered,
          opacity: 1 - ((1 - UNPOWERED_OPACITY) * fades[i]) / FADE_MS,
        };
        const key = Object.values({ ...look, ...settings }).join();
        if (painted[i] === key) return;
        painted[i] = key;
        if (context) paintMeter(context, box, look, settings, palette, ratio);
      });
    },
  };
}

export interface MeterCanvasProps extends MeterSource {
  frames?: FrameClock;
}

/** A canvas over the meter tracks of the rack it is placed in, as its last child. */
export function MeterCanvas({ channels, stalled, settings, scale, frames = displayFrames }: MeterCanvasProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const current: MeterSource = { channels, stalled, settings, scale };
  const source = useRef(current);
  source.current = current;

  useLayoutEffect(() => {
    const element = canvas.current;
    const rack = element?.parentElement;
    if (!element || !rack) return;
    const colours = () => readPalette(getComputedStyle(element));
    const meters = rackMeters(element, element.getContext('2d'), colours());
    /** Covers the row of tracks; measured in the rack's own CSS pixels, whatever scale it is drawn at. */
    const place = () => {
      const frame = rack.getBoundingClientRect();
      const scaled = frame.width / rack.offsetWidth || 1;
      const tracks = [...rack.querySelectorAll<HTMLElement>('.vu-track')].map((track) => {
        const edge = track.getBoundingClientRect();
        return { x: (edge.left - frame.left) / scaled - rack.clientLeft, y: (edge.top - frame.top) / scaled - rack.clientTop, width: track.offsetWidth, height: track.offsetHeight };
      });
      const [first, end] = [tracks[0], tracks[tracks.length - 1]];
      if (!first) return;
      const width = end.x + end.width - first.x;
      element.style.cssText = `left:${first.x}px;top:${first.y}px;width:${width}px;height:${first.height}px`;
      meters.place(tracks.map((t) => ({ ...t, x: t.x - first.x, y: t.y - first.y })), width, first.height);
    };
    place();
    const resized = new ResizeObserver(place);
    resized.observe(rack);
    // The theme is a class on the root element; the meters take its colours when it changes.
    const themed = new MutationObserver(() => meters.recolour(colours()));
    themed.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    let handle = 0;
    const frame = (time: number) => {
      meters.frame(time, source.current, devicePixelRatio);
      handle = frames.request(frame);
    };
    handle = frames.request(frame);
    return () => {
      frames.cancel(handle);
      resized.disconnect();
      themed.disconnect();
    };
  }, [frames]);

  return <canvas class="meter-canvas" ref={canvas} aria-hidden="true" />;
}
