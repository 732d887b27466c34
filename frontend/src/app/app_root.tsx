// The application root: joins the store and the WebSocket client, so every ServerMessage reaches
// the store in arrival order, builds the page's one commands object and hands it down with the
// connection state, the store and the clip latch, keeps the user's selection and the local
// settings, and shows the wide or the narrow layout by the viewport's width. It draws again only
// when the list of devices, the connection or a setting changes; the screens read the devices
// they show from the store. Main thread only.
import { useCallback, useMemo } from 'preact/hooks';
import { clientCommands } from '../connection/client_commands';
import { CommandsContext, ConnectedContext } from '../connection/commands_context';
import { useServerConnection } from '../connection/use_server_connection';
import { useSelection } from '../devices/use_selection';
import { ConnectionAnnouncement } from '../layout/connection_announcement';
import { NARROW_QUERY, useMediaQuery } from '../layout/media_query';
import { NarrowLayout } from '../layout/narrow_layout';
import { shareUrl } from '../layout/share_url';
import { WideLayout, type WideLayoutProps } from '../layout/wide_layout';
import { meterFrames } from '../meter/meter_frames';
import { ClipLatchContext, storeClipLatch } from '../meter/use_clip_latch';
import { isDesktopShell } from '../platform/desktop_ipc';
import { useChannelNames } from '../settings/channel_names';
import { useDeviceAliases } from '../settings/device_aliases';
import { useDeviceLocks } from '../settings/device_locks';
import { useDeviceOrder } from '../settings/device_order_setting';
import { useTheme } from '../settings/theme';
import { anyDeviceOnline } from '../store/client_state';
import { LocalControlsContext } from '../store/use_control_value';
import { useDeviceStore } from '../store/use_device_store';
import { PageStoreContext } from '../store/use_page_store';
import { useFocusThroughOutage } from '../ui/focus_through_outage';
import { displayFrames } from '../ui/frames';
import { useSplashRemoval } from './splash';

export function AppRoot() {
  const store = useDeviceStore(displayFrames, meterFrames);
  const clipLatch = useMemo(() => storeClipLatch(store.store), [store.store]);
  const expectsTraffic = useCallback(() => anyDeviceOnline(store.store.current()), [store.store]);
  const { connected, send } = useServerConnection(store.handleEvent, expectsTraffic);
  const commands = useMemo(() => clientCommands(send), [send]);
  useSplashRemoval(connected);
  useFocusThroughOutage(connected);
  const { theme, toggle: toggleTheme } = useTheme();
  const { aliases, setAlias } = useDeviceAliases();
  const { isLocked, setLock } = useDeviceLocks();
  const order = useDeviceOrder();
  const { getChannelName, setChannelName } = useChannelNames(store.channelNames, commands.setChannelName);
  const narrow = useMediaQuery(NARROW_QUERY);
  const [selection, select] = useSelection(store.devices, narrow);

  const selected = store.devices.find((d) => d.address === selection) ?? null;
  const selectedName = selected?.device_name ?? null;
  const selectedLocked = isLocked(selectedName);
  const toggleSelectedLock = useCallback(() => {
    if (selectedName) setLock(selectedName, !selectedLocked);
  }, [selectedName, selectedLocked, setLock]);

  // What either layout draws from; the narrow one takes the part it shows.
  const layout: WideLayoutProps = {
    devices: store.devices,
    interfaces: store.interfaces,
    activeInterface: store.activeInterface,
    connected,
    selection,
    select,
    selected,
    selectedLocked,
    toggleSelectedLock,
    theme,
    toggleTheme,
    aliases,
    setAlias,
    isLocked,
    applyOrder: order.apply,
    swapOrder: order.swap,
    resetOrder: order.reset,
    orderCustomised: order.isCustomised,
    getChannelName,
    setChannelName,
    shareUrl: shareUrl(isDesktopShell(), store.interfaces, store.activeInterface, window.location.origin),
  };

  return (
    <PageStoreContext.Provider value={store.store}>
      <CommandsContext.Provider value={commands}>
        <ConnectedContext.Provider value={connected}>
          <LocalControlsContext.Provider value={store.controls}>
            <ClipLatchContext.Provider value={clipLatch}>
              <div class="app-root">
                {narrow ? <NarrowLayout {...layout} /> : <WideLayout {...layout} />}
                <ConnectionAnnouncement connected={connected} />
              </div>
            </ClipLatchContext.Provider>
          </LocalControlsContext.Provider>
        </ConnectedContext.Provider>
      </CommandsContext.Provider>
    </PageStoreContext.Provider>
  );
}
