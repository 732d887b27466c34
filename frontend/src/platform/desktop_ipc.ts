// The one seam between the page and the desktop window's command bridge.
//
// The desktop shell injects, before any page script runs, a global object `__VLZ_IPC__` with one
// method: invoke(command, args) → Promise. The promise resolves with the command's decoded JSON
// value or rejects with its error text. Browsers have no such object, which is how the page tells
// the two apart. Only this file knows the object's name and form. Main thread only.

export interface DesktopIpc {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __VLZ_IPC__?: DesktopIpc;
  }
}

export function desktopIpc(): DesktopIpc | null {
  if (typeof window === 'undefined') return null;
  const ipc = window.__VLZ_IPC__;
  return ipc !== null && typeof ipc === 'object' && typeof ipc.invoke === 'function' ? ipc : null;
}

/** True inside the desktop window, false in a browser. */
export function isDesktopShell(): boolean {
  return desktopIpc() !== null;
}
