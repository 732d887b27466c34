// What the screens say of a device's state: whether it streams, and, while the program cannot be
// reached, that nothing shown is live any more.
export function deviceStatusText(online: boolean, connected: boolean): string {
  if (!connected) return 'Disconnected';
  return online ? 'Live' : 'Not broadcasting';
}
