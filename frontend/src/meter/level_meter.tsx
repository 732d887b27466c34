// A vertical level meter: its clip pad, its track and its scale. The track is a canvas that the
// rack's meters draw the bar and the peak-hold marker on (use_rack_meters.ts); the meter hands it
// over through `track`. Main thread only.
import { meterTicks, scalePosition, type MeterSettings } from './meter_settings';
import type { TrackRef } from './use_rack_meters';

export interface LevelMeterProps {
  /** The graduation range in dB. */
  range: number;
  /** The device is not online (or out of reach) or the channel has no power: the canvas draws it flat. */
  stalled: boolean;
  /** A latched clip is shown. */
  clipping: boolean;
  onClear: () => void;
  /** The channel's name, for the clip pad's. */
  channel: string;
  /** Takes the track's canvas. */
  track: TrackRef;
}

/** The scale labels are 8 px high (8 px type, line height 1). */
const LABEL_HEIGHT_PX = 8;

/** The colour zones from the left, as the threshold editor draws them, with hard stops at the thresholds. */
export function zoneGradient(settings: MeterSettings): string {
  const yellow = scalePosition(settings.yellowDb, settings.range);
  const red = scalePosition(settings.redDb, settings.range);
  return (
    `linear-gradient(to right, ` +
    `rgb(var(--vl-green)) 0%, rgb(var(--vl-green)) ${yellow}%, ` +
    `rgb(var(--vl-amber)) ${yellow}%, rgb(var(--vl-amber)) ${red}%, ` +
    `rgb(var(--vl-red)) ${red}%, rgb(var(--vl-red)) 100%)`
  );
}

/** A label's bottom edge: on its tick, moved down by its whole height at the top, by half elsewhere. */
export function labelBottom(position: number): string {
  if (position >= 100) return `calc(${position}% - ${LABEL_HEIGHT_PX}px)`;
  if (position <= 0) return `${position}%`;
  return `calc(${position}% - ${LABEL_HEIGHT_PX / 2}px)`;
}

export function LevelMeter({ range, stalled, clipping, onClear, channel, track }: LevelMeterProps) {
  return (
    <div class={`vu-meter${stalled ? ' is-stalled' : ''}`}>
      <div class="vu-bar">
        <button
          type="button"
          class={`clip-pad${clipping ? ' is-clipping' : ''}`}
          aria-label={`${clipping ? 'Clear overload indicator' : 'Overload indicator (idle)'}, ${channel}`}
          title={clipping ? 'Click to clear overload' : 'Overload indicator'}
          onClick={onClear}
        />
        <canvas class="vu-track" ref={track} aria-hidden="true" />
      </div>
      {/* Read aloud, the scale is only a row of figures ("0 -6 … -48"). */}
      <div class="vu-scale" aria-hidden="true">
        <div class="vu-clip-spacer" />
        <div class="vu-labels">
          {meterTicks(range).map((db) => (
            <span key={db} class="vu-label" style={{ bottom: labelBottom(scalePosition(db, range)) }}>
              {db}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}
