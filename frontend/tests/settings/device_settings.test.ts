import { describe, expect, it } from 'vitest';
import { aliasesKey, withAlias, withoutAlias, type Aliases } from '../../src/settings/device_aliases';
import { isLockedIn, locksKey, withLock } from '../../src/settings/device_locks';
import { applyOrder, orderKey, swappedOrder } from '../../src/settings/device_order_setting';
import { guardStorage } from '../../src/ground/storage';
import { MemoryStorage } from '../support/memory_storage';

const stored = (items: Record<string, string>) => guardStorage(() => new MemoryStorage(items));

describe('stored values of the wrong shape fall back to their defaults', () => {
  it.each([
    { key: aliasesKey, text: '["a"]', value: {} },
    { key: aliasesKey, text: '{bad json', value: {} },
    { key: aliasesKey, text: '{"a":"Drums"}', value: { a: 'Drums' } },
    { key: locksKey, text: '"locked"', value: {} },
    { key: locksKey, text: '{"a":true}', value: { a: true } },
    { key: orderKey, text: '{"0":"a"}', value: [] },
    { key: orderKey, text: '["b","",3,null,"a"]', value: ['b', 'a'] },
    { key: orderKey, text: '[', value: [] },
  ])('$key.key holding $text reads as $value', ({ key, text, value }) => {
    expect(key.read(stored({ [key.key]: text }))).toEqual(value);
  });
});

describe('aliases', () => {
  it.each<{ aliases: Aliases; name: string | null; text: string; result: Aliases }>([
    { aliases: {}, name: 'a', text: '  Drums ', result: { a: 'Drums' } },
    { aliases: { a: 'Drums' }, name: 'a', text: '   ', result: {} },
    { aliases: { a: 'Drums' }, name: 'a', text: 'Vox', result: { a: 'Vox' } },
    { aliases: { a: 'Drums' }, name: null, text: 'Vox', result: { a: 'Drums' } },
    { aliases: { a: 'Drums' }, name: '', text: 'Vox', result: { a: 'Drums' } },
  ])('setting $name to "$text" gives $result', ({ aliases, name, text, result }) => {
    expect(withAlias(aliases, name, text)).toEqual(result);
  });

  it('returns the same object when nothing changes', () => {
    const aliases = { a: 'Drums' };
    expect(withAlias(aliases, 'a', ' Drums ')).toBe(aliases);
    expect(withAlias(aliases, 'b', '  ')).toBe(aliases);
    expect(withoutAlias(aliases, 'b')).toBe(aliases);
    expect(withoutAlias(aliases, 'a')).toEqual({});
  });
});

describe('locks', () => {
  it('locks and unlocks by name, and never a nameless device', () => {
    const locks = withLock({}, 'mk8-0a1b2c', true);
    expect(locks).toEqual({ 'mk8-0a1b2c': true });
    expect(withLock(locks, 'mk8-0a1b2c', true)).toBe(locks);
    expect(withLock(locks, 'mk8-0a1b2c', false)).toEqual({});
    expect(withLock(locks, null, true)).toBe(locks);
    expect(isLockedIn(locks, 'mk8-0a1b2c')).toBe(true);
    expect(isLockedIn(locks, '')).toBe(false);
    expect(isLockedIn(locks, 'constructor')).toBe(false);
  });
});

describe('tile order', () => {
  const a = { device_name: 'a', id: 1 };
  const b = { device_name: 'b', id: 2 };
  const c = { device_name: null, id: 3 };
  const d = { device_name: 'd', id: 4 };

  it('puts the stored names first, then the others in list order', () => {
    expect(applyOrder(['b', 'a'], [a, b, c])).toEqual([b, a, c]);
    expect(applyOrder(['gone', 'd'], [a, d, c])).toEqual([d, a, c]);
    expect(applyOrder([], [a, b])).toEqual([a, b]);
  });

  it('keeps every device of a name that several share', () => {
    const twin = { device_name: 'a', id: 9 };
    expect(applyOrder(['a'], [a, b, twin])).toEqual([twin, a, b]);
  });

  it('a first swap stores the whole current order with the two names exchanged', () => {
    expect(swappedOrder([], [a, b, c, d], 'a', 'd')).toEqual(['d', 'b', 'a']);
    expect(swappedOrder(['b', 'a'], [a, b, c, d], 'b', 'd')).toEqual(['d', 'a', 'b']);
  });

  it('a swap with itself, a missing or an unknown name changes nothing', () => {
    const order = ['a', 'b'];
    expect(swappedOrder(order, [a, b], 'a', 'a')).toBe(order);
    expect(swappedOrder(order, [a, b], '', 'a')).toBe(order);
    expect(swappedOrder(order, [a, b], 'a', 'zz')).toBe(order);
  });
});
