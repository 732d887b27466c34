// Controls that send commands are disabled while the program is out of reach, and a disabled
// control loses focus to the page's body; after a restart of the program a device's view may even
// be drawn anew, with new controls, once the device is back. This keeps the control that had
// focus as the connection went, by what it is (its device, its kind and its name), and once the
// connection is back gives focus to that control, or the one drawn in its place, as soon as it is
// there and enabled, unless the user has moved on meanwhile: focus is elsewhere, or a key or the
// pointer was pressed. Main thread only.
import { useEffect, useRef } from 'preact/hooks';

/** What a control is, so that the one drawn in its place is found again. */
interface KeptControl {
  element: HTMLElement;
  /** The address of the device whose view holds it (`data-device`), or null. */
  device: string | null;
  tag: string;
  name: string;
}

const DEVICE_SCOPE = '[data-device]';

function controlName(element: Element): string {
  return element.getAttribute('aria-label') ?? element.textContent?.trim() ?? '';
}

function deviceOf(element: Element): string | null {
  return element.closest<HTMLElement>(DEVICE_SCOPE)?.dataset.device ?? null;
}

function keptControl(focused: Element | null): KeptControl | null {
  if (!(focused instanceof HTMLElement) || focused === document.body) return null;
  return { element: focused, device: deviceOf(focused), tag: focused.tagName, name: controlName(focused) };
}

const usable = (element: HTMLElement) => element.isConnected && !(element as HTMLButtonElement).disabled && !element.closest('[inert]');

/** The kept control when it is still on the page, else the one control of the same device, kind and name; null while there is none that takes focus. */
function findControl(kept: KeptControl): HTMLElement | null {
  if (kept.element.isConnected) return usable(kept.element) ? kept.element : null;
  const matches = [...document.querySelectorAll<HTMLElement>(kept.tag)].filter(
    (element) => controlName(element) === kept.name && deviceOf(element) === kept.device,
  );
  return matches.length === 1 && usable(matches[0]) ? matches[0] : null;
}

/** Gives focus to the kept control once it can take it; returns what stops waiting for it. */
function giveFocusBack(kept: KeptControl): () => void {
  const observer = new MutationObserver(() => attempt());
  const stop = () => {
    observer.disconnect();
    document.removeEventListener('keydown', stop, true);
    document.removeEventListener('pointerdown', stop, true);
  };
  const attempt = () => {
    const focused = document.activeElement;
    if (focused !== null && focused !== document.body) return stop();
    const control = findControl(kept);
    if (!control) return;
    stop();
    control.focus();
  };
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled', 'inert', 'data-device', 'aria-label'] });
  document.addEventListener('keydown', stop, true);
  document.addEventListener('pointerdown', stop, true);
  attempt();
  return stop;
}

export function useFocusThroughOutage(connected: boolean): void {
  const kept = useRef<KeptControl | null>(null);
  const was = useRef(connected);
  // Read while drawing, before the controls are disabled and the browser moves focus away.
  if (was.current !== connected) {
    was.current = connected;
    if (!connected) kept.current = keptControl(document.activeElement);
  }
  // After the drawing that the connection's return causes, which enables the controls.
  useEffect(() => {
    const control = kept.current;
    if (!connected || !control) return;
    kept.current = null;
    return giveFocusBack(control);
  }, [connected]);
}
