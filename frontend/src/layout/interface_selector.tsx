// The header's interface selector: the active interface and, on a click, every interface of the
// host to choose from. Choosing one sends set_interface, the active one included. Main thread only.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCommand, useConnected } from '../connection/commands_context';
import type { InterfaceRecord } from '../store/records';

export interface InterfaceSelectorProps {
  interfaces: readonly InterfaceRecord[];
  activeInterface: string | null;
}

export function activeRecord(interfaces: readonly InterfaceRecord[], active: string | null): InterfaceRecord | null {
  if (active === null) return null;
  return interfaces.find((i) => i.name === active) ?? null;
}

export function selectorLabel(interfaces: readonly InterfaceRecord[], active: string | null): string {
  if (interfaces.length === 0) return 'Scanning…';
  return activeRecord(interfaces, active)?.name ?? 'Select interface';
}

export function InterfaceSelector({ interfaces, activeInterface }: InterfaceSelectorProps) {
  const setInterface = useCommand('setInterface');
  // Without the program the active interface is its last one, not a live one.
  const connected = useConnected();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const active = activeRecord(interfaces, activeInterface);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div class="iface-selector" ref={root}>
      <button
        type="button"
        class="iface-button"
        disabled={interfaces.length === 0}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <span class={`iface-dot${!connected ? ' is-disconnected' : active ? ' is-active' : ''}`} aria-hidden="true" />
        <span class="iface-label">{selectorLabel(interfaces, activeInterface)}</span>
        {active?.ip && <span class="iface-ip">{active.ip}</span>}
        <span class="iface-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <ul class="iface-list" role="listbox" aria-label="Network interfaces">
          {interfaces.map((record, i) => {
            const isActive = record.name === activeInterface;
            return (
              <li key={`${i}:${record.name}`} role="option" aria-selected={isActive}>
                <button
                  type="button"
                  class={`iface-entry${isActive ? ' is-active' : ''}`}
                  onClick={() => {
                    setInterface?.({ name: record.name });
                    setOpen(false);
                  }}
                >
                  <span class={`iface-ring${isActive ? ' is-active' : ''}`} aria-hidden="true" />
                  <span class="iface-entry-name">{record.name}</span>
                  {record.ip && <span class="iface-entry-ip">{record.ip}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
