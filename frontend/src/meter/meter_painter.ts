// Draws one level meter's track, in device pixels, on the canvas that is the track: its border and
// colour, the bar in the zone colours (or flat while stalled), the tick lines over it and the
// peak-hold marker. Heights are whole pixels from the bottom of the track's inside, so zones meet
// without seams. Once a meter is painted, a new look paints again only the rows that differ: where
// the bar's top moved, and where the hold marker was and is. Main thread only.
import { meterTicks, scalePosition, type MeterSettings } from './meter_settings';

export type MeterContext = Pick<CanvasRenderingContext2D, 'fillStyle' | 'fillRect'>;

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
}

/** Whole canvas pixels for a length in CSS pixels, at least one. */
export const thickness = (cssPixels: number, pixelRatio: number) => Math.max(1, Math.round(cssPixels * pixelRatio));

/** The height of a track's inside, within its border. */
export const insideHeight = (box: MeterBox, pixelRatio: number) => box.height - 2 * thickness(1, pixelRatio);

/** `percent` of `height`, in whole pixels. */
export const pixelsAt = (percent: number, height: number) => Math.round((percent / 100) * height);

/** What a meter is painted with besides its look; any change of these paints it whole. */
export interface MeterPaint {
  context: MeterContext;
  box: MeterBox;
  settings: MeterSettings;
  palette: MeterPalette;
  /** Canvas pixels per CSS pixel: the border and the tick lines are 1 CSS pixel thick, the hold marker 2. */
  pixelRatio: number;
}

/** Paints the rows from `from` to `to` pixels above the bottom of the track's inside as `look` shows them. */
function paintRows({ context, box, settings, palette, pixelRatio }: MeterPaint, look: MeterLook, from: number, to: number): void {
  const border = thickness(1, pixelRatio);
  const height = insideHeight(box, pixelRatio);
  const bottom = border + height;
  const rowsFrom = Math.max(0, from);
  const rowsTo = Math.min(height, to);
  /** Fills the inside from `low` to `high` pixels above its bottom, within the rows painted. */
  const fill = (colour: string, low: number, high: number) => {
    const start = Math.max(rowsFrom, low);
    const end = Math.min(rowsTo, high);
    if (end <= start) return;
    context.fillStyle = colour;
    context.fillRect(border, bottom - end, box.width - 2 * border, end - start);
  };
  const at = (db: number) => pixelsAt(scalePosition(db, settings.range), height);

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
}

/** Paints the whole meter, border included. */
export function paintMeter(paint: MeterPaint, look: MeterLook): void {
  const { context, box, palette } = paint;
  context.fillStyle = palette.border;
  context.fillRect(0, 0, box.width, box.height);
  paintRows(paint, look, 0, insideHeight(box, paint.pixelRatio));
}

/** Paints again the rows where `after` differs from `before`, painted with the same `paint`. */
export function repaintMeter(paint: MeterPaint, before: MeterLook, after: MeterLook): void {
  if (before.stalled !== after.stalled) {
    paintRows(paint, after, 0, insideHeight(paint.box, paint.pixelRatio));
    return;
  }
  if (before.bar !== after.bar) paintRows(paint, after, Math.min(before.bar, after.bar), Math.max(before.bar, after.bar));
  if (before.hold !== after.hold) {
    const marker = thickness(2, paint.pixelRatio);
    for (const hold of [before.hold, after.hold]) if (hold !== null) paintRows(paint, after, hold, hold + marker);
  }
}
