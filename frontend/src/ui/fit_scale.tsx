// Shows its content centred in the space it is given, scaled to fit by min(width ratio, height
// ratio), at most `maxScale`; the scale follows every change of either size, and the content can
// read it (a canvas sizes its pixels by it). Main thread only.
import { createContext, type ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/** The scale that the nearest FitScale draws its content at. */
export const FitScaleContext = createContext(1);

export function fitScale(areaWidth: number, areaHeight: number, contentWidth: number, contentHeight: number, maxScale: number): number {
  if (contentWidth <= 0 || contentHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return 1;
  return Math.min(areaWidth / contentWidth, areaHeight / contentHeight, maxScale);
}

export function FitScale({ maxScale = Number.POSITIVE_INFINITY, children }: { maxScale?: number; children: ComponentChildren }) {
  const area = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1);
  useLayoutEffect(() => {
    const outer = area.current;
    const inner = content.current;
    if (!outer || !inner) return;
    const update = () => setScale(fitScale(outer.clientWidth, outer.clientHeight, inner.offsetWidth, inner.offsetHeight, maxScale));
    update();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(update);
    observer.observe(outer);
    observer.observe(inner);
    return () => observer.disconnect();
  }, [maxScale]);
  return (
    <div class="fit-area" ref={area}>
      <div class="fit-content" ref={content} style={{ transform: `translate(-50%, -50%) scale(${scale})` }}>
        <FitScaleContext.Provider value={scale}>{children}</FitScaleContext.Provider>
      </div>
    </div>
  );
}
