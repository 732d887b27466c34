// Tells screen readers, politely, when the connection to the program is lost and when it is back.
// The region stays empty until the first connection, so a page that starts without the program
// says nothing it has not yet had. Main thread only.
import { useRef } from 'preact/hooks';

export function connectionAnnouncement(connected: boolean, everConnected: boolean): string {
  if (!everConnected) return '';
  return connected ? 'Connected' : 'Disconnected. Reconnecting…';
}

export function ConnectionAnnouncement({ connected }: { connected: boolean }) {
  const everConnected = useRef(false);
  if (connected) everConnected.current = true;
  return (
    <div class="visually-hidden" role="status" aria-live="polite">
      {connectionAnnouncement(connected, everConnected.current)}
    </div>
  );
}
