import { describe, expect, it } from 'vitest';
import { applyTheme, startTheme, toggledTheme } from '../../src/settings/theme';
import { guardStorage, type StorageLike } from '../../src/ground/storage';
import { MemoryStorage } from '../support/memory_storage';

describe('theme', () => {
  it.each([
    { stored: 'dark', system: 'light', theme: 'dark' },
    { stored: 'light', system: 'dark', theme: 'light' },
    { stored: undefined, system: 'dark', theme: 'dark' },
    { stored: 'Dark', system: 'light', theme: 'light' },
    { stored: '"dark"', system: 'light', theme: 'light' },
  ] as const)('stored $stored with a $system system starts $theme', ({ stored, system, theme }) => {
    const storage = guardStorage(() => new MemoryStorage(stored === undefined ? {} : { VL_THEME: stored }));
    expect(startTheme(storage, () => system)).toBe(theme);
  });

  it('falls back to the system preference when storage is disabled', () => {
    const storage = guardStorage((): StorageLike => {
      throw new Error('disabled');
    });
    expect(startTheme(storage, () => 'dark')).toBe('dark');
  });

  it('sets or removes the root class and stores the value', () => {
    const memory = new MemoryStorage();
    const classes = new Set<string>();
    const root = {
      classList: { toggle: (name: string, on: boolean) => (on ? classes.add(name) : classes.delete(name)) },
    } as unknown as Element;
    applyTheme('dark', root, guardStorage(() => memory));
    expect([...classes]).toEqual(['dark']);
    expect(memory.getItem('VL_THEME')).toBe('dark');
    applyTheme('light', root, guardStorage(() => memory));
    expect([...classes]).toEqual([]);
    expect(memory.getItem('VL_THEME')).toBe('light');
  });

  it('toggles dark to light and anything else to dark', () => {
    expect(toggledTheme('dark')).toBe('light');
    expect(toggledTheme('light')).toBe('dark');
  });
});
