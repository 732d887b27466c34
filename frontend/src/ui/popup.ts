// A list that pops up under its button (the interface list, the phone's menu) and behaves as a
// list box or a menu does for the keyboard: it opens with focus on an item, the arrow keys move
// focus from item to item (round from either end), Home and End to the first and the last, Escape
// closes it and gives focus back to its button; it closes when focus leaves it or the pointer
// presses outside it. Main thread only.
import type { RefObject } from 'preact';
import { useCallback, useLayoutEffect } from 'preact/hooks';

/** The item a key moves focus to, from the item at `index` (-1: none) of `count`; null for other keys. */
export function nextItem(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return (index + 1) % count;
    case 'ArrowUp':
      return index <= 0 ? count - 1 : index - 1;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export interface PopupOptions {
  open: boolean;
  setOpen(open: boolean): void;
  /** Holds the button and the list; a press or focus outside it closes the list. */
  root: RefObject<HTMLElement>;
  button: RefObject<HTMLElement>;
  /** The list's items, in order. */
  items(): HTMLElement[];
  /** The item that takes focus when the list opens. */
  first(items: HTMLElement[]): HTMLElement | undefined;
}

export function usePopup({ open, setOpen, root, button, items, first }: PopupOptions): {
  /** Closes the list; with `refocus`, focus goes back to its button. */
  close(refocus: boolean): void;
  /** For the list: the keys that move focus, choose and close. */
  onListKeyDown(event: KeyboardEvent): void;
  /** For the button: an arrow key opens the list. */
  onButtonKeyDown(event: KeyboardEvent): void;
} {
  const close = useCallback(
    (refocus: boolean) => {
      setOpen(false);
      if (refocus) button.current?.focus();
    },
    [setOpen, button],
  );

  // Before the browser paints the list: a key pressed as soon as it is on screen goes to an item,
  // not to the button.
  useLayoutEffect(() => {
    const element = root.current;
    if (!open || !element) return;
    first(items())?.focus();
    const onPress = (event: MouseEvent) => {
      if (!element.contains(event.target as Node)) close(false);
    };
    const onFocusOut = (event: FocusEvent) => {
      const to = event.relatedTarget as Node | null;
      if (to && !element.contains(to)) close(false);
    };
    document.addEventListener('mousedown', onPress);
    element.addEventListener('focusout', onFocusOut);
    return () => {
      document.removeEventListener('mousedown', onPress);
      element.removeEventListener('focusout', onFocusOut);
    };
    // Focus goes to the first item when the list opens, not again when what it shows changes.
  }, [open]);

  const onListKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
      return;
    }
    const list = items();
    const at = list.indexOf(document.activeElement as HTMLElement);
    if ((event.key === 'Enter' || event.key === ' ') && at >= 0) {
      event.preventDefault();
      list[at].click();
      return;
    }
    const next = nextItem(event.key, at, list.length);
    if (next === null) return;
    event.preventDefault();
    list[next].focus();
  };

  const onButtonKeyDown = (event: KeyboardEvent) => {
    if (open || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    setOpen(true);
  };

  return { close, onListKeyDown, onButtonKeyDown };
}
