// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeviceListPanel } from '../../src/devices/device_list_panel';
import { OverviewGrid } from '../../src/devices/overview_grid';
import { ClipLatchContext } from '../../src/meter/use_clip_latch';
import { applyOrder } from '../../src/settings/device_order_setting';
import type { DeviceEntry } from '../../src/store/device_order';
import type { DeviceRecord } from '../../src/store/records';
import { click, countDraws, fire, mount } from '../support/dom';
import { ManualFrames, testStore } from '../support/page_store';
import { device } from '../support/records';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

const five = ['a', 'b', 'c', 'd', 'e'].map((n, i) => device(`10.0.0.${i + 2}`, `mk8-${n}`, { channels: [] }));

const entries = (devices: DeviceRecord[]): DeviceEntry[] => devices.map(({ address, device_name }) => ({ address, device_name }));

function grid(devices: DeviceRecord[], order: string[] = []) {
  const swaps: [string, string][] = [];
  const { wrap, apply } = testStore(devices, new ManualFrames());
  const props = {
    applyOrder: (list: readonly DeviceEntry[]) => applyOrder(order, list),
    swap: (_: readonly DeviceEntry[], a: string, b: string) => swaps.push([a, b]),
    aliases: {},
    isLocked: () => false,
    getChannelName: () => null,
  };
  const view = mount(wrap(<OverviewGrid devices={entries(devices)} {...props} />));
  const redraw = (list: DeviceRecord[]) => {
    apply({ type: 'DeviceList', payload: list });
    view.rerender(wrap(<OverviewGrid devices={entries(list)} {...props} />));
  };
  return { view, swaps, redraw };
}

const tileNames = (root: HTMLElement) => [...root.querySelectorAll('.tile-name')].map((e) => e.textContent);

