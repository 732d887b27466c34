// Where the page's WebSocket goes. The desktop window's page comes from the shell's own scheme,
// so it names the program's loopback server; a browser talks to the host that served the page.
import { isDesktopShell } from '../platform/desktop_ipc';

export const DESKTOP_SOCKET_URL = 'ws://localhost:8080/ws';

export interface PageAddress {
  protocol: string;
  /** Host name and port as in the page's address. */
  host: string;
}

export function socketUrlFor(page: PageAddress, inDesktopShell: boolean): string {
  if (inDesktopShell) return DESKTOP_SOCKET_URL;
  const scheme = page.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${page.host}/ws`;
}

export function serverSocketUrl(): string {
  return socketUrlFor(window.location, isDesktopShell());
}
