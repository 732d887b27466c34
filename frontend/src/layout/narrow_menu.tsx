// The narrow header's "More" menu: the interfaces to choose from and the theme switch.
import { useState } from 'preact/hooks';
import { useCommand } from '../connection/commands_context';
import type { Theme } from '../settings/theme';
import type { InterfaceRecord } from '../store/records';
import { MoonIcon, SunIcon } from '../ui/icons';

export interface NarrowMenuProps {
  interfaces: readonly InterfaceRecord[];
  activeInterface: string | null;
  theme: Theme;
  toggleTheme(): void;
}

export function NarrowMenu({ interfaces, activeInterface, theme, toggleTheme }: NarrowMenuProps) {
  const setInterface = useCommand('setInterface');
  const [open, setOpen] = useState(false);
  return (
    <div class="narrow-more">
      <button
        type="button"
        class="icon-btn"
        aria-label="More"
        title="More"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        ⋮
      </button>
      {open && (
        <>
          <div class="menu-layer" onClick={() => setOpen(false)} />
          <div class="narrow-menu" role="menu">
            <div class="caption">Interface</div>
            <div class="narrow-menu-interfaces">
              {interfaces.length === 0 && <div class="faded narrow-menu-empty">No interfaces</div>}
              {interfaces.map((record, i) => (
                <button
                  type="button"
                  role="menuitem"
                  key={`${i}:${record.name}`}
                  class={`narrow-menu-iface${record.name === activeInterface ? ' is-active' : ''}`}
                  onClick={() => {
                    setInterface?.({ name: record.name });
                    setOpen(false);
                  }}
                >
                  <span class="narrow-menu-iface-name">{record.name}</span>
                  <span class="narrow-menu-iface-ip">{record.ip ?? '—'}</span>
                </button>
              ))}
            </div>
            <div class="rule" />
            <button
              type="button"
              role="menuitem"
              class="narrow-menu-theme"
              onClick={() => {
                toggleTheme();
                setOpen(false);
              }}
            >
              <span class="faded">Theme</span>
              <span class="narrow-menu-theme-value">
                {theme === 'dark' ? <MoonIcon size={14} /> : <SunIcon size={14} />}
                {theme === 'dark' ? 'Dark' : 'Light'}
              </span>
            </button>
          </div>
        </>
      )}
    </div>
  );
}
