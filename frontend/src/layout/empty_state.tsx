// What the main area shows without a device: the connection, the interface, its link or the scan.
import type { InterfaceRecord } from '../store/records';
import { MonitorSpeakerIcon, UnplugIcon, WifiOffIcon } from '../ui/icons';

export type EmptySituation = 'disconnected' | 'no-interface' | 'interface-down' | 'scanning';

/** An active interface whose link is down finds nothing: the page says so instead of "scanning". */
export function emptySituation(
  connected: boolean,
  activeInterface: string | null,
  interfaces: readonly InterfaceRecord[],
): EmptySituation {
  if (!connected) return 'disconnected';
  if (activeInterface === null) return 'no-interface';
  return interfaces.some((i) => i.name === activeInterface && !i.is_up) ? 'interface-down' : 'scanning';
}

const TEXTS: Record<EmptySituation, { title: string; subtitle: string }> = {
  disconnected: {
    title: 'Connecting to backend…',
    subtitle: "The monitoring service isn't reachable. Make sure the VL Zaderivezu app is running.",
  },
  'no-interface': {
    title: 'Select a network interface',
    subtitle: 'Choose the network interface connected to your VELTRAN devices to start scanning.',
  },
  'interface-down': {
    title: 'Network interface is down',
    subtitle: 'The selected interface has no link. Devices will appear here again once it is back up.',
  },
  scanning: {
    title: 'Scanning for devices…',
    subtitle: "Browsing _veltran._udp on the network. Devices will appear here as they're discovered.",
  },
};

function SituationIcon({ situation }: { situation: EmptySituation }) {
  if (situation === 'disconnected') return <WifiOffIcon size={40} class="empty-icon is-red" />;
  if (situation === 'no-interface') return <MonitorSpeakerIcon size={40} class="empty-icon is-accent" />;
  if (situation === 'interface-down') return <UnplugIcon size={40} class="empty-icon is-amber" />;
  return (
    <span class="scan-meter" aria-hidden="true">
      <span />
      <span />
      <span />
      <span />
      <span />
    </span>
  );
}

export interface EmptyStateProps {
  connected: boolean;
  activeInterface: string | null;
  interfaces: readonly InterfaceRecord[];
}

export function EmptyState({ connected, activeInterface, interfaces }: EmptyStateProps) {
  const situation = emptySituation(connected, activeInterface, interfaces);
  const { title, subtitle } = TEXTS[situation];
  return (
    <div class="empty-state console-bg animate-fade-in" data-situation={situation}>
      <SituationIcon situation={situation} />
      <h1 class="empty-title">{title}</h1>
      <div class="empty-subtitle">{subtitle}</div>
    </div>
  );
}
