// The browser's own full screen for the narrow layout: offered only where the Fullscreen API
// exists and the page is not already an installed app in standalone display. Main thread only.
import { useCallback, useEffect, useState } from 'preact/hooks';

const STANDALONE = '(display-mode: standalone)';

function standalone(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(STANDALONE).matches;
}

function offered(): boolean {
  return typeof document !== 'undefined' && document.fullscreenEnabled === true && !standalone();
}

export function useBrowserFullscreen(): { available: boolean; active: boolean; toggle(): void } {
  const [available, setAvailable] = useState(offered);
  const [active, setActive] = useState(() => typeof document !== 'undefined' && document.fullscreenElement !== null);
  useEffect(() => {
    const onChange = () => setActive(document.fullscreenElement !== null);
    document.addEventListener('fullscreenchange', onChange);
    const display = typeof window.matchMedia === 'function' ? window.matchMedia(STANDALONE) : null;
    const onDisplay = () => setAvailable(offered());
    display?.addEventListener('change', onDisplay);
    return () => {
      document.removeEventListener('fullscreenchange', onChange);
      display?.removeEventListener('change', onDisplay);
    };
  }, []);
  const toggle = useCallback(() => {
    const job = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    job?.catch(() => undefined);
  }, []);
  return { available, active, toggle };
}
