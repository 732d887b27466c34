// Draws a component again at a given time, so a value that expires shows its successor even when
// nothing else changes. A timer that fires early is simply set again. Returns the redraw, for
// other reasons to draw again. Main thread only.
import { useEffect, useReducer } from 'preact/hooks';

export function useRedrawAt(at: number | null, now: () => number = Date.now): () => void {
  const [tick, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (at === null) return;
    const wait = at - now();
    if (wait < 0) return;
    const timer = window.setTimeout(() => redraw(undefined), wait);
    return () => window.clearTimeout(timer);
  }, [at, now, tick]);
  return redraw as () => void;
}
