// The meter's colour thresholds: a track coloured green, amber and red with a yellow and a red
// handle. A handle follows the pointer while pressed or moves by arrow keys; each new level goes
// out as set_mref through a 50 ms throttle, and the handles show the device's levels. A handle
// stays within what the meter can show. Main thread only.
import { useRef, useState } from 'preact/hooks';
import { zoneGradient } from '../meter/level_meter';
import { scalePosition, type MeterSettings } from '../meter/meter_settings';
import { clampToLimits, handleLimits, levelAfterKey, levelAtRatio, type Handle } from './panel_rules';

export interface ThresholdEditorProps {
  settings: MeterSettings;
  locked: boolean;
  onLevel(handle: Handle, db: number): void;
}

function dbText(db: number): string {
  return `${Number.isInteger(db) ? db : db.toFixed(1)} dB`;
}

export function ThresholdEditor({ settings, locked, onLevel }: ThresholdEditorProps) {
  const track = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState<Handle | null>(null);

  const levelAt = (handle: Handle, clientX: number) => {
    const box = track.current?.getBoundingClientRect();
    if (!box || box.width <= 0) return null;
    const level = levelAtRatio((clientX - box.left) / box.width, settings.range);
    return clampToLimits(level, handleLimits(handle, settings));
  };

  const handle = (which: Handle) => {
    const value = which === 'yellow' ? settings.yellowDb : settings.redDb;
    const limits = handleLimits(which, settings);
    const position = Math.min(100, Math.max(0, scalePosition(value, settings.range)));
    const label = which === 'yellow' ? 'Yellow threshold' : 'Red threshold';
    return (
      <div
        class={`vu-colour-handle is-${which}${active === which ? ' is-active' : ''}`}
        style={{ left: `${position}%` }}
        role="slider"
        tabIndex={locked ? -1 : 0}
        aria-label={label}
        aria-valuenow={value}
        aria-valuemin={limits.min}
        aria-valuemax={limits.max}
        aria-valuetext={dbText(value)}
        aria-disabled={locked}
        onPointerDown={(event) => {
          if (locked) return;
          event.preventDefault();
          (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
          (event.currentTarget as HTMLElement).focus();
          setActive(which);
          const level = levelAt(which, event.clientX);
          if (level !== null) onLevel(which, level);
        }}
        onPointerMove={(event) => {
          if (locked || active !== which) return;
          const level = levelAt(which, event.clientX);
          if (level !== null) onLevel(which, level);
        }}
        onPointerUp={() => setActive(null)}
        onPointerCancel={() => setActive(null)}
        onLostPointerCapture={() => setActive(null)}
        onKeyDown={(event) => {
          if (locked) return;
          const level = levelAfterKey(which, event.key, event.shiftKey, settings);
          if (level === null) return;
          event.preventDefault();
          onLevel(which, level);
        }}
      >
        <span class="vu-colour-handle-label">{dbText(value)}</span>
        <span class="vu-colour-handle-line" />
      </div>
    );
  };

  return (
    <div class={`threshold-editor${locked ? ' is-locked' : ''}`} role="group" aria-label="VU meter colour thresholds">
      <div class="threshold-area">
        <div class="vu-colour-track" ref={track} style={{ backgroundImage: zoneGradient(settings) }} />
        {handle('yellow')}
        {handle('red')}
      </div>
      <div class="threshold-scale">
        <span>-{settings.range}</span>
        <span>0 dBFS</span>
      </div>
    </div>
  );
}
