// What a control draws: the user's own value while it lasts, else the server's echo while it
// holds, else the record's value (see local_controls.ts). The component draws again when its
// value changes by itself or someone else sets it (a master fader moving its followers).
// Main thread only.
import { createContext } from 'preact';
import { useContext, useEffect, useRef } from 'preact/hooks';
import { useRedrawAt } from '../ui/redraw';
import { createLocalControls } from './local_controls';
import { usePageStore } from './use_page_store';

export const GLIDE_MS = 50;

/** The page's local controls; the application root provides the store's. */
export const LocalControlsContext = createContext(createLocalControls());

interface Glide {
  from: number;
  to: number;
  start: number;
}

/** Position at `time` on a linear glide. */
export function glidePosition({ from, to, start }: Glide, time: number): number {
  return from + (to - from) * Math.min(1, Math.max(0, (time - start) / GLIDE_MS));
}

export function useControlValue<T>(address: string, control: string, wire: T): T;
/**
 * With `position`, the value drawn is a position: it follows the user's value without delay and
 * glides linearly over 50 ms, frame by frame, to every other value.
 */
export function useControlValue<T>(address: string, control: string, wire: T, position: (value: T) => number): number;
export function useControlValue<T>(address: string, control: string, wire: T, position?: (value: T) => number): T | number {
  const controls = useContext(LocalControlsContext);
  const { frames } = usePageStore();
  const shown = controls.shown(address, control, wire);
  const redraw = useRedrawAt(shown.until, controls.now);
  useEffect(() => controls.subscribe(address, control, redraw), [controls, address, control, redraw]);

  const glide = useRef<Glide | null>(null);
  let drawn: T | number = shown.value;
  if (position) {
    const now = controls.now();
    const target = position(shown.value);
    const last = glide.current;
    if (shown.local || !last) glide.current = { from: target, to: target, start: now };
    else if (last.to !== target) glide.current = { from: glidePosition(last, now), to: target, start: now };
    drawn = glidePosition(glide.current!, now);
  }
  const gliding = position !== undefined && drawn !== glide.current?.to;
  useEffect(() => {
    if (!gliding) return;
    const frame = frames.request(redraw);
    return () => frames.cancel(frame);
  });
  return drawn;
}
