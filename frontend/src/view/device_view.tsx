// One device as large as the centre column allows: a header with its names, full-screen and lock
// buttons and status, and its rack of strips scaled to fit (at most 1.6 outside full screen).
// Each part reads the device from the store and draws again only when what it shows changes. In
// full screen the view covers the page; leaving it gives focus back to its full-screen button.
// Main thread only.
import { useEffect, useRef } from 'preact/hooks';
import { useConnected } from '../connection/commands_context';
import { DeviceStatus } from '../devices/device_status';
import { displayName, hasChannels, needsFirmwareUpgrade, productInfo } from '../devices/product_info';
import type { DeviceRecord } from '../store/records';
import { useDevice } from '../store/use_page_store';
import { ChannelRack } from '../strip/channel_rack';
import { useCover } from '../ui/cover';
import { FitScale } from '../ui/fit_scale';
import { FullscreenExitButton } from '../ui/fullscreen_exit_button';
import { LockIcon, LockOpenIcon, MaximiseIcon } from '../ui/icons';
import { usePageFullscreen } from '../ui/page_fullscreen';
import { ProductIcon } from '../ui/product_icon';
import { FirmwareGatePanel } from './firmware_gate_panel';
import { NotBroadcastingBanner } from './not_broadcasting';

export const WIDE_MAX_SCALE = 1.6;

export interface DeviceViewProps {
  address: string;
  aliases: Readonly<Record<string, string>>;
  locked: boolean;
  onToggleLock(): void;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

export function lockTitle(device: Pick<DeviceRecord, 'device_name'> | undefined, locked: boolean): string {
  if (!device?.device_name) return 'Waiting for device name…';
  return locked ? 'Device is locked — click to unlock' : 'Lock device parameters to prevent accidental changes';
}

/** The rack, the upgrade notice or the no-channels line, with the not-broadcasting notice over it. */
export function DeviceBody({
  address,
  locked,
  getChannelName,
  maxScale,
  variant,
}: Pick<DeviceViewProps, 'address' | 'locked' | 'getChannelName'> & { maxScale: number; variant: 'wide' | 'narrow' }) {
  const device = useDevice(address, (d) => [needsFirmwareUpgrade(d), d?.firmware_version, hasChannels(d), d?.product_id === 'VlMk8p', d?.online]);
  if (!device) return null;
  const gated = needsFirmwareUpgrade(device);
  let content;
  if (gated) content = <FirmwareGatePanel version={device.firmware_version} variant={variant} />;
  else if (hasChannels(device)) {
    content = (
      <FitScale maxScale={maxScale}>
        <ChannelRack address={address} locked={locked} getChannelName={getChannelName} />
      </FitScale>
    );
  } else content = <p class="no-channels">No channel data available for this device.</p>;
  return (
    <>
      {content}
      {!gated && device.product_id === 'VlMk8p' && <NotBroadcastingBanner address={address} online={device.online} />}
    </>
  );
}

export function DeviceView({ address, aliases, locked, onToggleLock, getChannelName }: DeviceViewProps) {
  const connected = useConnected();
  const device = useDevice(address, (d) => [productInfo(d?.product_id).label, d?.device_name, d?.firmware_version, d?.online]);
  const fullscreen = usePageFullscreen();
  const exitFullscreen = fullscreen.exit;
  useEffect(() => exitFullscreen(), [address, exitFullscreen]);
  const view = useRef<HTMLElement>(null);
  const fullscreenButton = useRef<HTMLButtonElement>(null);
  useCover(view, { active: fullscreen.on, returnTo: fullscreenButton });
  if (!device) return null;
  const info = productInfo(device.product_id);
  const firmware = typeof device.firmware_version === 'string' && device.firmware_version !== '' ? ` · FW ${device.firmware_version}` : '';
  return (
    <section
      class={`device-view${fullscreen.on ? ' is-fullscreen' : ''}`}
      aria-label={displayName(device, aliases)}
      data-device={address}
      ref={view}
    >
      {!fullscreen.on && (
        <header class="device-view-header">
          <div class="device-view-icon">
            <ProductIcon icon={info.icon} size={20} />
          </div>
          <div class="device-view-names">
            <h1 class="device-view-title">{displayName(device, aliases)}</h1>
            <div class="device-view-subtitle">
              {`${info.label.toUpperCase()} · ${info.description}${firmware}`}
            </div>
          </div>
          <div class="device-view-actions">
            <button
              type="button"
              class="icon-btn"
              title="Fullscreen this device"
              aria-label="Fullscreen this device"
              ref={fullscreenButton}
              onClick={fullscreen.toggle}
            >
              <MaximiseIcon size={16} />
            </button>
            <button
              type="button"
              class={`icon-btn${locked ? ' is-accent' : ''}`}
              aria-pressed={locked}
              disabled={!device.device_name}
              title={lockTitle(device, locked)}
              aria-label={lockTitle(device, locked)}
              onClick={onToggleLock}
            >
              {locked ? <LockIcon size={16} /> : <LockOpenIcon size={16} />}
            </button>
            <DeviceStatus online={device.online} connected={connected} />
          </div>
        </header>
      )}
      {fullscreen.on && <FullscreenExitButton onExit={fullscreen.exit} />}
      <div class="device-view-body console-bg">
        <DeviceBody
          address={address}
          locked={locked}
          getChannelName={getChannelName}
          maxScale={fullscreen.on ? Number.POSITIVE_INFINITY : WIDE_MAX_SCALE}
          variant="wide"
        />
      </div>
    </section>
  );
}
