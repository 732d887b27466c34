// @vitest-environment happy-dom
// @vitest-environment-options {"settings": {"navigation": {"disableChildFrameNavigation": true}}}
// A key pressed as soon as a dialog or a view in full screen is on screen is theirs: focus is
// inside, Escape closes, Tab goes round. Each case clicks outside act(), as the browser does, and
// presses the key once the render the click scheduled has drawn, before anything that waits for
// a paint has run.
import { render, type ComponentChild } from 'preact';
import { useRef } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { guardStorage } from '../../src/ground/storage';
import { HelpButton } from '../../src/layout/help_button';
import { SharePanel } from '../../src/layout/share_panel';
import { useFocusTrap } from '../../src/ui/focus_trap';
import { DeviceView } from '../../src/view/device_view';
import { mount, recordingCommands, shown, withCommands } from '../support/dom';
import { MemoryStorage } from '../support/memory_storage';
import { testStore } from '../support/page_store';
import { device } from '../support/records';

afterEach(() => {
  document.body.innerHTML = '';
});

const press = (key: string) => {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
};

const A = '10.0.0.7';

function deviceView(): ComponentChild {
  const { wrap } = testStore([device(A, 'mk8-0a1b2c')]);
  return wrap(
    withCommands(
      <DeviceView address={A} aliases={{}} locked={false} onToggleLock={() => undefined} getChannelName={() => null} />,
      recordingCommands().commands,
    ),
  );
}

describe('a key pressed as soon as what covers the page is on screen', () => {
  it.each([
    {
      what: 'the share dialog',
      page: () => <SharePanel url="http://10.0.0.2:8080" />,
      opener: 'Scan to open on another device',
      covering: () => document.querySelector('[role="dialog"]'),
      focused: 'Close',
    },
    {
      what: 'the documentation',
      page: () => <HelpButton storage={guardStorage(() => new MemoryStorage({ 'vl.help.seen': '1' }))} />,
      opener: 'Help / Documentation',
      covering: () => document.querySelector('[role="dialog"]'),
      focused: 'Close',
    },
    {
      what: 'a device view in full screen',
      page: deviceView,
      opener: 'Fullscreen this device',
      covering: () => document.querySelector('.device-view.is-fullscreen'),
      focused: 'Exit fullscreen (Esc)',
    },
  ])('finds focus in $what, and Escape closes it', async ({ page, opener, covering, focused }) => {
    mount(page());
    document.querySelector<HTMLButtonElement>(`[aria-label="${opener}"]`)!.click();
    await shown(covering);
    expect(document.activeElement?.getAttribute('aria-label')).toBe(focused);
    press('Escape');
    await shown(() => covering() === null);
    expect(document.activeElement?.getAttribute('aria-label')).toBe(opener);
  });

  it('goes round inside a dialog with Tab', () => {
    function Dialog() {
      const box = useRef<HTMLDivElement>(null);
      useFocusTrap(box);
      return (
        <div role="dialog" ref={box}>
          <button type="button">Close</button>
          <button type="button">Copy</button>
        </div>
      );
    }
    const container = document.body.appendChild(document.createElement('div'));
    render(<Dialog />, container);
    const [close, copy] = container.querySelectorAll('button');
    copy.focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(close);
    render(null, container);
  });
});
