import { describe, expect, it } from 'vitest';
import { guardStorage, isPlainObject, type StorageLike } from '../../src/ground/storage';
import { MemoryStorage } from '../support/memory_storage';

const failing: StorageLike = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError');
  },
  removeItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
};

describe('guardStorage', () => {
  it.each([
    { name: 'storage that throws on every call', provide: () => failing },
    {
      name: 'a storage getter that throws',
      provide: (): StorageLike => {
        throw new DOMException('disabled', 'SecurityError');
      },
    },
    { name: 'no storage at all', provide: () => null },
  ])('with $name every access falls back silently', ({ provide }) => {
    const storage = guardStorage(provide);
    expect(storage.read('VL_THEME')).toBeNull();
    expect(storage.readable('VL_THEME')).toBe(false);
    expect(storage.readJson('VL_DEVICE_LOCKS_V1', isPlainObject)).toBeNull();
    expect(() => storage.write('VL_THEME', 'dark')).not.toThrow();
    expect(() => storage.remove('VL_THEME')).not.toThrow();
  });

  it.each([
    { stored: '{"a":"Drums"}', value: { a: 'Drums' } },
    { stored: '{"a":', value: null },
    { stored: 'undefined', value: null },
    { stored: '["a"]', value: null },
    { stored: 'null', value: null },
    { stored: '"text"', value: null },
  ])('readJson of $stored gives $value', ({ stored, value }) => {
    const storage = guardStorage(() => new MemoryStorage({ key: stored }));
    expect(storage.readJson('key', isPlainObject)).toEqual(value);
  });

  it('reads, writes and removes through a working storage', () => {
    const memory = new MemoryStorage();
    const storage = guardStorage(() => memory);
    expect(storage.readable('k')).toBe(true);
    storage.write('k', 'v');
    expect(storage.read('k')).toBe('v');
    storage.remove('k');
    expect(memory.items.size).toBe(0);
  });
});
