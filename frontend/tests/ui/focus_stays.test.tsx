// @vitest-environment happy-dom
// Focus never falls to the page's body under a keyboard user: Enter and Escape in a field leave
// focus on it, a reset button that goes away hands focus to the nearest control, and a control
// disabled while the program was out of reach has focus again once it is back.
import type { ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { OVERVIEW } from '../../src/devices/selection';
import { ChannelNameEditor } from '../../src/panel/channel_name_editor';
import { DevicePanel } from '../../src/panel/device_panel';
import { DisplayNameEditor } from '../../src/panel/display_name_editor';
import { GainRangeEditor } from '../../src/panel/gain_range_editor';
import { useFocusThroughOutage } from '../../src/ui/focus_through_outage';
import { byText, fire, mount, recordingCommands, withCommands } from '../support/dom';
import { testStore } from '../support/page_store';
import { device } from '../support/records';

const A = '10.0.0.7';
const NAME = 'mk8-0a1b2c';

afterEach(() => {
  document.body.innerHTML = '';
});

const over = (node: ComponentChild) => testStore([device(A, NAME)]).wrap(withCommands(node, recordingCommands().commands));

const press = (element: Element, key: string) => fire(element, new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

describe('a field', () => {
  it.each([
    { what: 'the display name', node: () => <DisplayNameEditor address={A} aliases={{}} setAlias={() => undefined} />, label: 'Display name override' },
    { what: 'a gain range', node: () => <GainRangeEditor address={A} locked={false} />, label: 'max, CH 01' },
    {
      what: 'a channel name',
      node: () => <ChannelNameEditor address={A} deviceName={NAME} getChannelName={() => null} setChannelName={() => undefined} />,
      label: 'Rename CH 01',
    },
  ])('keeps focus on $what after Enter and after Escape', ({ node, label }) => {
    const view = mount(over(node()));
    const input = view.container.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
    act(() => input.focus());
    for (const key of ['Enter', 'Escape']) {
      press(input, key);
      expect(document.activeElement, key).toBe(input);
    }
  });
});

describe('a reset that goes away', () => {
  it('hands focus to the display name field', () => {
    const aliased = (aliases: Record<string, string>) => over(<DisplayNameEditor address={A} aliases={aliases} setAlias={() => undefined} />);
    const view = mount(aliased({ [NAME]: 'Stage left' }));
    const reset = view.container.querySelector<HTMLButtonElement>('[aria-label="Reset display name"]')!;
    act(() => reset.focus());
    act(() => reset.click());
    view.rerender(aliased({}));
    expect(view.container.querySelector('[aria-label="Reset display name"]')).toBeNull();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Display name override');
  });

  it('hands focus to the channel name field', () => {
    const named = (name: string | null) =>
      over(<ChannelNameEditor address={A} deviceName={NAME} getChannelName={(_, i) => (i === 0 ? name : null)} setChannelName={() => undefined} />);
    const view = mount(named('Kickdr'));
    const reset = view.container.querySelector<HTMLButtonElement>('[aria-label="Reset CH 01 name"]')!;
    act(() => reset.focus());
    act(() => reset.click());
    view.rerender(named(null));
    expect(view.container.querySelector('[aria-label="Reset CH 01 name"]')).toBeNull();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Rename CH 01');
  });

  it('hands focus from "Reset order" to the control before it', () => {
    const page = (customised: boolean) =>
      over(
        <>
          <button type="button">Next page</button>
          <DevicePanel
            selection={OVERVIEW}
            address={null}
            deviceCount={2}
            locked={false}
            aliases={{}}
            setAlias={() => undefined}
            orderCustomised={customised}
            resetOrder={() => undefined}
            getChannelName={() => null}
            setChannelName={() => undefined}
          />
        </>,
      );
    const view = mount(page(true));
    const reset = [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Reset order')!;
    act(() => reset.focus());
    act(() => reset.click());
    view.rerender(page(false));
    expect(document.activeElement?.textContent).toBe('Next page');
  });
});

describe('a control disabled while the program is out of reach', () => {
  /** A device's view while the program is reachable (`connected`), drawn or not (`shown`). */
  function Page({ connected, device = A, shown = true }: { connected: boolean; device?: string; shown?: boolean }) {
    useFocusThroughOutage(connected);
    return (
      <>
        {shown && (
          <section data-device={device}>
            <button type="button" aria-label="48V, CH 01" disabled={!connected}>
              48V
            </button>
          </section>
        )}
        <button type="button">Elsewhere</button>
      </>
    );
  }

  /** What the browser does with focus on a control that turns disabled or goes away. */
  const focusFallsToBody = () => act(() => document.body.focus());
  /** Lets the page see what changed in it since. */
  const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
  const phantom = (view: { container: HTMLElement }) => view.container.querySelector<HTMLButtonElement>('[aria-label="48V, CH 01"]');

  it('has focus again when the program is back, unless focus went elsewhere meanwhile', async () => {
    const view = mount(<Page connected />);
    const first = phantom(view)!;
    act(() => first.focus());
    view.rerender(<Page connected={false} />);
    focusFallsToBody();
    view.rerender(<Page connected />);
    await settle();
    expect(document.activeElement).toBe(first);

    view.rerender(<Page connected={false} />);
    focusFallsToBody();
    const elsewhere = byText(view.container, 'button', 'Elsewhere');
    act(() => elsewhere.focus());
    view.rerender(<Page connected />);
    await settle();
    expect(document.activeElement).toBe(elsewhere);
  });

  it("finds its control drawn anew once the device is back, not another device's, and waits no more once a key is pressed", async () => {
    const view = mount(<Page connected />);
    const restart = async () => {
      view.rerender(<Page connected={false} />);
      // The program restarted: its device list is empty until the device is found again.
      view.rerender(<Page connected={false} shown={false} />);
      focusFallsToBody();
      view.rerender(<Page connected shown={false} />);
      await settle();
      expect(document.activeElement).toBe(document.body);
    };
    act(() => phantom(view)!.focus());
    await restart();
    view.rerender(<Page connected device="10.0.0.8" />);
    await settle();
    expect(document.activeElement, "another device's 48V").toBe(document.body);
    view.rerender(<Page connected />);
    await settle();
    expect(document.activeElement, 'the 48V drawn anew').toBe(phantom(view));

    await restart();
    press(document.body, 'Tab');
    view.rerender(<Page connected />);
    await settle();
    expect(document.activeElement, 'after a key').toBe(document.body);
  });
});
