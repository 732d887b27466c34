// A text button that opens a documentation overlay of its own; closing it stores nothing.
import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { HelpOverlay } from './help_overlay';

export function HelpLink({ children }: { children: ComponentChildren }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button type="button" class="help-link" ref={button} onClick={() => setOpen(true)}>
        {children}
      </button>
      {open && <HelpOverlay onClose={() => setOpen(false)} opener={button} />}
    </>
  );
}
