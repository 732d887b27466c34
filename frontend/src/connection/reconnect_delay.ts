// The wait between a lost or failed connection and the next attempt: 2 s, growing by half each
// time up to 15 s, and back to 2 s once a connection opens.
export const FIRST_RECONNECT_DELAY_MS = 2000;
export const MAX_RECONNECT_DELAY_MS = 15000;

export function nextReconnectDelay(delayMs: number): number {
  return Math.min(delayMs * 1.5, MAX_RECONNECT_DELAY_MS);
}
