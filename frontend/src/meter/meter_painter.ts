// Draws one level meter's track, in device pixels, on a canvas shared by a rack's meters: its
// border and colour, the bar in the zone colours (or flat while stalled), the tick lines over it
// and the peak-hold marker, then the whole meter faded as a powered-off strip fades. Heights are
// whole pixels from the bottom of the track's inside, so zones meet without seams. Main thread only.
import { meterTicks } from './level_meter';
import { scalePosition, type MeterSettings } from './meter_settings';

export type MeterContext = Pick<
  CanvasRenderingContext2D,
  'fillStyle' | 'globalCompositeOperation' | 'fillRect' | 'save' | 'restore' | 'beginPath' | 'rect' | 'clip'
>;

/** The colours of the theme in force, as canvas colours. */
export interface MeterPalette {
  border: string;
  track: string;
  green: string;
  amber: string;
  red: string;
  stalled: string;
  tick: string;
  hold: string;
}

export function readPalette(style: Pick<CSSStyleDeclaration, 'getPropertyValue'>): MeterPalette {
  const raw = (name: string) => style.getPropertyValue(name).trim();
  const rgb = (name: string) => `rgb(${raw(name)})`;
  return {
    border: rgb('--vl-vu-rule'),
    track: rgb('--vl-vu-bg'),
    green: rgb('--vl-green'),
    amber: rgb('--vl-amber'),
    red: rgb('--vl-red'),
    stalled: raw('--vl-stalled'),
    tick: raw('--vl-meter-tick'),
    hold: raw('--vl-meter-hold'),
  };
}

/** A track with its 1 px border, in whole canvas pixels. */
export interface MeterBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What a meter shows in one frame; two equal looks draw the same pixels. */
export interface MeterLook {
  /** The bar's height in pixels. */
  bar: number;
  /** The hold marker's bottom edge in pixels, or null while hidden. */
  hold: number | null;
  stalled: boolean;
  /** 1, or less while the strip's power is off. */
  opacity: number;
}

/** Whole canvas pixels for a length in CSS pixels, at least one. */
export const thickness = (cssPixels: number, pixelRatio: number) => Math.max(1, Math.round(cssPixels * pixelRatio));

/** The height of a track's inside, within its border. */
export const insideHeight = (box: MeterBox, pixelRatio: number) => box.height - 2 * thickness(1, pixelRatio);

/** `percent` of `height`, in whole pixels. */
export const pixelsAt = (percent: number, height: number) => Math.round((percent / 100) * height);

/**
 * Paints one meter. `pixelRatio` is canvas pixels per CSS pixel: the border and the tick lines are
 * 1 CSS pixel thick, the hold marker 2.
 */
export function paintMeter(
  context: MeterContext,
  box: MeterBox,
  look: MeterLook,
  settings: MeterSettings,
  palette: MeterPalette,
  pixelRatio: number,
): void {
  const border = thickness(1, pixelRatio);
  const height = insideHeight(box, pixelRatio);
  const bottom = box.y + border + height;
  /** Fills the inside from `from` to `to` pixels above its bottom. */
  const fill = (colour: string, from: number, to: number) => {
    const low = Math.max(0, from);
    const high = Math.min(height, to);
    if (high <= low) return;
    context.fillStyle = colour;
    context.fillRect(box.x + border, bottom - high, box.width - 2 * border, high - low);
  };
  const at = (db: number) => pixelsAt(scalePosition(db, settings.range), height);

  context.fillStyle = palette.border;
  context.fillRect(box.x, box.y, box.width, box.height);
  fill(palette.track, 0, height);
  if (look.stalled) fill(palette.stalled, 0, look.bar);
  else {
    const yellow = at(settings.yellowDb);
    const red = at(settings.redDb);
    fill(palette.green, 0, Math.min(look.bar, yellow));
    fill(palette.amber, yellow, Math.min(look.bar, red));
    fill(palette.red, red, look.bar);
  }
  for (const db of meterTicks(settings.range)) fill(palette.tick, at(db), at(db) + border);
  if (look.hold !== null) fill(look.stalled ? palette.stalled : palette.hold, look.hold, look.hold + thickness(2, pixelRatio));
  if (look.opacity < 1) {
    // Keeps this meter's pixels at the opacity; the clip keeps the other meters as they are.
    context.save();
    context.beginPath();
    context.rect(box.x, box.y, box.width, box.height);
    context.clip();
    context.globalCompositeOperation = 'destination-in';
    context.fillStyle = `rgba(0,0,0,${look.opacity})`;
    context.fillRect(box.x, box.y, box.width, box.height);
    context.restore();
  }
}
