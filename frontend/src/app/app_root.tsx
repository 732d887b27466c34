// The application root: joins the store and the WebSocket client, so every ServerMessage reaches
// the store in arrival order. The screens render inside it. Main thread only.
import { useServerConnection } from '../connection/use_server_connection';
import { useDeviceStore } from '../store/use_device_store';
import { useSplashRemoval } from './splash';

export function AppRoot() {
  const store = useDeviceStore();
  const { connected } = useServerConnection(store.handleEvent);
  useSplashRemoval(connected);
  return <main class="app-root console-bg" />;
}
