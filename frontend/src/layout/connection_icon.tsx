// The narrow header's connection icon: a Wi-Fi icon while the program is reached, green, or amber
// while the selected device does not stream; a red crossed-out Wi-Fi while it is not reached. Its
// tooltip and accessible name say what it shows: without the program no device is known to be
// live or silent, so the crossed-out icon names the connection, whatever is selected.
import { useDevice } from '../store/use_page_store';
import { WifiIcon, WifiOffIcon } from '../ui/icons';

export interface ConnectionLook {
  crossedOut: boolean;
  tone: 'green' | 'amber' | 'red';
  title: string;
}

/** What the icon shows for the connection and the selected device's state (null: none selected). */
export function connectionLook(connected: boolean, selectedOnline: boolean | null): ConnectionLook {
  if (!connected) return { crossedOut: true, tone: 'red', title: 'Reconnecting…' };
  if (selectedOnline === null) return { crossedOut: false, tone: 'green', title: 'Connected' };
  return selectedOnline ? { crossedOut: false, tone: 'green', title: 'Live' } : { crossedOut: false, tone: 'amber', title: 'Not broadcasting' };
}

function Icon({ look }: { look: ConnectionLook }) {
  return (
    <span class={`narrow-conn is-${look.tone}`} title={look.title} role="img" aria-label={look.title}>
      {look.crossedOut ? <WifiOffIcon size={18} /> : <WifiIcon size={18} />}
    </span>
  );
}

function SelectedDeviceIcon({ connected, address }: { connected: boolean; address: string }) {
  const online = useDevice(address, (d) => [d?.online])?.online === true;
  return <Icon look={connectionLook(connected, online)} />;
}

export function ConnectionIcon({ connected, address }: { connected: boolean; address: string | null }) {
  return address === null ? <Icon look={connectionLook(connected, null)} /> : <SelectedDeviceIcon connected={connected} address={address} />;
}
