// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { DeviceListPanel } from '../../src/devices/device_list_panel';
import { OverviewGrid } from '../../src/devices/overview_grid';
import { applyOrder } from '../../src/settings/device_order_setting';
import type { DeviceRecord } from '../../src/store/records';
import { click, mount } from '../support/dom';
import { device } from '../support/records';

afterEach(() => {
  document.body.innerHTML = '';
});

const five = ['a', 'b', 'c', 'd', 'e'].map((n, i) => device(`10.0.0.${i + 2}`, `mk8-${n}`, { channels: [] }));

function grid(devices: DeviceRecord[], order: string[] = []) {
  const swaps: [string, string][] = [];
  const props = {
    applyOrder: (list: readonly DeviceRecord[]) => applyOrder(order, list),
    swap: (_: readonly DeviceRecord[], a: string, b: string) => swaps.push([a, b]),
    aliases: {},
    isLocked: () => false,
    getChannelName: () => null,
  };
  const view = mount(<OverviewGrid devices={devices} {...props} />);
  return { view, swaps, redraw: (list: DeviceRecord[]) => view.rerender(<OverviewGrid devices={list} {...props} />) };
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

  it('says so without devices', () => {
    const { view } = grid([]);
    expect(view.container.textContent).toContain('0 devices');
    expect(view.container.textContent).toContain('No devices to display.');
  });
});

describe('device list', () => {
  it('lists devices with their status, address and clip mark, and selects one', () => {
    const chosen: string[] = [];
    const devices = [device('10.0.0.2', 'mk8-0a1b2c'), device('10.0.0.3', 'studio', { online: false })];
    const view = mount(
      <DeviceListPanel
        devices={devices}
        selection="10.0.0.3"
        onSelect={(s) => chosen.push(s)}
        aliases={{ studio: 'Studio B' }}
        clippedAddresses={new Set(['10.0.0.2'])}
      />,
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

  it('redraws a row when its status, name, clip mark or selection changes', () => {
    const list = (devices: DeviceRecord[], selection: string, aliases: Record<string, string>, clipped: string[]) => (
      <DeviceListPanel devices={devices} selection={selection} onSelect={() => undefined} aliases={aliases} clippedAddresses={new Set(clipped)} />
    );
    const rowOf = (root: HTMLElement) => root.querySelectorAll<HTMLElement>('.device-row')[1];
    const first = device('10.0.0.2', 'studio');
    const view = mount(list([first], '10.0.0.2', {}, []));
    const row = rowOf(view.container);
    view.rerender(list([{ ...first, online: false }], '10.0.0.2', {}, []));
    expect(row.textContent).toBe('studioVL-MK8+ · 10.0.0.2⚠ Not broadcasting');
    view.rerender(list([{ ...first, online: false }], '10.0.0.2', { studio: 'Studio B' }, ['10.0.0.2']));
    expect(row.querySelector('.device-row-name')!.textContent).toBe('Studio B');
    expect(row.querySelector('[aria-label="Clip detected"]')).not.toBeNull();
    view.rerender(list([first], '__overview__', { studio: 'Studio B' }, []));
    expect(row.textContent).toBe('Studio BVL-MK8+ · 10.0.0.2');
    expect(row.classList.contains('is-selected')).toBe(false);
    expect(rowOf(view.container)).toBe(row);
  });
});
