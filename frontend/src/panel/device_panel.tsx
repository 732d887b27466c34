// The right-hand column of the wide layout: the selected device's identity and settings, or notes
// on the overview with the reset of the tile order. Each section reads the device from the store
// and draws again only when what it shows changes.
import { useConnectedCommand } from '../connection/commands_context';
import { deviceCountText, hasChannels, needsFirmwareUpgrade } from '../devices/product_info';
import { OVERVIEW, type Selection } from '../devices/selection';
import { useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { UndoIcon } from '../ui/icons';
import { nearestControl } from '../ui/nearest_control';
import { memo } from '../ui/memo';
import { ChannelNameEditor } from './channel_name_editor';
import { DeviceInfoRows } from './device_info_rows';
import { DisplayNameEditor } from './display_name_editor';
import { GainRangeEditor } from './gain_range_editor';
import { LedIntensity } from './led_intensity';
import { MeterSettingsSection } from './meter_settings_section';
import { PotLockControl } from './pot_lock_control';
import { SampleRateButtons } from './sample_rate_buttons';

export interface DevicePanelProps {
  selection: Selection;
  /** The selected device's address, if any. */
  address: string | null;
  deviceCount: number;
  /** The selected device is locked in this browser. */
  locked: boolean;
  aliases: Readonly<Record<string, string>>;
  setAlias(deviceName: string | null | undefined, text: string): void;
  orderCustomised: boolean;
  resetOrder(): void;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
  setChannelName(deviceName: string | null | undefined, channel: number, text: string): void;
}

/** The overview's notes; "Reset order" goes away with the custom order, so when it had focus, focus goes to the nearest control. */
function OverviewNotes({ deviceCount, orderCustomised, resetOrder }: Pick<DevicePanelProps, 'deviceCount' | 'orderCustomised' | 'resetOrder'>) {
  return (
    <>
      <h2 class="panel-title">Overview</h2>
      <p class="panel-text">
        {`Showing all ${deviceCountText(deviceCount)} in the centre column. Pick a device from the left list to see and edit its individual settings here. Drag a tile's header to reorder.`}
      </p>
      {orderCustomised && (
        <section class="panel-section">
          <h3 class="panel-heading">Tile order</h3>
          <p class="panel-text">You've reordered the tiles. Reset to fall back to discovery order.</p>
          <button
            type="button"
            class="panel-button"
            title="Restore the discovery order"
            onClick={(event) => {
              const button = event.currentTarget as HTMLElement;
              if (document.activeElement === button) nearestControl(button)?.focus();
              resetOrder();
            }}
          >
            <UndoIcon size={14} />
            Reset order
          </button>
        </section>
      )}
    </>
  );
}

const SampleRate = memo(SampleRateView);

function SampleRateView({ address, locked }: { address: string; locked: boolean }) {
  const setFs = useConnectedCommand('setFs');
  const device = useDevice(address, (d) => [d?.monitoring?.fs, d?.online]);
  const live = device?.monitoring?.fs;
  const fs = useControlValue(address, 'fs', live);
  if (typeof live !== 'number' || typeof fs !== 'number') return <>—</>;
  return (
    <SampleRateButtons
      fs={fs}
      disabled={!setFs || !device?.online || locked}
      onChoose={(code) => {
        if (setFs && !locked) setFs({ address, fs: code });
      }}
    />
  );
}

type SectionsProps = Omit<DevicePanelProps, 'selection' | 'address' | 'deviceCount' | 'orderCustomised' | 'resetOrder'> & {
  address: string;
};

function DeviceSections({ address, locked, aliases, setAlias, getChannelName, setChannelName }: SectionsProps) {
  const device = useDevice(address, (d) => [
    needsFirmwareUpgrade(d),
    hasChannels(d),
    d?.device_name,
    d?.product_id === 'VlMk8p',
    typeof d?.monitoring?.led,
    typeof d?.monitoring?.pot_lock,
  ]);
  if (!device || needsFirmwareUpgrade(device)) return null;
  const channels = hasChannels(device);
  const name = typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : null;
  return (
    <>
      <h2 class="panel-title">Device</h2>
      <DisplayNameEditor key={address} address={address} aliases={aliases} setAlias={setAlias} />
      <div class="rule" />
      <DeviceInfoRows address={address} sampleRate={<SampleRate address={address} locked={locked} />} />
      <div class="rule" />
      <MeterSettingsSection address={address} locked={locked} />
      {typeof device.monitoring?.led === 'number' && (
        <>
          <div class="rule" />
          <LedIntensity address={address} locked={locked} />
        </>
      )}
      {channels && (
        <>
          <div class="rule" />
          <GainRangeEditor key={address} address={address} locked={locked} />
        </>
      )}
      {device.product_id === 'VlMk8p' && typeof device.monitoring?.pot_lock === 'boolean' && (
        <>
          <div class="rule" />
          <PotLockControl address={address} locked={locked} />
        </>
      )}
      {channels && name !== null && (
        <>
          <div class="rule" />
          <ChannelNameEditor key={address} address={address} deviceName={name} getChannelName={getChannelName} setChannelName={setChannelName} />
        </>
      )}
    </>
  );
}

function panelContent({ selection, address, deviceCount, orderCustomised, resetOrder, ...rest }: DevicePanelProps) {
  if (selection === OVERVIEW) return <OverviewNotes deviceCount={deviceCount} orderCustomised={orderCustomised} resetOrder={resetOrder} />;
  if (address === null) {
    return (
      <>
        <h2 class="panel-title">Device</h2>
        <p class="panel-text faded">No device selected.</p>
      </>
    );
  }
  return <DeviceSections address={address} {...rest} />;
}

export function DevicePanel(props: DevicePanelProps) {
  return (
    <aside class="device-panel" aria-label="Device settings" data-device={props.selection === OVERVIEW ? undefined : (props.address ?? undefined)}>
      {panelContent(props)}
    </aside>
  );
}
