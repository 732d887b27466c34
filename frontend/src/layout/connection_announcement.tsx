// Tells the user when the connection to the program is lost and when it is back: screen readers
// hear it, politely, and while it is lost a badge says "Disconnected" above any dialog, whose
// backdrop hides the views' own status. Both stand in a layer over whatever covers the page, so a
// dialog neither hides the badge nor silences the announcement. The spoken region stays empty
// until the first connection, so a page that starts without the program says nothing it has not
// yet had. Main thread only.
import { useRef } from 'preact/hooks';
import { deviceStatusText } from '../devices/device_status';
import { PageLayer } from '../ui/page_layer';
import { StatusDot } from '../ui/status_dot';

export function connectionAnnouncement(connected: boolean, everConnected: boolean): string {
  if (!everConnected) return '';
  return connected ? 'Connected' : 'Disconnected. Reconnecting…';
}

export function ConnectionAnnouncement({ connected }: { connected: boolean }) {
  const everConnected = useRef(false);
  if (connected) everConnected.current = true;
  return (
    <PageLayer overCovers>
      <div class="visually-hidden" role="status" aria-live="polite">
        {connectionAnnouncement(connected, everConnected.current)}
      </div>
      {!connected && (
        <div class="outage-badge" aria-hidden="true">
          <StatusDot online={false} disconnected />
          {deviceStatusText(false, false)}
        </div>
      )}
    </PageLayer>
  );
}
