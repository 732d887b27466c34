// What the main area shows without a device: the connection, the interface or the scan.
import { MonitorSpeakerIcon, WifiOffIcon } from '../ui/icons';

export type EmptySituation = 'disconnected' | 'no-interface' | 'scanning';

export function emptySituation(connected: boolean, activeInterface: string | null): EmptySituation {
  if (!connected) return 'disconnected';
  return activeInterface === null ? 'no-interface' : 'scanning';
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
  scanning: {
    title: 'Scanning for devices…',
    subtitle: "Browsing _veltran._udp on the network. Devices will appear here as they're discovered.",
  },
};

function SituationIcon({ situation }: { situation: EmptySituation }) {
  if (situation === 'disconnected') return <WifiOffIcon size={40} class="empty-icon is-red" />;
  if (situation === 'no-interface') return <MonitorSpeakerIcon size={40} class="empty-icon is-accent" />;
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

export function EmptyState({ connected, activeInterface }: { connected: boolean; activeInterface: string | null }) {
  const situation = emptySituation(connected, activeInterface);
  const { title, subtitle } = TEXTS[situation];
  return (
    <div class="empty-state console-bg animate-fade-in" data-situation={situation}>
      <SituationIcon situation={situation} />
      <h1 class="empty-title">{title}</h1>
      <div class="empty-subtitle">{subtitle}</div>
    </div>
  );
}
