// Removes the page shell's start-up splash: 600 ms after the connection is up, or 5 s after start
// while it is not; the shell fades it out, and it leaves the page 350 ms later. A change of the
// connection before then restarts the wait with the new delay. Main thread only.
import { useEffect, useRef } from 'preact/hooks';

export const SPLASH_AFTER_CONNECT_MS = 600;
export const SPLASH_WITHOUT_CONNECTION_MS = 5000;
export const SPLASH_FADE_MS = 350;

export function useSplashRemoval(connected: boolean, splashId = 'splash'): void {
  const removed = useRef(false);
  useEffect(() => {
    if (removed.current) return;
    const hide = window.setTimeout(
      () => {
        removed.current = true;
        const splash = document.getElementById(splashId);
        if (!splash) return;
        splash.classList.add('hidden');
        window.setTimeout(() => splash.remove(), SPLASH_FADE_MS);
      },
      connected ? SPLASH_AFTER_CONNECT_MS : SPLASH_WITHOUT_CONNECTION_MS,
    );
    return () => window.clearTimeout(hide);
  }, [connected, splashId]);
}
