// The address another device can open this application at: in a browser the page's own origin;
// in the desktop window the active interface's address on port 8080, unless that interface has
// no routable IPv4 address (none, or a link-local 169.254/16 one).
import type { InterfaceRecord } from '../store/records';
import { activeRecord } from './interface_selector';

export const WEB_PORT = 8080;

export function shareUrl(
  inDesktopShell: boolean,
  interfaces: readonly InterfaceRecord[],
  activeInterface: string | null,
  pageOrigin: string,
): string | null {
  if (!inDesktopShell) return pageOrigin;
  const ip = activeRecord(interfaces, activeInterface)?.ip;
  if (typeof ip !== 'string' || ip === '' || ip.startsWith('169.254.')) return null;
  return `http://${ip}:${WEB_PORT}`;
}
