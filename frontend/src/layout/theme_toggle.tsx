// The header's theme switch: a sun in the dark theme, a moon in the light one.
import type { Theme } from '../settings/theme';
import { MoonIcon, SunIcon } from '../ui/icons';

export function ThemeToggle({ theme, toggle }: { theme: Theme; toggle(): void }) {
  const title = theme === 'dark' ? 'Switch to light theme' : 'Switch to dark theme';
  return (
    <button type="button" class="icon-btn" title={title} aria-label={title} onClick={toggle}>
      {theme === 'dark' ? <SunIcon size={16} /> : <MoonIcon size={16} />}
    </button>
  );
}
