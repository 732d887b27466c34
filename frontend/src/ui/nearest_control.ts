// Where focus goes when the control that has it is about to go away: the control that Shift+Tab
// would reach from it, else the one Tab would. Main thread only.

const TABBABLE = 'a[href],button:not(:disabled),input:not(:disabled),select:not(:disabled),textarea:not(:disabled),[tabindex="0"]';

/** The tabbable control nearest before `element` in document order, else the nearest after it; null when there is none. */
export function nearestControl(element: HTMLElement): HTMLElement | null {
  let before: HTMLElement | null = null;
  for (const control of document.querySelectorAll<HTMLElement>(TABBABLE)) {
    if (element.contains(control) || control.closest('[inert]')) continue;
    if (element.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_PRECEDING) before = control;
    else return before ?? control;
  }
  return before;
}
