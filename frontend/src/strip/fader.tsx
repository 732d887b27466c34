// The gain fader: a range control from the off step to the top of the range in half-decibel
// steps, drawn vertically. It reports grabs and releases so the rack can hold its value, and
// every value change, from pointer or keyboard; the mouse wheel moves it a step per notch, and no
// key moves it further than Page Up or Page Down do (faderKey).
import { useRef } from 'preact/hooks';
import { faderKey, GAIN_STEP } from './strip_rules';

export interface FaderProps {
  min: number;
  max: number;
  position: number;
  disabled: boolean;
  /** Drawn faded with a not-allowed cursor (linked or locked). */
  faded: boolean;
  title: string;
  label: string;
  valueText: string;
  onGrab(): void;
  onRelease(): void;
  onValue(value: number, grabbing: boolean): void;
  /** A wheel notch; returns false when the page should scroll instead. */
  onWheelNotch(deltaY: number): boolean;
}

export function Fader(props: FaderProps) {
  const grabbing = useRef(false);
  const release = () => {
    if (!grabbing.current) return;
    grabbing.current = false;
    props.onRelease();
  };
  return (
    <div
      class="fader-wrapper"
      onWheel={(event) => {
        if (props.onWheelNotch(event.deltaY)) event.preventDefault();
      }}
    >
      <input
        type="range"
        class={`fader-input${props.faded ? ' is-locked' : ''}`}
        min={props.min}
        max={props.max}
        step={GAIN_STEP}
        value={props.position}
        disabled={props.disabled}
        title={props.title}
        aria-label={props.label}
        aria-valuetext={props.valueText}
        aria-orientation="vertical"
        onPointerDown={() => {
          if (props.disabled) return;
          grabbing.current = true;
          props.onGrab();
        }}
        onPointerUp={release}
        onPointerCancel={release}
        onLostPointerCapture={release}
        onBlur={release}
        onKeyDown={(event) => {
          const action = faderKey(event.key, event.repeat, props.position, props.min, props.max);
          if (!action.taken) return;
          event.preventDefault();
          if (action.to !== null) props.onValue(action.to, grabbing.current);
        }}
        onInput={(event) => props.onValue(Number(event.currentTarget.value), grabbing.current)}
      />
    </div>
  );
}
