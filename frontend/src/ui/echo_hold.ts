// Echo hold: for 250 ms after the store stamps a server echo of a control, the control shows the
// echoed value and ignores the older values that monitoring messages still bring meanwhile.
// Stamps are the page's clock (ms since the epoch) at which the store applied the echo.
import { useRef } from 'preact/hooks';
import { useRedrawAt } from './redraw';

export const ECHO_HOLD_MS = 250;

export interface EchoHoldState<T> {
  stamp: number | undefined;
  value: T;
}

/** The value to show now, and the hold state to keep for the next call. */
export function echoHeld<T>(
  previous: EchoHoldState<T> | null,
  value: T,
  stamp: number | undefined,
  now: number,
): { shown: T; state: EchoHoldState<T>; until: number | null } {
  const state = previous && previous.stamp === stamp ? previous : { stamp, value };
  if (typeof stamp !== 'number' || now >= stamp + ECHO_HOLD_MS) return { shown: value, state, until: null };
  return { shown: state.value, state, until: stamp + ECHO_HOLD_MS };
}

export function useEchoHold<T>(value: T, stamp: number | undefined, now: () => number = Date.now): T {
  const kept = useRef<EchoHoldState<T> | null>(null);
  const { shown, state, until } = echoHeld(kept.current, value, stamp, now());
  kept.current = state;
  useRedrawAt(until, now);
  return shown;
}
