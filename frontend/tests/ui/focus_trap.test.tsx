// @vitest-environment happy-dom
import { useRef } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { trappedTabTarget, useFocusTrap } from '../../src/ui/focus_trap';
import { fire, mount } from '../support/dom';

// An open dialog listens on the document: each test closes its own.
const opened: { unmount(): void }[] = [];

afterEach(() => {
  for (const view of opened.splice(0)) view.unmount();
  document.body.innerHTML = '';
});

function Dialog() {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box);
  return (
    <div role="dialog" ref={box}>
      <button type="button">Close</button>
      <button type="button" disabled>
        Off
      </button>
      <input aria-label="Text" />
      <button type="button">Copy</button>
    </div>
  );
}

function open() {
  const outside = document.createElement('button');
  document.body.appendChild(outside);
  const view = mount(<Dialog />);
  opened.push(view);
  const [close, , text, copy] = [...view.container.querySelectorAll<HTMLElement>('button, input')];
  const tab = (backwards: boolean) => {
    const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey: backwards, bubbles: true, cancelable: true });
    fire(document.activeElement ?? document.body, event);
    return event.defaultPrevented;
  };
  return { outside, close, text, copy, tab };
}

describe('focus trap', () => {
  it.each([
    { from: 'copy', backwards: false, to: 'close' },
    { from: 'close', backwards: true, to: 'copy' },
    { from: 'outside', backwards: false, to: 'close' },
    { from: 'outside', backwards: true, to: 'copy' },
    { from: 'close', backwards: false, to: null },
    { from: 'text', backwards: true, to: null },
  ] as const)('Tab (backwards $backwards) from $from goes to $to, else where the browser takes it', ({ from, backwards, to }) => {
    const outside = document.createElement('button');
    const [close, text, copy] = ['Close', 'Text', 'Copy'].map((name) => Object.assign(document.createElement('button'), { textContent: name }));
    const elements = { outside, close, text, copy };
    expect(trappedTabTarget([close, text, copy], elements[from], backwards)).toBe(to === null ? null : elements[to]);
  });

  it('wraps Tab at either end of an open dialog and leaves the keys between to the browser', () => {
    const { close, text, copy, tab } = open();
    copy.focus();
    expect(tab(false)).toBe(true);
    expect(document.activeElement).toBe(close);
    expect(tab(true)).toBe(true);
    expect(document.activeElement).toBe(copy);
    text.focus();
    expect(tab(false)).toBe(false);
  });

  it('brings focus that got out back to the first control, and lets go once closed', () => {
    const { outside, close } = open();
    outside.focus();
    expect(document.activeElement).toBe(close);
    for (const view of opened.splice(0)) view.unmount();
    outside.focus();
    expect(document.activeElement).toBe(outside);
  });

  it('leaves a dialog without controls to the browser', () => {
    expect(trappedTabTarget([], document.body, false)).toBeNull();
  });
});
