// A vertical level meter with its clip pad. The bar and the peak-hold marker move on display
// frames by writing two styles straight into their elements, and the level is read on each frame,
// so neither the meter nor the strip around it re-renders for a new level. Main thread only.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { HOLD_VISIBLE_ABOVE, startMotion, stepMotion } from './ballistics';
import { scalePosition, type MeterSettings } from './meter_settings';

export interface FrameClock {
  request(run: (time: number) => void): number;
  cancel(handle: number): void;
}

/**
 * Every meter's step of a display frame, run from one animation-frame callback: dozens of meters
 * share one callback (and one microtask checkpoint) instead of each having its own.
 */
export class SharedFrames implements FrameClock {
  private readonly queued = new Map<number, (time: number) => void>();
  private next = 1;
  private scheduled = false;

  constructor(private readonly schedule: (run: (time: number) => void) => void) {}

  request(run: (time: number) => void): number {
    const handle = this.next++;
    this.queued.set(handle, run);
    if (!this.scheduled) {
      this.scheduled = true;
      this.schedule((time) => this.runAll(time));
    }
    return handle;
  }

  cancel(handle: number): void {
    this.queued.delete(handle);
  }

  private runAll(time: number): void {
    this.scheduled = false;
    const runs = [...this.queued.values()];
    this.queued.clear();
    for (const run of runs) {
      try {
        run(time);
      } catch (error) {
        console.error('level meter frame failed', error);
      }
    }
  }
}

const displayFrames: FrameClock = new SharedFrames((run) => requestAnimationFrame(run));

export interface LevelMeterProps {
  /** The peak level in dBFS now (minus infinity when absent), read on every display frame. */
  readLevel: () => number;
  /** The device is not online or the channel has no power. */
  stalled: boolean;
  /** A latched clip is shown. */
  clipping: boolean;
  onClear: () => void;
  settings: MeterSettings;
  frames?: FrameClock;
}

/** The scale labels are 8 px high (8 px type, line height 1); offsets instead of transforms keep
 * 32 meters' worth of labels off the compositor's property trees. */
const LABEL_HEIGHT_PX = 8;

const clampPercent = (value: number) => (Number.isNaN(value) ? 0 : Math.min(100, Math.max(0, value)));

export function meterTicks(range: number): number[] {
  const ticks: number[] = [];
  for (let db = 0; db >= -range; db -= 6) ticks.push(db);
  return ticks;
}

/** Colour zones from the bottom (or left) with hard stops at the yellow and red thresholds. */
export function zoneGradient(settings: MeterSettings, direction: 'to top' | 'to right' = 'to top'): string {
  const yellow = scalePosition(settings.yellowDb, settings.range);
  const red = scalePosition(settings.redDb, settings.range);
  return (
    `linear-gradient(${direction}, ` +
    `rgb(var(--vl-green)) 0%, rgb(var(--vl-green)) ${yellow}%, ` +
    `rgb(var(--vl-amber)) ${yellow}%, rgb(var(--vl-amber)) ${red}%, ` +
    `rgb(var(--vl-red)) ${red}%, rgb(var(--vl-red)) 100%)`
  );
}

/**
 * The 1 px tick lines every 6 dB from the bottom of the track (-range) up, drawn by one layer: the
 * ranges are multiples of 6 dB, so the lines repeat evenly, and the one at 0 dB falls just above
 * the track like the others' tops. One layer instead of a dozen elements per meter.
 */
export function tickLines(range: number): string {
  return `repeating-linear-gradient(to top, var(--vl-meter-tick) 0 1px, transparent 1px ${(600 / range).toFixed(4)}%)`;
}

/**
 * The colour fill shows below the bar's height only. A cover in the track's colour hides the rest
 * from the top, and the hold marker moves by translation. Both repaint only inside the track's
 * paint containment; giving the 64 of them compositor layers of their own costs more per frame
 * than those small repaints.
 */
export function coverTransform(barPercent: number): string {
  return `scaleY(${((100 - barPercent) / 100).toFixed(3)})`;
}

/** The hold layer is as tall as the track, its 2 px line at the bottom. */
export function holdTransform(holdPercent: number): string {
  return `translateY(${(-holdPercent).toFixed(1)}%)`;
}

/** A label's bottom edge: on its tick, moved down by its whole height at the top, by half elsewhere. */
export function labelBottom(position: number): string {
  if (position >= 100) return `calc(${position}% - ${LABEL_HEIGHT_PX}px)`;
  if (position <= 0) return `${position}%`;
  return `calc(${position}% - ${LABEL_HEIGHT_PX / 2}px)`;
}

export function LevelMeter({ readLevel, stalled, clipping, onClear, settings, frames = displayFrames }: LevelMeterProps) {
  const cover = useRef<HTMLDivElement>(null);
  const peak = useRef<HTMLDivElement>(null);
  const source = useRef({ readLevel, range: settings.range });
  source.current = { readLevel, range: settings.range };

  useEffect(() => {
    const motion = startMotion();
    let last: number | null = null;
    let holdShown: boolean | null = null;
    const written = { cover: '', hold: '' };
    let handle = 0;
    const frame = (time: number) => {
      const target = clampPercent(scalePosition(source.current.readLevel(), source.current.range));
      stepMotion(motion, target, last === null ? 0 : time - last, time);
      last = time;
      // Styles are written only when they change (a resting bar costs nothing), at a resolution
      // finer than a pixel of the track.
      const coverStyle = coverTransform(motion.bar);
      if (cover.current && coverStyle !== written.cover) {
        cover.current.style.transform = coverStyle;
        written.cover = coverStyle;
      }
      if (peak.current) {
        const holdStyle = holdTransform(motion.hold);
        if (holdStyle !== written.hold) {
          peak.current.style.transform = holdStyle;
          written.hold = holdStyle;
        }
        const show = motion.hold > HOLD_VISIBLE_ABOVE;
        if (show !== holdShown) {
          peak.current.style.visibility = show ? 'visible' : 'hidden';
          holdShown = show;
        }
      }
      handle = frames.request(frame);
    };
    handle = frames.request(frame);
    return () => frames.cancel(handle);
  }, [frames]);

  const ticks = useMemo(() => meterTicks(settings.range), [settings.range]);
  const gradient = useMemo(() => zoneGradient(settings), [settings]);

  return (
    <div class={`vu-meter${stalled ? ' is-stalled' : ''}`}>
      <div class="vu-bar">
        <button
          type="button"
          class={`clip-pad${clipping ? ' is-clipping' : ''}`}
          aria-label={clipping ? 'Clear overload indicator' : 'Overload indicator (idle)'}
          title={clipping ? 'Click to clear overload' : 'Overload indicator'}
          onClick={onClear}
        />
        <div class="vu-track">
          <div class="vu-fill" style={stalled ? undefined : { backgroundImage: gradient }} />
          <div class="vu-cover" ref={cover} />
          <div class="vu-tick" style={{ backgroundImage: tickLines(settings.range) }} />
          <div class="vu-peak" ref={peak} />
        </div>
      </div>
      <div class="vu-scale">
        <div class="vu-clip-spacer" />
        <div class="vu-labels">
          {ticks.map((db) => {
            const position = scalePosition(db, settings.range);
            return (
              <span key={db} class="vu-label" style={{ bottom: labelBottom(position) }}>
                {db}
              </span>
            );
          })}
        </div>
      </div>
    </div>
  );
}
