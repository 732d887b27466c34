// The 6 px status dot: green while the device streams, amber while it does not, red while the
// program cannot be reached.
export function StatusDot({ online, disconnected = false }: { online: boolean; disconnected?: boolean }) {
  const tone = disconnected ? 'disconnected' : online ? 'online' : 'stalled';
  return <span class={`status-dot status-dot-${tone}`} aria-hidden="true" />;
}
