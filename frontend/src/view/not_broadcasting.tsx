// The notice over a VL-MK8+ that has stopped streaming: it shows 3 s after the device went
// silent (or after the view opened on a silent device), goes when the device streams again, and
// can be dismissed until then. Main thread only.
import { useCallback, useReducer, useRef } from 'preact/hooks';
import { CloseIcon } from '../ui/icons';
import { useRedrawAt } from '../ui/redraw';

export const NOTICE_DELAY_MS = 3000;

interface NoticeState {
  address: string;
  offlineSince: number | null;
  dismissed: boolean;
}

/** The notice's state after looking at the device now. */
export function nextNoticeState(previous: NoticeState | null, address: string, online: boolean, now: number): NoticeState {
  const state = previous && previous.address === address ? previous : { address, offlineSince: null, dismissed: false };
  if (online) return state.offlineSince === null && !state.dismissed ? state : { address, offlineSince: null, dismissed: false };
  return state.offlineSince === null ? { ...state, offlineSince: now } : state;
}

export function useNotBroadcastingNotice(address: string, online: boolean, now: () => number = Date.now): { shown: boolean; dismiss(): void } {
  const kept = useRef<NoticeState | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const state = nextNoticeState(kept.current, address, online, now());
  kept.current = state;
  const due = state.offlineSince === null ? null : state.offlineSince + NOTICE_DELAY_MS;
  const shown = due !== null && !state.dismissed && now() >= due;
  useRedrawAt(due !== null && !shown && !state.dismissed ? due : null, now);
  const dismiss = useCallback(() => {
    if (kept.current) kept.current = { ...kept.current, dismissed: true };
    redraw(undefined);
  }, []);
  return { shown, dismiss };
}

const NBSP = '\u00a0';

export function NotBroadcastingBanner({ address, online }: { address: string; online: boolean }) {
  const { shown, dismiss } = useNotBroadcastingNotice(address, online);
  if (!shown) return null;
  return (
    <div class="nb-banner-layer">
      <div class="nb-banner" role="status">
        <button type="button" class="nb-dismiss" aria-label="Dismiss" title="Dismiss" onClick={dismiss}>
          <CloseIcon size={14} />
        </button>
        <div class="nb-title">Not broadcasting</div>
        <p class="nb-text">
          Check that your VL-MK8+ is set to <strong>Dante monitoring</strong> mode. The other two modes (
          <span class="faded">WLAN webpage</span> and <span class="faded">TZ4+ accessory</span>) don't stream to this app.
        </p>
        <div class="nb-rule" />
        <div class="nb-caption">On the device</div>
        <div class="nb-line">
          <span class="mono faded">{`WIFI${NBSP}0`}</span> — TZ4+ accessory mode
        </div>
        <div class="nb-line">
          <span class="mono faded">{`WIFI${NBSP}1`}</span> — Dante or WLAN monitoring
        </div>
        <div class="nb-line">
          Toggle <strong>{`Dante${NBSP}↔${NBSP}WLAN`}</strong>: hold pots 1 &amp; 2 while flipping WIFI from 0 → 1.
        </div>
      </div>
    </div>
  );
}
