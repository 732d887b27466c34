// Controls that send commands are disabled while the program is out of reach, and a disabled
// control loses focus to the page's body. This keeps the control that had focus as the connection
// went, and gives focus back to it when the connection is back, unless focus has gone elsewhere
// meanwhile. Main thread only.
import { useLayoutEffect, useRef } from 'preact/hooks';

export function useFocusThroughOutage(connected: boolean): void {
  const kept = useRef<HTMLElement | null>(null);
  const was = useRef(connected);
  // Read while drawing, before the controls are disabled and the browser moves focus away.
  if (was.current !== connected) {
    was.current = connected;
    const focused = document.activeElement;
    kept.current = !connected && focused instanceof HTMLElement && focused !== document.body ? focused : null;
  }
  useLayoutEffect(() => {
    const control = kept.current;
    if (!connected || !control) return;
    kept.current = null;
    const focused = document.activeElement;
    if (control.isConnected && (focused === null || focused === document.body)) control.focus();
  }, [connected]);
}
