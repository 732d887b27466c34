// The header's share button and its dialog: the QR code and text of the address at which a phone
// or another computer opens this application. The dialog covers the page while it is open, and
// focus goes back to the button when it closes. Main thread only.
import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useCover } from '../ui/cover';
import { CheckIcon, CloseIcon, CopyIcon, QrCodeIcon } from '../ui/icons';
import { PageLayer } from '../ui/page_layer';
import { QrCode } from './qr_code';

export const COPIED_MS = 1500;
const QR_SIZE = 220;

function ShareDialog({ url, onClose, opener }: { url: string; onClose(): void; opener: RefObject<HTMLButtonElement> }) {
  const [copied, setCopied] = useState(false);
  const closeButton = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  useCover(dialog, { returnTo: opener });
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  // Before the dialog is painted, so that a key pressed as soon as it shows is the dialog's.
  useLayoutEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latestClose.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copy = () => {
    const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
    if (!clipboard) return;
    clipboard.writeText(url).then(
      () => setCopied(true),
      () => undefined,
    );
  };

  return (
    <div
      class="modal-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div class="share-dialog glass-panel" role="dialog" aria-modal="true" aria-label="Open on another device" ref={dialog}>
        <div class="share-title-row">
          <span class="share-title">Open on another device</span>
          <button type="button" class="icon-btn small" aria-label="Close" title="Close" ref={closeButton} onClick={onClose}>
            <CloseIcon size={14} />
          </button>
        </div>
        <div class="qr-box">
          <QrCode text={url} size={QR_SIZE} />
        </div>
        <div class="share-url-row">
          <span class="share-url mono" title={url}>
            {url}
          </span>
          <button
            type="button"
            class={`icon-btn small${copied ? ' is-copied' : ''}`}
            title={copied ? 'Copied!' : 'Copy URL'}
            aria-label={copied ? 'Copied' : 'Copy URL'}
            onClick={copy}
          >
            {copied ? <CheckIcon size={14} /> : <CopyIcon size={14} />}
          </button>
        </div>
        <p class="share-caption">Scan with a phone camera to open VL Zaderivezu in your browser.</p>
      </div>
    </div>
  );
}

export function SharePanel({ url }: { url: string | null }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const title = url ? 'Scan to open on another device' : 'Select a routable network interface first';
  return (
    <>
      <button type="button" class="icon-btn" disabled={!url} title={title} aria-label={title} ref={button} onClick={() => setOpen(true)}>
        <QrCodeIcon size={16} />
      </button>
      {open && url && (
        <PageLayer>
          <ShareDialog url={url} onClose={() => setOpen(false)} opener={button} />
        </PageLayer>
      )}
    </>
  );
}
