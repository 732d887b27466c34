// The wide layout (1340 px and wider): header, device list, centre view, device panel, footer.
import { DeviceListPanel } from '../devices/device_list_panel';
import { OverviewGrid } from '../devices/overview_grid';
import { DevicePanel } from '../panel/device_panel';
import { memo } from '../ui/memo';
import { DeviceView } from '../view/device_view';
import type { AppModel } from './app_model';
import { EmptyState } from './empty_state';
import { HelpButton } from './help_button';
import { InterfaceSelector } from './interface_selector';
import { LogoMark } from './logo_mark';
import { OVERVIEW } from './selection';
import { SharePanel } from './share_panel';
import { ThemeToggle } from './theme_toggle';

export const APP_VERSION = '1.0.0';

interface HeaderProps {
  interfaces: AppModel['interfaces'];
  activeInterface: AppModel['activeInterface'];
  send: AppModel['send'];
  shareUrl: AppModel['shareUrl'];
  theme: AppModel['theme'];
  toggleTheme: AppModel['toggleTheme'];
}

const AppHeader = memo(AppHeaderView);

function AppHeaderView(model: HeaderProps) {
  return (
    <header class="app-header">
      <LogoMark size={36} />
      <div class="brand">
        <span class="wordmark">VELTRAN</span>
        <span class="brand-sub">Zaderivezu</span>
      </div>
      <div class="header-spacer" />
      <div class="header-controls">
        <InterfaceSelector interfaces={model.interfaces} activeInterface={model.activeInterface} send={model.send} />
        <SharePanel url={model.shareUrl} />
        <HelpButton />
        <ThemeToggle theme={model.theme} toggle={model.toggleTheme} />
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

function Centre({ model }: { model: AppModel }) {
  if (model.selection === OVERVIEW) {
    return (
      <OverviewGrid
        devices={model.devices}
        applyOrder={model.applyOrder}
        swap={model.swapOrder}
        send={model.send}
        aliases={model.aliases}
        isLocked={model.isLocked}
        getChannelName={model.getChannelName}
      />
    );
  }
  if (model.selected) {
    return (
      <DeviceView
        device={model.selected}
        send={model.send}
        aliases={model.aliases}
        locked={model.selectedLocked}
        onToggleLock={model.toggleSelectedLock}
        getChannelName={model.getChannelName}
      />
    );
  }
  return <EmptyState connected={model.connected} activeInterface={model.activeInterface} />;
}

export function WideLayout({ model }: { model: AppModel }) {
  return (
    <div class="wide-layout">
      <AppHeader
        interfaces={model.interfaces}
        activeInterface={model.activeInterface}
        send={model.send}
        shareUrl={model.shareUrl}
        theme={model.theme}
        toggleTheme={model.toggleTheme}
      />
      <main class="wide-main">
        <DeviceListPanel
          devices={model.devices}
          selection={model.selection}
          onSelect={model.select}
          aliases={model.aliases}
          clippedAddresses={model.clippedAddresses}
        />
        <div class="wide-centre">
          <Centre model={model} />
        </div>
        <DevicePanel model={model} />
      </main>
      <AppFooter />
    </div>
  );
}
