// The wide layout (1340 px and wider): header, device list, centre view, device panel, footer.
import { DeviceListPanel } from '../devices/device_list_panel';
import { OverviewGrid } from '../devices/overview_grid';
import { OVERVIEW, type Selection } from '../devices/selection';
import { DevicePanel } from '../panel/device_panel';
import type { Theme } from '../settings/theme';
import type { DeviceEntry } from '../store/device_order';
import type { InterfaceRecord } from '../store/records';
import { memo } from '../ui/memo';
import { DeviceView } from '../view/device_view';
import { EmptyState } from './empty_state';
import { HelpButton } from './help_button';
import { InterfaceSelector } from './interface_selector';
import { LogoMark } from './logo_mark';
import { SharePanel } from './share_panel';
import { ThemeToggle } from './theme_toggle';

export const APP_VERSION = '1.0.0';

export interface WideLayoutProps {
  devices: DeviceEntry[];
  interfaces: InterfaceRecord[];
  activeInterface: string | null;
  connected: boolean;
  selection: Selection;
  select(selection: Selection): void;
  /** The listed device with the selected address, if any. */
  selected: DeviceEntry | null;
  selectedLocked: boolean;
  toggleSelectedLock(): void;
  theme: Theme;
  toggleTheme(): void;
  aliases: Readonly<Record<string, string>>;
  setAlias(deviceName: string | null | undefined, text: string): void;
  isLocked(deviceName: string | null | undefined): boolean;
  applyOrder(devices: readonly DeviceEntry[]): DeviceEntry[];
  swapOrder(devices: readonly DeviceEntry[], a: string, b: string): void;
  resetOrder(): void;
  orderCustomised: boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
  setChannelName(deviceName: string | null | undefined, channel: number, text: string): void;
  shareUrl: string | null;
}

type HeaderProps = Pick<WideLayoutProps, 'interfaces' | 'activeInterface' | 'shareUrl' | 'theme' | 'toggleTheme'>;

const AppHeader = memo(AppHeaderView);

function AppHeaderView(props: HeaderProps) {
  return (
    <header class="app-header">
      <LogoMark size={36} />
      <div class="brand">
        <span class="wordmark">VELTRAN</span>
        <span class="brand-sub">Zaderivezu</span>
      </div>
      <div class="header-spacer" />
      <div class="header-controls">
        <InterfaceSelector interfaces={props.interfaces} activeInterface={props.activeInterface} />
        <SharePanel url={props.shareUrl} />
        <HelpButton />
        <ThemeToggle theme={props.theme} toggle={props.toggleTheme} />
      </div>
    </header>
  );
}

function AppFooter() {
  return (
    <footer class="app-footer">
      <span class="app-version" title="VL Zaderivezu version">
        v{APP_VERSION}
      </span>
    </footer>
  );
}

function Centre(props: WideLayoutProps) {
  if (props.selection === OVERVIEW) {
    return (
      <OverviewGrid
        devices={props.devices}
        applyOrder={props.applyOrder}
        swap={props.swapOrder}
        aliases={props.aliases}
        isLocked={props.isLocked}
        getChannelName={props.getChannelName}
      />
    );
  }
  if (props.selected) {
    return (
      <DeviceView
        address={props.selected.address}
        aliases={props.aliases}
        locked={props.selectedLocked}
        onToggleLock={props.toggleSelectedLock}
        getChannelName={props.getChannelName}
      />
    );
  }
  return (
    <EmptyState connected={props.connected} activeInterface={props.activeInterface} interfaces={props.interfaces} />
  );
}

export function WideLayout(props: WideLayoutProps) {
  return (
    <div class="wide-layout">
      <AppHeader
        interfaces={props.interfaces}
        activeInterface={props.activeInterface}
        shareUrl={props.shareUrl}
        theme={props.theme}
        toggleTheme={props.toggleTheme}
      />
      <main class="wide-main">
        <DeviceListPanel
          devices={props.devices}
          selection={props.selection}
          onSelect={props.select}
          aliases={props.aliases}
        />
        <div class="wide-centre">
          <Centre {...props} />
        </div>
        <DevicePanel {...props} address={props.selected?.address ?? null} deviceCount={props.devices.length} locked={props.selectedLocked} />
      </main>
      <AppFooter />
    </div>
  );
}
