// In-page full screen of one view (the overview or a device view): the view covers the whole
// dynamic viewport, Escape leaves, the page does not scroll or zoom underneath. Main thread only.
import { useCallback, useLayoutEffect, useState } from 'preact/hooks';

const DOUBLE_TAP_MS = 300;

export function usePageFullscreen(): { on: boolean; toggle(): void; set(on: boolean): void; exit(): void } {
  const [on, setOn] = useState(false);
  // Before the view is painted full screen, so that Escape pressed as soon as it shows leaves.
  useLayoutEffect(() => {
    if (!on) return;
    const html = document.documentElement;
    const body = document.body;
    const saved = { html: html.style.overflow, body: body.style.overflow, overscroll: body.style.overscrollBehavior };
    html.style.overflow = 'hidden';
    body.style.overflow = 'hidden';
    body.style.overscrollBehavior = 'none';
    let lastTouchEnd = 0;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOn(false);
    };
    const cancel = (event: Event) => event.preventDefault();
    const onTouchMove = (event: TouchEvent) => {
      if (event.touches.length > 1) event.preventDefault();
    };
    const onTouchEnd = (event: TouchEvent) => {
      const now = event.timeStamp;
      if (now - lastTouchEnd < DOUBLE_TAP_MS) event.preventDefault();
      lastTouchEnd = now;
    };
    const options = { passive: false } as const;
    document.addEventListener('keydown', onKey);
    for (const gesture of ['gesturestart', 'gesturechange', 'gestureend']) document.addEventListener(gesture, cancel, options);
    document.addEventListener('touchmove', onTouchMove, options);
    document.addEventListener('touchend', onTouchEnd, options);
    return () => {
      html.style.overflow = saved.html;
      body.style.overflow = saved.body;
      body.style.overscrollBehavior = saved.overscroll;
      document.removeEventListener('keydown', onKey);
      for (const gesture of ['gesturestart', 'gesturechange', 'gestureend']) document.removeEventListener(gesture, cancel);
      document.removeEventListener('touchmove', onTouchMove);
      document.removeEventListener('touchend', onTouchEnd);
    };
  }, [on]);
  const toggle = useCallback(() => setOn((value) => !value), []);
  const exit = useCallback(() => setOn(false), []);
  return { on, toggle, set: setOn, exit };
}
