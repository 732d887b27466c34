// The documentation overlay: the installation guide in a frame over the whole page. Links to the
// web leave through openExternal (the desktop window has no tabs); links between the help pages
// stay in the frame. The backdrop, the close button and Escape close it; it covers the page while
// it is open, and focus goes back to the control that opened it. Main thread only.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { openExternal } from '../platform/open_external';
import { useCover } from '../ui/cover';
import { CloseIcon } from '../ui/icons';
import { PageLayer } from '../ui/page_layer';
import { clickedLink, externalLinkTarget } from './external_link';

export const GUIDE_URL = '/update-procedure/manual_update.html';

export interface HelpOverlayProps {
  onClose(): void;
  /** The control that opened the overlay. */
  opener: RefObject<HTMLElement>;
  open?: (url: string) => unknown;
}

export function HelpOverlay({ onClose, opener, open = openExternal }: HelpOverlayProps) {
  const close = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  useCover(dialog, { returnTo: opener });
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  // Before the overlay is painted, so that a key pressed as soon as it shows is the overlay's.
  useLayoutEffect(() => {
    close.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latestClose.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const attach = (event: Event) => {
    const frame = event.currentTarget as HTMLIFrameElement;
    let inner: Document | null = null;
    try {
      inner = frame.contentDocument;
    } catch {
      return;
    }
    if (!inner) return;
    inner.addEventListener('click', (click) => {
      const link = clickedLink(click.target);
      const url = externalLinkTarget(link?.getAttribute('href'));
      if (url === null) return;
      click.preventDefault();
      open(url);
    });
    inner.addEventListener('keydown', (key) => {
      if (key.key === 'Escape') latestClose.current();
    });
  };

  return (
    <PageLayer>
      <div
        class="modal-backdrop"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <div class="help-box" role="dialog" aria-modal="true" aria-label="Documentation" ref={dialog}>
          <button type="button" class="help-close" aria-label="Close" title="Close" ref={close} onClick={onClose}>
            <CloseIcon size={16} />
          </button>
          <iframe class="help-frame" title="Documentation" src={GUIDE_URL} onLoad={attach} />
          {/* Tab from the guide's last link lands here, the page behind being inert, and goes round. */}
          <span class="focus-guard" tabIndex={0} data-focus-guard onFocus={() => close.current?.focus()} />
        </div>
      </div>
    </PageLayer>
  );
}
