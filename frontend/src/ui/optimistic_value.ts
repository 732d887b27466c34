// A clicked value shown at once for 250 ms, then the store's value again, whether or not the
// server has echoed it by then. Main thread only.
import { useCallback, useState } from 'preact/hooks';
import { useRedrawAt } from './redraw';

export const OPTIMISTIC_MS = 250;

export function useOptimisticValue<T>(storeValue: T, now: () => number = Date.now): [T, (value: T) => void] {
  const [local, setLocal] = useState<{ value: T; until: number } | null>(null);
  const live = local !== null && now() < local.until;
  useRedrawAt(live ? local.until : null, now);
  const show = useCallback((value: T) => setLocal({ value, until: now() + OPTIMISTIC_MS }), [now]);
  return [live ? local.value : storeValue, show];
}