describe('overview', () => {
  it('pages four tiles at a time and falls back to the last page when devices go', () => {
    const { view, redraw } = grid(five);
    expect(view.container.querySelector('.view-subtitle')!.textContent).toBe('5 devices · Page 1 / 2');
    expect(tileNames(view.container)).toEqual(['mk8-A', 'mk8-B', 'mk8-C', 'mk8-D']);
    expect(view.container.querySelector<HTMLButtonElement>('[aria-label="Previous page"]')!.disabled).toBe(true);
    click(view.container.querySelector('[aria-label="Next page"]')!);
    expect(tileNames(view.container)).toEqual(['mk8-E']);
    redraw(five.slice(0, 4));
    expect(tileNames(view.container)).toEqual(['mk8-A', 'mk8-B', 'mk8-C', 'mk8-D']);
    expect(view.container.querySelector('.overview-pager')).toBeNull();
    expect(view.container.querySelector('.view-subtitle')!.textContent).toBe('4 devices');
  });

  it('orders tiles by the stored order and lets only named devices be dragged', () => {
    const unnamed = device('10.0.0.9', null, { channels: [] });
    const { view } = grid([...five.slice(0, 2), unnamed], ['mk8-b', 'mk8-a']);
    expect(tileNames(view.container)).toEqual(['mk8-B', 'mk8-A', 'VL-MK8+']);
    const headers = [...view.container.querySelectorAll<HTMLElement>('.tile-header')];
    expect(headers.map((h) => h.getAttribute('draggable') === 'true')).toEqual([true, true, false]);
    expect(view.container.textContent).toContain('No channels');
  });

  it('moves a tile by its grip with the arrow keys, to its neighbour, onto the page it lands on', () => {
    const unnamed = device('10.0.0.9', null, { channels: [] });
    const { view, swaps } = grid([...five, unnamed]);
    const grip = (name: string) => view.container.querySelector<HTMLElement>(`[aria-label="Move ${name}"]`)!;
    const press = (name: string, key: string) => fire(grip(name), new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    expect(view.container.querySelectorAll('.tile-grip')).toHaveLength(4);
    press('mk8-B', 'ArrowRight');
    press('mk8-B', 'ArrowLeft');
    press('mk8-A', 'ArrowLeft');
    press('mk8-D', 'ArrowDown');
    expect(swaps).toEqual([
      ['mk8-b', 'mk8-c'],
      ['mk8-b', 'mk8-a'],
    ]);
    press('mk8-C', 'ArrowDown');
    expect(swaps.at(-1)).toEqual(['mk8-c', 'mk8-e']);
    expect(view.container.querySelector('.view-subtitle')!.textContent).toBe('6 devices · Page 2 / 2');
    // The unnamed device has no grip and takes no move.
    press('mk8-E', 'ArrowRight');
    expect(swaps).toHaveLength(3);
  });

  it('tells a screen reader, politely, where a tile moved by key now stands', () => {
    const { view } = grid(five);
    const region = view.container.querySelector('.overview [role="status"][aria-live="polite"]')!;
    expect(region.textContent).toBe('');
    fire(view.container.querySelector('[aria-label="Move mk8-B"]')!, new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
    expect(region.textContent).toBe('mk8-B moved to place 3 of 5');
    fire(view.container.querySelector('[aria-label="Move mk8-A"]')!, new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    expect(region.textContent).toBe('mk8-A moved to place 3 of 5');
  });

  it('says so without devices', () => {
    const { view } = grid([]);
    expect(view.container.textContent).toContain('0 devices');
    expect(view.container.textContent).toContain('No devices to display.');
  });
});

/** A clip latch with the given devices' channels latched. */
function latchOf(clipped: Set<string>) {
  return { isClipped: () => false, hasClip: (address: string) => clipped.has(address), clearClip: () => undefined };
}

describe('device list', () => {
  it('lists devices with their status, address and clip mark, and selects one', () => {
    const chosen: string[] = [];
    const devices = [device('10.0.0.2', 'mk8-0a1b2c'), device('10.0.0.3', 'studio', { online: false })];
    const { wrap } = testStore(devices, new ManualFrames());
    const view = mount(
      wrap(
        <ClipLatchContext.Provider value={latchOf(new Set(['10.0.0.2']))}>
          <DeviceListPanel devices={entries(devices)} selection="10.0.0.3" onSelect={(s) => chosen.push(s)} aliases={{ studio: 'Studio B' }} />
        </ClipLatchContext.Provider>,
      ),
    );
    const rows = [...view.container.querySelectorAll<HTMLElement>('.device-row')];
    expect(view.container.querySelector('.device-list-caption')!.textContent).toBe('Discovered · 2');
    expect(rows[0].textContent).toBe('OverviewAll 2 devices');
    expect(rows[1].textContent).toBe('mk8-0A1B2CVL-MK8+ · 10.0.0.2');
    expect(rows[1].querySelector('[aria-label="Clip detected"]')).not.toBeNull();
    expect(rows[2].textContent).toBe('Studio BVL-MK8+ · 10.0.0.3⚠ Not broadcasting');
    expect(rows[2].classList.contains('is-selected')).toBe(true);
    click(rows[0]);
    click(rows[1]);
    expect(chosen).toEqual(['__overview__', '10.0.0.2']);
  });

  it('redraws a row when its status, name, clip mark or selection changes, and for nothing else', () => {
    const first = device('10.0.0.2', 'studio');
    const { wrap, show, store } = testStore([first]);
    const clipped = new Set<string>();
    const list = (selection: string, aliases: Record<string, string>) =>
      wrap(
        <ClipLatchContext.Provider value={latchOf(clipped)}>
          <DeviceListPanel devices={entries([first])} selection={selection} onSelect={() => undefined} aliases={aliases} />
        </ClipLatchContext.Provider>,
      );
    const view = mount(list('10.0.0.2', {}));
    const row = view.container.querySelectorAll<HTMLElement>('.device-row')[1];
    const draws = countDraws('DeviceRowView');
    // New meter readings and a new time: nothing the row shows.
    show({ ...first, last_seen: '2026-03-01T10:15:31.250Z', channels: first.channels.map((c) => ({ ...c, meter_peak: -1 })) });
    expect(draws.count).toBe(0);
    show({ ...first, online: false });
    expect(row.textContent).toBe('studioVL-MK8+ · 10.0.0.2⚠ Not broadcasting');
    view.rerender(list('10.0.0.2', { studio: 'Studio B' }));
    expect(row.querySelector('.device-row-name')!.textContent).toBe('Studio B');
    clipped.add('10.0.0.2');
    act(() => store.touch('10.0.0.2'));
    act(() => void vi.advanceTimersToNextFrame());
    expect(row.querySelector('[aria-label="Clip detected"]')).not.toBeNull();
    view.rerender(list('__overview__', { studio: 'Studio B' }));
    expect(row.classList.contains('is-selected')).toBe(false);
    expect(draws.count).toBe(4);
    draws.stop();
    expect(view.container.querySelectorAll<HTMLElement>('.device-row')[1]).toBe(row);
  });
});
