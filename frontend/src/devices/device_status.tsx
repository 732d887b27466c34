// What the screens say of a device's state: whether it streams, and, while the program cannot be
// reached, that nothing shown is live any more.
import { StatusDot } from '../ui/status_dot';

export function deviceStatusText(online: boolean, connected: boolean): string {
  if (!connected) return 'Disconnected';
  return online ? 'Live' : 'Not broadcasting';
}

/** A view header's status: the dot and its text. */
export function DeviceStatus({ online, connected }: { online: boolean; connected: boolean }) {
  return (
    <span class="device-status">
      <StatusDot online={online} disconnected={!connected} />
      {deviceStatusText(online, connected)}
    </span>
  );
}
