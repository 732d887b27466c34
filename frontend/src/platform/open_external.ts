// Opens a link in the user's browser: through the desktop window's command in the desktop window,
// in a new window without opener or referrer in a browser. Main thread only.
import { desktopIpc } from './desktop_ipc';

export async function openExternal(url: string): Promise<void> {
  const ipc = desktopIpc();
  if (ipc) {
    try {
      await ipc.invoke('cmd_open_external', { url });
    } catch (error) {
      console.error('openExternal failed', url, error);
    }
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
