// @vitest-environment happy-dom
// While the program cannot be reached the device stays on screen, but says so: its status reads
// "Disconnected", its meters read stale, "Last seen" keeps counting from the last message, and no
// control that sends a command can be used. The connection back makes all of it live again. The
// overview and the device list say so too, no status dot claims a live device, and screen readers
// hear of the change.
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceListPanel } from '../../src/devices/device_list_panel';
import { OverviewGrid } from '../../src/devices/overview_grid';
import { ConnectionAnnouncement } from '../../src/layout/connection_announcement';
import { InterfaceSelector } from '../../src/layout/interface_selector';
import { DevicePanel } from '../../src/panel/device_panel';
import { DeviceView } from '../../src/view/device_view';
import { click, mount, recordingCommands, withCommands } from '../support/dom';
import { testStore } from '../support/page_store';
import { device, networkInterface } from '../support/records';

const A = '10.0.0.7';
const LAST_MESSAGE = Date.parse('2026-03-01T10:15:30.250Z');

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'performance', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  vi.setSystemTime(LAST_MESSAGE + 1000);
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

function deviceScreen(connected: boolean) {
  const { commands, sent } = recordingCommands();
  const { wrap } = testStore([device(A, 'mk8-0a1b2c', { last_seen: new Date(LAST_MESSAGE).toISOString() })]);
  const screen = (isConnected: boolean) =>
    wrap(
      withCommands(
        <>
          <DeviceView address={A} aliases={{}} locked={false} onToggleLock={() => undefined} getChannelName={() => null} />
          <DevicePanel
            selection={A}
            address={A}
            deviceCount={1}
            locked={false}
            aliases={{}}
            setAlias={() => undefined}
            orderCustomised={false}
            resetOrder={() => undefined}
            getChannelName={() => null}
            setChannelName={() => undefined}
          />
        </>,
        commands,
        isConnected,
      ),
    );
  const view = mount(screen(connected));
  const root = view.container;
  const infoRow = (label: string) =>
    [...root.querySelectorAll('.info-row')].find((row) => row.querySelector('.info-label')?.textContent === label)?.querySelector('.info-value')
      ?.textContent;
  // Everything that sends a command: strip buttons and faders, and the panel's device settings.
  const commandControls = () => [
    ...root.querySelectorAll<HTMLButtonElement | HTMLInputElement>(
      '.channel-strip .channel-btn, .fader-input, .sample-rate-group button, .graduation-grid button, .led-slider, .range-field, .name-field',
    ),
    ...[...root.querySelectorAll<HTMLButtonElement>('.panel-button')].filter((b) => b.textContent?.includes('gain pots')),
  ];
  return { root, sent, infoRow, commandControls, reconnect: () => view.rerender(screen(true)) };
}

const wait = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

describe('a device on screen while the program cannot be reached', () => {
  it('says "Disconnected" with a red dot instead of "Live", in the view and in the panel', () => {
    const { root, infoRow } = deviceScreen(false);
    expect(root.querySelector('.device-status')!.textContent).toBe('Disconnected');
    expect(root.querySelector('.device-status .status-dot')!.classList.contains('status-dot-disconnected')).toBe(true);
    expect(infoRow('Status')).toBe('Disconnected');
  });

  it('says "Disconnected" with a red dot in full screen too, and no more once reconnected', () => {
    const screen = deviceScreen(false);
    click(screen.root.querySelector('[aria-label="Fullscreen this device"]')!);
    const status = () => screen.root.querySelector('.device-view.is-fullscreen .device-status');
    expect(status()!.textContent).toBe('Disconnected');
    expect(status()!.querySelector('.status-dot')!.classList.contains('status-dot-disconnected')).toBe(true);
    screen.reconnect();
    expect(screen.root.querySelector('.device-view.is-fullscreen')).not.toBeNull();
    expect(status()).toBeNull();
  });

  it('shows every meter stale and disables every control that sends, then lives again on reconnection', () => {
    const screen = deviceScreen(false);
    expect(screen.root.querySelectorAll('.vu-meter')).toHaveLength(8);
    expect(screen.root.querySelectorAll('.vu-meter.is-stalled')).toHaveLength(8);
    const controls = screen.commandControls();
    expect(controls.length).toBeGreaterThan(8 * 7);
    expect(controls.filter((c) => !c.disabled).map((c) => c.outerHTML.slice(0, 80))).toEqual([]);
    for (const control of controls) control.click();
    expect(screen.sent).toEqual([]);

    screen.reconnect();
    expect(screen.root.querySelector('.device-status')!.textContent).toBe('Live');
    expect(screen.root.querySelectorAll('.vu-meter.is-stalled')).toHaveLength(0);
    expect(screen.commandControls().every((c) => !c.disabled)).toBe(true);
  });

  it('keeps "Last seen" counting from the last message with no message arriving', () => {
    const { infoRow } = deviceScreen(false);
    expect(infoRow('Last seen')).toBe('just now');
    wait(3999);
    expect(infoRow('Last seen')).toBe('just now');
    wait(1);
    expect(infoRow('Last seen')).toBe('5s ago');
    wait(7000);
    expect(infoRow('Last seen')).toBe('12s ago');
    wait(60_000);
    expect(infoRow('Last seen')).toBe('1m ago');
  });
});

describe('the other screens while the program cannot be reached', () => {
  it.each([true, false])('the overview, its tiles, the device list and the interface selector say so (connected %s)', (connected) => {
    const d = device(A, 'mk8-0a1b2c', { channels: [] });
    const { wrap } = testStore([d]);
    const entries = [{ address: A, device_name: d.device_name }];
    const { commands } = recordingCommands();
    const view = mount(
      wrap(
        withCommands(
          <>
            <InterfaceSelector interfaces={[networkInterface('eth0', '10.0.0.1')]} activeInterface="eth0" />
            <DeviceListPanel devices={entries} selection={A} onSelect={() => undefined} aliases={{}} />
            <OverviewGrid devices={entries} applyOrder={(list) => [...list]} swap={() => undefined} aliases={{}} isLocked={() => false} getChannelName={() => null} />
          </>,
          commands,
          connected,
        ),
      ),
    );
    const root = view.container;
    const dots = [...root.querySelectorAll('.device-row .status-dot, .tile-header .status-dot')].map((dot) => dot.className);
    expect(dots).toHaveLength(2);
    expect(dots.every((c) => c.includes(connected ? 'status-dot-online' : 'status-dot-disconnected'))).toBe(true);
    expect(root.querySelector('.iface-dot')!.className).toBe(connected ? 'iface-dot is-active' : 'iface-dot is-disconnected');
    expect(root.querySelector('.overview-header .device-status')?.textContent).toBe(connected ? undefined : 'Disconnected');
  });

  it('is announced to screen readers once the page has been connected, from a layer that no dialog makes inert', () => {
    const seen = (states: boolean[]) => {
      const view = mount(<ConnectionAnnouncement connected={states[0]} />);
      const region = document.querySelector('[data-over-covers] > [role="status"]')!;
      expect(region.getAttribute('aria-live')).toBe('polite');
      const texts = states.map((connected) => {
        view.rerender(<ConnectionAnnouncement connected={connected} />);
        return region.textContent;
      });
      view.unmount();
      return texts;
    };
    expect(seen([false, false, true, false, true])).toEqual(['', '', 'Connected', 'Disconnected. Reconnecting…', 'Connected']);
  });
});
