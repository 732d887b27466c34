// @vitest-environment happy-dom
// The interface list and the phone's "More" menu answer the keyboard as a list box and a menu do:
// they open with focus on an item, arrow keys move it round, Escape closes and gives focus back to
// the button, and focus leaving closes them.
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { InterfaceSelector } from '../../src/layout/interface_selector';
import { NarrowMenu } from '../../src/layout/narrow_menu';
import { nextItem } from '../../src/ui/popup';
import { click, fire, mount, recordingCommands, shown, withCommands } from '../support/dom';
import { networkInterface } from '../support/records';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('nextItem', () => {
  it.each([
    ['ArrowDown', 0, 1],
    ['ArrowDown', 2, 0],
    ['ArrowDown', -1, 0],
    ['ArrowUp', 1, 0],
    ['ArrowUp', 0, 2],
    ['ArrowUp', -1, 2],
    ['Home', 2, 0],
    ['End', 0, 2],
    ['a', 1, null],
  ] as const)('%s from %i of 3 goes to %j', (key, from, to) => {
    expect(nextItem(key, from, 3)).toBe(to);
  });

  it('has nowhere to go in an empty list', () => {
    expect(nextItem('ArrowDown', -1, 0)).toBeNull();
  });
});

const interfaces = [networkInterface('lo', '127.0.0.1'), networkInterface('eth0', '10.0.0.2'), networkInterface('wlan0', '10.0.1.2')];

const key = (name: string) => fire(document.activeElement!, new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
const focused = () => document.activeElement?.textContent;

function selector() {
  const { commands, sent } = recordingCommands();
  const view = mount(withCommands(<InterfaceSelector interfaces={interfaces} activeInterface="eth0" />, commands));
  const button = view.container.querySelector<HTMLButtonElement>('.iface-button')!;
  const list = () => view.container.querySelector('[role="listbox"]');
  return { view, sent, button, list };
}

describe('the interface list', () => {
  it('opens on the active interface, moves with the arrow keys, chooses with Enter and gives focus back', () => {
    const { sent, button, list } = selector();
    click(button);
    expect(focused()).toBe('eth010.0.0.2');
    key('ArrowDown');
    expect(focused()).toBe('wlan010.0.1.2');
    key('ArrowDown');
    expect(focused()).toBe('lo127.0.0.1');
    key('End');
    key('Enter');
    expect(sent).toEqual([{ action: 'set_interface', payload: { name: 'wlan0' } }]);
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('opens from the button with an arrow key, and Escape closes it and gives focus back', () => {
    const { button, list, sent } = selector();
    act(() => button.focus());
    key('ArrowDown');
    expect(list()).not.toBeNull();
    key('Escape');
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(sent).toEqual([]);
  });

  it('closes when focus leaves it', () => {
    const { button, list } = selector();
    const elsewhere = document.body.appendChild(document.createElement('button'));
    click(button);
    act(() => elsewhere.focus());
    expect(list()).toBeNull();
    expect(document.activeElement).toBe(elsewhere);
  });

  it('holds options only, none with a control inside', () => {
    const { button, list } = selector();
    click(button);
    const options = [...list()!.children];
    expect(options.map((o) => [o.getAttribute('role'), o.getAttribute('aria-selected')])).toEqual([
      ['option', 'false'],
      ['option', 'true'],
      ['option', 'false'],
    ]);
    expect(list()!.querySelectorAll('button, input, a')).toHaveLength(0);
  });
});

describe('a key pressed as soon as a list is on screen', () => {
  // Outside act(): the page draws the list as the browser would, and the key comes in the next
  // task, before anything that waits for a paint has run.
  it('reaches the interface list', async () => {
    const { button, list } = selector();
    button.click();
    await shown(list);
    expect(focused()).toBe('eth010.0.0.2');
    key('ArrowDown');
    expect(focused()).toBe('wlan010.0.1.2');
  });

  it('reaches the phone\'s menu', async () => {
    const view = mount(
      withCommands(<NarrowMenu interfaces={interfaces} activeInterface="eth0" theme="dark" toggleTheme={() => undefined} />, recordingCommands().commands),
    );
    view.container.querySelector<HTMLButtonElement>('[aria-label="More"]')!.click();
    await shown(() => view.container.querySelector('[role="menu"]'));
    key('ArrowUp');
    expect(focused()).toMatch(/^Theme/);
  });
});

describe('the phone\'s "More" menu', () => {
  it('opens on its first item, goes round with the arrow keys, closes with Escape and gives focus back', () => {
    const themes: string[] = [];
    const view = mount(
      withCommands(
        <NarrowMenu interfaces={interfaces.slice(0, 2)} activeInterface="eth0" theme="dark" toggleTheme={() => themes.push('toggled')} />,
        recordingCommands().commands,
      ),
    );
    const button = view.container.querySelector<HTMLButtonElement>('[aria-label="More"]')!;
    click(button);
    const items = () => [...view.container.querySelectorAll('[role="menu"] [role^="menuitem"]')];
    expect(items().map((i) => [i.getAttribute('role'), i.getAttribute('aria-checked')])).toEqual([
      ['menuitemradio', 'false'],
      ['menuitemradio', 'true'],
      ['menuitem', null],
    ]);
    expect(document.activeElement).toBe(items()[0]);
    key('ArrowUp');
    expect(document.activeElement).toBe(items()[2]);
    key('ArrowDown');
    expect(document.activeElement).toBe(items()[0]);
    key('Escape');
    expect(view.container.querySelector('[role="menu"]')).toBeNull();
    expect(document.activeElement).toBe(button);
    click(button);
    key('End');
    key(' ');
    expect(themes).toEqual(['toggled']);
    expect(document.activeElement).toBe(button);
  });
});
