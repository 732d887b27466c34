// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useChannelNames } from '../../src/settings/channel_names';
import { useDeviceAliases } from '../../src/settings/device_aliases';
import { useDeviceLocks } from '../../src/settings/device_locks';
import { useDeviceOrder } from '../../src/settings/device_order_setting';
import { guardStorage } from '../../src/ground/storage';
import { useTheme } from '../../src/settings/theme';
import { MemoryStorage } from '../support/memory_storage';
import { shown } from '../support/dom';
import { renderHook } from '../support/render_hook';

afterEach(() => document.documentElement.classList.remove('dark'));

describe('settings hooks', () => {
  it('write their value once at start and again on every change', () => {
    const memory = new MemoryStorage({ VL_DEVICE_ALIASES_V2: '{"a":"Drums"}', 'vl.deviceOrder.v1': '["b",7,"a"]' });
    const storage = guardStorage(() => memory);
    const aliases = renderHook(() => useDeviceAliases(storage));
    const order = renderHook(() => useDeviceOrder(storage));
    const locks = renderHook(() => useDeviceLocks(storage));
    expect(memory.getItem('VL_DEVICE_ALIASES_V2')).toBe('{"a":"Drums"}');
    expect(memory.getItem('vl.deviceOrder.v1')).toBe('["b","a"]');
    expect(memory.getItem('VL_DEVICE_LOCKS_V1')).toBe('{}');
    act(() => aliases.current().setAlias('b', ' Vox '));
    act(() => locks.current().setLock('b', true));
    expect(memory.getItem('VL_DEVICE_ALIASES_V2')).toBe('{"a":"Drums","b":"Vox"}');
    expect(locks.current().isLocked('b')).toBe(true);
    expect(memory.getItem('VL_DEVICE_LOCKS_V1')).toBe('{"b":true}');
    expect(order.current().isCustomised).toBe(true);
    act(() => order.current().reset());
    expect(memory.getItem('vl.deviceOrder.v1')).toBe('[]');
    expect(order.current().isCustomised).toBe(false);
  });

  it('an order swap over the listed devices is stored and applied', () => {
    const memory = new MemoryStorage();
    const order = renderHook(() => useDeviceOrder(guardStorage(() => memory)));
    const list = [{ device_name: 'a' }, { device_name: 'b' }, { device_name: null }];
    act(() => order.current().swap(list, 'a', 'b'));
    expect(memory.getItem('vl.deviceOrder.v1')).toBe('["b","a"]');
    expect(order.current().apply(list)).toEqual([list[1], list[0], list[2]]);
  });

  it('stores a change as soon as it is drawn, before the next paint', async () => {
    const memory = new MemoryStorage();
    const order = renderHook(() => useDeviceOrder(guardStorage(() => memory)));
    // Outside act(), as the page runs: the swap's render comes in a microtask, a paint later.
    order.current().swap([{ device_name: 'a' }, { device_name: 'b' }], 'a', 'b');
    await shown(() => order.current().isCustomised);
    expect(memory.getItem('vl.deviceOrder.v1')).toBe('["b","a"]');
  });

  it('useTheme marks the root element, stores the theme and toggles it', () => {
    const memory = new MemoryStorage({ VL_THEME: 'dark' });
    const theme = renderHook(() => useTheme(guardStorage(() => memory)));
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    act(() => theme.current().toggle());
    expect(theme.current().theme).toBe('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(memory.getItem('VL_THEME')).toBe('light');
  });

  it('useChannelNames sends set_channel_name and nothing without a device name or sender', () => {
    const send = vi.fn();
    const names = renderHook(() => useChannelNames({ dev: { '2': 'Bass' } }, send));
    names.current().setChannelName('dev', 1, '  Overheads ');
    names.current().setChannelName('dev', 2, '   ');
    names.current().setChannelName(null, 2, 'x');
    names.current().setChannelName('dev', '2', 'x');
    expect(send.mock.calls).toEqual([
      [{ device_name: 'dev', channel: 1, name: 'Overhe' }],
      [{ device_name: 'dev', channel: 2, name: null }],
    ]);
    expect(names.current().getChannelName('dev', 2)).toBe('Bass');
    const unsent = renderHook(() => useChannelNames(null, null));
    unsent.current().setChannelName('dev', 1, 'x');
    expect(unsent.current().channelNames).toEqual({});
    expect(send).toHaveBeenCalledTimes(2);
  });
});
