// The 6 px online dot: green while the device streams, amber while it does not.
export function StatusDot({ online }: { online: boolean }) {
  return <span class={`status-dot ${online ? 'status-dot-online' : 'status-dot-stalled'}`} aria-hidden="true" />;
}
