// The address another device can open this application at: in a browser the page's own origin;
// in the desktop window the active interface's address on port 8080, unless that interface has
// no routable IPv4 address (none, or a link-local 169.254/16 one). A browser that opened the page
// at a loopback address shares what the window would: a phone cannot open the loopback address,
// and the port the page came through may be a forwarder or a tunnel of this machine alone, while
// the program serves its LAN on port 8080.
import type { InterfaceRecord } from '../store/records';
import { activeRecord } from './interface_selector';

export const WEB_PORT = 8080;

export function shareUrl(
  inDesktopShell: boolean,
  interfaces: readonly InterfaceRecord[],
  activeInterface: string | null,
  pageOrigin: string,
): string | null {
  if (!inDesktopShell && !isLoopbackHost(parsedUrl(pageOrigin)?.hostname ?? '')) return pageOrigin;
  const ip = activeRecord(interfaces, activeInterface)?.ip;
  if (typeof ip !== 'string' || ip === '' || ip.startsWith('169.254.')) return null;
  return `http://${ip}:${WEB_PORT}`;
}

function parsedUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** localhost, 127.0.0.0/8 and ::1, as URL parsing writes them. */
export function isLoopbackHost(hostname: string): boolean {
  return hostname === 'localhost' || hostname === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(hostname);
}
