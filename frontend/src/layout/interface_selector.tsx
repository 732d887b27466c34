// The header's interface selector: the active interface and, on a click, every interface of the
// host to choose from in a list box, each marked "down" while its link is. Choosing one sends
// set_interface, the active one included.
// Main thread only.
import { useRef, useState } from 'preact/hooks';
import { useCommand, useConnected } from '../connection/commands_context';
import type { InterfaceRecord } from '../store/records';
import { usePopup } from '../ui/popup';

export interface InterfaceSelectorProps {
  interfaces: readonly InterfaceRecord[];
  activeInterface: string | null;
}

export function activeRecord(interfaces: readonly InterfaceRecord[], active: string | null): InterfaceRecord | null {
  if (active === null) return null;
  return interfaces.find((i) => i.name === active) ?? null;
}

/**
 * Without the program there is no list yet: the main area says so, and the button names only
 * what it is for.
 */
export function selectorLabel(interfaces: readonly InterfaceRecord[], active: string | null, connected: boolean): string {
  if (interfaces.length === 0) return connected ? 'Scanning…' : 'Network interface';
  return activeRecord(interfaces, active)?.name ?? 'Select interface';
}

/** The dot's class: red without the program or with the active interface's link down, green on a live one. */
function dotState(active: InterfaceRecord | null, connected: boolean): string {
  if (!connected) return ' is-disconnected';
  if (!active) return '';
  return active.is_up ? ' is-active' : ' is-down';
}

export function InterfaceSelector({ interfaces, activeInterface }: InterfaceSelectorProps) {
  const setInterface = useCommand('setInterface');
  // Without the program the active interface is its last one, not a live one.
  const connected = useConnected();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const active = activeRecord(interfaces, activeInterface);
  const popup = usePopup({
    open,
    setOpen,
    root,
    button,
    items: () => [...(list.current?.querySelectorAll<HTMLElement>('[role="option"]') ?? [])],
    first: (options) => options.find((option) => option.getAttribute('aria-selected') === 'true') ?? options[0],
  });

  return (
    <div class="iface-selector" ref={root}>
      <button
        type="button"
        class="iface-button"
        disabled={interfaces.length === 0}
        aria-haspopup="listbox"
        aria-expanded={open}
        ref={button}
        onClick={() => setOpen(!open)}
        onKeyDown={popup.onButtonKeyDown}
      >
        <span class={`iface-dot${dotState(active, connected)}`} aria-hidden="true" />
        <span class="iface-label">{selectorLabel(interfaces, activeInterface, connected)}</span>
        {active && !active.is_up && <span class="iface-down">down</span>}
        {active?.ip && <span class="iface-ip">{active.ip}</span>}
        <span class="iface-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <ul class="iface-list" role="listbox" aria-label="Network interfaces" ref={list} onKeyDown={popup.onListKeyDown}>
          {interfaces.map((record, i) => {
            const isActive = record.name === activeInterface;
            return (
              <li
                key={`${i}:${record.name}`}
                role="option"
                aria-selected={isActive}
                tabIndex={-1}
                class={`iface-entry${isActive ? ' is-active' : ''}`}
                onClick={() => {
                  setInterface?.({ name: record.name });
                  popup.close(true);
                }}
              >
                <span class={`iface-ring${isActive ? ' is-active' : ''}`} aria-hidden="true" />
                <span class="iface-entry-name">{record.name}</span>
                {!record.is_up && <span class="iface-down">down</span>}
                {record.ip && <span class="iface-entry-ip">{record.ip}</span>}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
