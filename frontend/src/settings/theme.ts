// The colour theme: "dark" or "light", stored under VL_THEME, else the system's preference. The
// page shell applies the same rule before the first paint, so the page never flashes the other one.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { localSettings, type GuardedStorage } from '../ground/storage';
import { THEME_KEY } from '../ground/storage_keys';

export type Theme = 'light' | 'dark';

export function systemTheme(): Theme {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return 'light';
  return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

export function startTheme(storage: GuardedStorage, system: () => Theme = systemTheme): Theme {
  const stored = storage.read(THEME_KEY);
  return stored === 'light' || stored === 'dark' ? stored : system();
}

export function applyTheme(theme: Theme, root: Element, storage: GuardedStorage): void {
  root.classList.toggle('dark', theme === 'dark');
  storage.write(THEME_KEY, theme);
}

export function toggledTheme(theme: Theme): Theme {
  return theme === 'dark' ? 'light' : 'dark';
}

export function useTheme(storage: GuardedStorage = localSettings): {
  theme: Theme;
  setTheme: (theme: Theme) => void;
  toggle: () => void;
} {
  const [theme, setTheme] = useState<Theme>(() => startTheme(storage));
  useEffect(() => applyTheme(theme, document.documentElement, storage), [theme, storage]);
  const toggle = useCallback(() => setTheme(toggledTheme), []);
  return { theme, setTheme, toggle };
}
