// The right-hand column of the wide layout: the selected device's identity and settings, or notes
// on the overview with the reset of the tile order.
import { useConnectedCommand } from '../connection/commands_context';
import { deviceCountText, hasChannels, needsFirmwareUpgrade } from '../devices/product_info';
import { OVERVIEW, type Selection } from '../devices/selection';
import type { DeviceRecord } from '../store/records';
import { useControlValue } from '../store/use_control_value';
import { UndoIcon } from '../ui/icons';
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
  /** The selected device, if any. */
  device: DeviceRecord | null;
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
          <button type="button" class="panel-button" title="Restore the discovery order" onClick={resetOrder}>
            <UndoIcon size={14} />
            Reset order
          </button>
        </section>
      )}
    </>
  );
}

function SampleRate({ device, locked }: { device: DeviceRecord; locked: boolean }) {
  const setFs = useConnectedCommand('setFs');
  const live = device.monitoring?.fs;
  const fs = useControlValue(device.address, 'fs', live);
  if (typeof live !== 'number' || typeof fs !== 'number') return <>—</>;
  return (
    <SampleRateButtons
      fs={fs}
      disabled={!setFs || !device.online || locked}
      onChoose={(code) => {
        if (setFs && !locked) setFs({ address: device.address, fs: code });
      }}
    />
  );
}

type SectionsProps = Omit<DevicePanelProps, 'selection' | 'device' | 'deviceCount' | 'orderCustomised' | 'resetOrder'> & {
  device: DeviceRecord;
};

function DeviceSections({ device, locked, aliases, setAlias, getChannelName, setChannelName }: SectionsProps) {
  const channels = hasChannels(device);
  const name = typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : null;
  return (
    <>
      <h2 class="panel-title">Device</h2>
      <DisplayNameEditor key={device.address} device={device} aliases={aliases} setAlias={setAlias} />
      <div class="rule" />
      <DeviceInfoRows device={device} sampleRate={<SampleRate device={device} locked={locked} />} />
      <div class="rule" />
      <MeterSettingsSection device={device} locked={locked} />
      {typeof device.monitoring?.led === 'number' && (
        <>
          <div class="rule" />
          <LedIntensity device={device} locked={locked} />
        </>
      )}
      {channels && (
        <>
          <div class="rule" />
          <GainRangeEditor key={device.address} device={device} locked={locked} />
        </>
      )}
      {device.product_id === 'VlMk8p' && typeof device.monitoring?.pot_lock === 'boolean' && (
        <>
          <div class="rule" />
          <PotLockControl device={device} locked={locked} />
        </>
      )}
      {channels && name !== null && (
        <>
          <div class="rule" />
          <ChannelNameEditor
            key={device.address}
            device={{ ...device, device_name: name }}
            getChannelName={getChannelName}
            setChannelName={setChannelName}
          />
        </>
      )}
    </>
  );
}

function panelContent({ selection, device, deviceCount, orderCustomised, resetOrder, ...rest }: DevicePanelProps) {
  if (selection === OVERVIEW) return <OverviewNotes deviceCount={deviceCount} orderCustomised={orderCustomised} resetOrder={resetOrder} />;
  if (!device) {
    return (
      <>
        <h2 class="panel-title">Device</h2>
        <p class="panel-text faded">No device selected.</p>
      </>
    );
  }
  if (needsFirmwareUpgrade(device)) return null;
  return <DeviceSections device={device} {...rest} />;
}

export function DevicePanel(props: DevicePanelProps) {
  return (
    <aside class="device-panel" aria-label="Device settings">
      {panelContent(props)}
    </aside>
  );
}
