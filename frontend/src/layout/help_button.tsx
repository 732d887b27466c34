// The header's help button. On the first visit (no vl.help.seen in storage as the button comes
// on screen) its overlay opens by itself; closing its overlay, however opened, marks the help as
// seen. When storage cannot be read the overlay does not open by itself. Main thread only.
import { useRef, useState } from 'preact/hooks';
import { helpSeen, markHelpSeen } from '../settings/help_seen';
import { localSettings, type GuardedStorage } from '../ground/storage';
import { HelpIcon } from '../ui/icons';
import { HelpOverlay } from '../view/help_overlay';

export function HelpButton({ storage = localSettings }: { storage?: GuardedStorage }) {
  const [open, setOpen] = useState(() => helpSeen(storage) === 'unseen');
  const button = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button type="button" class="icon-btn" title="Help / Documentation" aria-label="Help / Documentation" ref={button} onClick={() => setOpen(true)}>
        <HelpIcon size={16} />
      </button>
      {open && (
        <HelpOverlay
          opener={button}
          onClose={() => {
            markHelpSeen(storage);
            setOpen(false);
          }}
        />
      )}
    </>
  );
}
