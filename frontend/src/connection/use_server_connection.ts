// The application's WebSocket client as a hook: connects on mount, retries while mounted, closes
// on unmount, and takes a connection that falls silent while `expectsTraffic` holds for lost.
// Main thread only.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { clientLog } from '../ground/client_log';
import type { ServerMessage } from '../store/records';
import type { SendCommand } from './client_command';
import { ServerConnection } from './server_connection';
import { serverSocketUrl } from './socket_url';

const browserTimers = {
  setTimeout: (run: () => void, ms: number) => window.setTimeout(run, ms),
  clearTimeout: (handle: unknown) => window.clearTimeout(handle as number),
};

export function useServerConnection(
  onMessage: (message: ServerMessage) => void,
  expectsTraffic: () => boolean,
): {
  connected: boolean;
  send: SendCommand;
} {
  const [connected, setConnected] = useState(false);
  const handler = useRef(onMessage);
  handler.current = onMessage;
  const expecting = useRef(expectsTraffic);
  expecting.current = expectsTraffic;
  const connection = useRef<ServerConnection | null>(null);

  useEffect(() => {
    let mounted = true;
    const created = new ServerConnection({
      url: serverSocketUrl,
      openSocket: (url) => new WebSocket(url),
      timers: browserTimers,
      now: () => performance.now(),
      expectsTraffic: () => expecting.current(),
      log: clientLog,
      onMessage: (message) => handler.current(message),
      onConnectedChange: (value) => {
        if (mounted) setConnected(value);
      },
    });
    connection.current = created;
    created.start();
    return () => {
      mounted = false;
      created.stop();
      connection.current = null;
    };
  }, []);

  const send = useCallback<SendCommand>((command) => {
    if (connection.current) connection.current.send(command);
    else clientLog.warn('ws', 'Cannot send, WebSocket not open', { action: command.action });
  }, []);

  return { connected, send };
}
