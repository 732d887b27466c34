// A vertical level meter with its clip pad. The bar and the peak-hold marker move on display
// frames by writing two styles straight into their elements, so the strip around the meter never
// re-renders for them. Main thread only.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { HOLD_VISIBLE_ABOVE, startMotion, stepMotion } from './ballistics';
import { scalePosition, type MeterSettings } from './meter_settings';

export interface FrameClock {
  request(run: (time: number) => void): number;
  cancel(handle: number): void;
}

const displayFrames: FrameClock = {
  request: (run) => requestAnimationFrame(run),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export interface LevelMeterProps {
  /** Peak level in dBFS; minus infinity when absent. */
  levelDb: number;
  /** The device is not online or the channel has no power. */
  stalled: boolean;
  /** A latched clip is shown. */
  clipping: boolean;
  onClear: () => void;
  settings: MeterSettings;
  frames?: FrameClock;
}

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

function labelShift(position: number): string {
  if (position >= 100) return 'translateY(100%)';
  if (position <= 0) return 'none';
  return 'translateY(50%)';
}

export function LevelMeter({ levelDb, stalled, clipping, onClear, settings, frames = displayFrames }: LevelMeterProps) {
  const fill = useRef<HTMLDivElement>(null);
  const peak = useRef<HTMLDivElement>(null);
  const target = useRef(0);
  target.current = clampPercent(scalePosition(levelDb, settings.range));

  useEffect(() => {
    const motion = startMotion();
    let last: number | null = null;
    let holdShown: boolean | null = null;
    let handle = 0;
    const frame = (time: number) => {
      stepMotion(motion, target.current, last === null ? 0 : time - last, time);
      last = time;
      if (fill.current) fill.current.style.clipPath = `inset(${100 - motion.bar}% 0 0 0)`;
      if (peak.current) {
        peak.current.style.bottom = `${motion.hold}%`;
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
          <div class="vu-fill" ref={fill} style={stalled ? undefined : { backgroundImage: gradient }} />
          {ticks.map((db) => (
            <div key={db} class="vu-tick" style={{ bottom: `${scalePosition(db, settings.range)}%` }} />
          ))}
          <div class="vu-peak" ref={peak} />
        </div>
      </div>
      <div class="vu-scale">
        <div class="vu-clip-spacer" />
        <div class="vu-labels">
          {ticks.map((db) => {
            const position = scalePosition(db, settings.range);
            return (
              <span key={db} class="vu-label" style={{ bottom: `${position}%`, transform: labelShift(position) }}>
                {db}
              </span>
            );
          })}
        </div>
      </div>
    </div>
  );
}
