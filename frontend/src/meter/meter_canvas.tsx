// The moving parts of a rack's level meters, the bars and the peak-hold markers, drawn on one
// canvas over the rack's meter tracks from the page's display frames. Levels are read from the
// store at each step, so a new level redraws no component; a meter is painted again only when what
// it shows has changed by a pixel, and the canvas asks for frames only while a meter moves: with
// levels that stay the same it comes to rest and costs nothing. Writing dozens of element styles
// per frame made the engine redo layers, style and paint over the whole page; one canvas per rack
// is one small repaint. Main thread only.
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ChannelState } from '../store/records';
import { deviceIn, usePageStore } from '../store/use_page_store';
import { HOLD_VISIBLE_ABOVE, startMotion, stepMotion, type MeterMotion } from './ballistics';
import { insideHeight, paintMeter, pixelsAt, readPalette, type MeterBox, type MeterContext, type MeterLook, type MeterPalette } from './meter_painter';
import { scalePosition, type MeterSettings } from './meter_settings';

/** A powered-off strip's meter fades to this opacity, as the rest of its fader row does. */
export const UNPOWERED_OPACITY = 0.3;
export const FADE_MS = 150;

/** What the meters show, read at every step. */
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
  /**
   * Moves and paints the meters for a display frame at `time`; false once they are at rest: every
   * bar at its level and every hold marker on its bar, to the pixel, and no fade under way.
   */
  frame(time: number, source: MeterSource, devicePixelRatio: number): boolean;
}

/**
 * A step after a rest moves as far as one frame at 60 Hz: the level it moves towards is the one
 * that woke the meters, which came within the last frame, however long they rested before it.
 */
export const FIRST_STEP_MS = 1000 / 60;

/** Within 0 to 100; not a number (a level that is not one) counts 0. */
const clampPercent = (value: number) => Math.min(100, Math.max(0, value)) || 0;

const sameLook = (a: MeterLook, b: MeterLook) => a.bar === b.bar && a.hold === b.hold && a.stalled === b.stalled && a.opacity === b.opacity;

export function rackMeters(canvas: { width: number; height: number }, context: MeterContext | null, palette: MeterPalette): RackMeters {
  let tracks: MeterBox[] = [];
  let size = [0, 0];
  const motions: MeterMotion[] = [];
  /** How far each meter has faded, in milliseconds of its fade. */
  const fades: number[] = [];
  /** What each meter last painted, with the settings it was painted at; emptied to paint them all again. */
  let painted: (MeterLook | undefined)[] = [];
  let paintedSettings: MeterSettings | null = null;
  let ratio = 0;
  let last: number | null = null;
  let resting = false;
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
      const dt = last === null ? 0 : resting ? Math.min(time - last, FIRST_STEP_MS) : time - last;
      last = time;
      if (scale * devicePixelRatio !== ratio) {
        // Sized to the pixels it covers on screen; a new size clears the canvas.
        ratio = scale * devicePixelRatio;
        canvas.width = Math.round(size[0] * ratio);
        canvas.height = Math.round(size[1] * ratio);
        painted = [];
      }
      if (
        paintedSettings === null ||
        settings.range !== paintedSettings.range ||
        settings.yellowDb !== paintedSettings.yellowDb ||
        settings.redDb !== paintedSettings.redDb
      ) {
        paintedSettings = settings;
        painted = [];
      }
      let moving = false;
      tracks.forEach((track, i) => {
        const channel = channels[i];
        const motion = (motions[i] ??= startMotion());
        // An absent level (or one that is not a number) lets the bar fall to empty.
        const target = clampPercent(scalePosition(channel?.meter_peak ?? -Infinity, settings.range));
        stepMotion(motion, target, dt, time);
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
        const fading = fades[i] !== (powered ? 0 : FADE_MS);
        if (look.bar !== pixelsAt(target, height) || (look.hold !== null && look.hold !== look.bar) || fading) moving = true;
        const before = painted[i];
        if (before && sameLook(before, look)) return;
        painted[i] = look;
        if (context) paintMeter(context, box, look, settings, palette, ratio);
      });
      resting = !moving;
      return moving;
    },
  };
}

export interface MeterCanvasProps {
  /** The device whose channels' meters the canvas draws. */
  address: string;
  /** The device is not online, or the program is out of reach. */
  stalled: boolean;
  settings: MeterSettings;
  /** The scale the rack is drawn at. */
  scale: number;
}

/** A canvas over the meter tracks of the rack it is placed in, as its last child. */
export function MeterCanvas({ address, stalled, settings, scale }: MeterCanvasProps) {
  const store = usePageStore();
  const frames = store.frames;
  const canvas = useRef<HTMLCanvasElement>(null);
  const shown = { stalled, settings, scale };
  const latest = useRef(shown);
  latest.current = shown;
  const wake = useRef(() => undefined as void);

  useLayoutEffect(() => {
    const element = canvas.current;
    const rack = element?.parentElement;
    if (!element || !rack) return;
    const colours = () => readPalette(getComputedStyle(element));
    const meters = rackMeters(element, element.getContext('2d'), colours());
    let handle: number | null = null;
    const step = (time: number) => {
      handle = null;
      const channels = deviceIn(store.current(), address)?.channels;
      const source = { ...latest.current, channels: Array.isArray(channels) ? channels : [] };
      if (meters.frame(time, source, devicePixelRatio)) handle = frames.request(step);
    };
    const awake = () => {
      if (handle === null) handle = frames.request(step);
    };
    wake.current = awake;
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
      awake();
    };
    place();
    const resized = new ResizeObserver(place);
    resized.observe(rack);
    // The theme is a class on the root element; the meters take its colours when it changes.
    const themed = new MutationObserver(() => {
      meters.recolour(colours());
      awake();
    });
    themed.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    // New levels wake resting meters in the frame that brings them.
    const unwatch = store.watchDevice(address, (time) => {
      if (handle === null) step(time);
    });
    return () => {
      if (handle !== null) frames.cancel(handle);
      unwatch();
      resized.disconnect();
      themed.disconnect();
    };
  }, [frames, store, address]);

  // What the meters are drawn with changed: they move or paint again.
  useLayoutEffect(() => wake.current(), [stalled, settings, scale]);

  return <canvas class="meter-canvas" ref={canvas} aria-hidden="true" />;
}
