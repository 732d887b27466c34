// What covers the page, a dialog or a view in full screen, is all that a keyboard or a screen
// reader reaches while it is there: the rest of the page turns inert (out of the tab order and
// hidden from assistive technology), Tab goes round inside it, and when it goes, focus goes back
// to the control that opened it. Live regions and layers drawn over covers stay out of it, so
// announcements still reach the user. Main thread only.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useFocusTrap } from './focus_trap';
import { OVER_COVERS } from './page_layer';

/** Makes inert every element beside `box` and beside each of its ancestors; returns those it made inert. */
export function inertOutside(box: HTMLElement): HTMLElement[] {
  const made: HTMLElement[] = [];
  for (let node: HTMLElement = box; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || !(sibling instanceof HTMLElement) || sibling.inert) continue;
      if (sibling.hasAttribute('aria-live') || sibling.hasAttribute(OVER_COVERS)) continue;
      sibling.inert = true;
      made.push(sibling);
    }
  }
  return made;
}

/**
 * Covers the page with `box` while `active`. When it stops, focus goes back to `returnTo` (a
 * control drawn anew meanwhile), else to what had focus when it began.
 */
export function useCover(box: RefObject<HTMLElement>, { active = true, returnTo }: { active?: boolean; returnTo?: RefObject<HTMLElement> } = {}): void {
  useFocusTrap(box, active);
  const back = useRef(returnTo);
  back.current = returnTo;
  useLayoutEffect(() => {
    const element = box.current;
    if (!active || !element) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const inert = inertOutside(element);
    return () => {
      for (const sibling of inert) sibling.inert = false;
      const target = back.current?.current ?? opener;
      if (target?.isConnected) target.focus();
    };
  }, [box, active]);
}
