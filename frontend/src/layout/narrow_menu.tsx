// The narrow header's "More" menu: the interfaces to choose from and the theme switch, with the
// keyboard of a menu (see ui/popup.ts). Main thread only.
import { useRef, useState } from 'preact/hooks';
import { useCommand } from '../connection/commands_context';
import type { Theme } from '../settings/theme';
import type { InterfaceRecord } from '../store/records';
import { MoonIcon, SunIcon } from '../ui/icons';
import { usePopup } from '../ui/popup';

export interface NarrowMenuProps {
  interfaces: readonly InterfaceRecord[];
  activeInterface: string | null;
  theme: Theme;
  toggleTheme(): void;
}

export function NarrowMenu({ interfaces, activeInterface, theme, toggleTheme }: NarrowMenuProps) {
  const setInterface = useCommand('setInterface');
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const popup = usePopup({
    open,
    setOpen,
    root,
    button,
    items: () => [...(menu.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? [])],
    first: (items) => items[0],
  });
  return (
    <div class="narrow-more" ref={root}>
      <button
        type="button"
        class="icon-btn"
        aria-label="More"
        title="More"
        aria-haspopup="menu"
        aria-expanded={open}
        ref={button}
        onClick={() => setOpen(!open)}
        onKeyDown={popup.onButtonKeyDown}
      >
        ⋮
      </button>
      {open && (
        <>
          <div class="menu-layer" onClick={() => popup.close(false)} />
          <div class="narrow-menu" role="menu" aria-label="More" ref={menu} onKeyDown={popup.onListKeyDown}>
            <div class="caption" id="narrow-menu-interface-caption">
              Interface
            </div>
            <div class="narrow-menu-interfaces" role="group" aria-labelledby="narrow-menu-interface-caption">
              {interfaces.length === 0 && <div class="faded narrow-menu-empty">No interfaces</div>}
              {interfaces.map((record, i) => (
                <button
                  type="button"
                  role="menuitemradio"
                  aria-checked={record.name === activeInterface}
                  tabIndex={-1}
                  key={`${i}:${record.name}`}
                  class={`narrow-menu-iface${record.name === activeInterface ? ' is-active' : ''}`}
                  onClick={() => {
                    setInterface?.({ name: record.name });
                    popup.close(true);
                  }}
                >
                  <span class="narrow-menu-iface-name">{record.name}</span>
                  <span class="narrow-menu-iface-ip">{record.ip ?? '—'}</span>
                </button>
              ))}
            </div>
            <div class="rule" role="separator" />
            <button
              type="button"
              role="menuitem"
              tabIndex={-1}
              class="narrow-menu-theme"
              onClick={() => {
                toggleTheme();
                popup.close(true);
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
