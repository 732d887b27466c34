// The right-hand column of the wide layout: the selected device's identity and settings, or notes
// on the overview with the reset of the tile order.
import { deviceCountText, hasChannels, needsFirmwareUpgrade } from '../devices/product_info';
import type { AppModel } from '../layout/app_model';
import { OVERVIEW } from '../layout/selection';
import type { DeviceRecord } from '../store/records';
import { useEchoHold } from '../ui/echo_hold';
import { UndoIcon } from '../ui/icons';
import { ChannelNameEditor } from './channel_name_editor';
import { DeviceInfoRows } from './device_info_rows';
import { DisplayNameEditor } from './display_name_editor';
import { GainRangeEditor } from './gain_range_editor';
import { LedIntensity } from './led_intensity';
import { MeterSettingsSection } from './meter_settings_section';
import { PotLockControl } from './pot_lock_control';
import { SampleRateButtons } from './sample_rate_buttons';

function OverviewNotes({ model }: { model: AppModel }) {
  return (
    <>
      <h2 class="panel-title">Overview</h2>
      <p class="panel-text">
        {`Showing all ${deviceCountText(model.devices.length)} in the centre column. Pick a device from the left list to see and edit its individual settings here. Drag a tile's header to reorder.`}
      </p>
      {model.orderCustomised && (
        <section class="panel-section">
          <h3 class="panel-heading">Tile order</h3>
          <p class="panel-text">You've reordered the tiles. Reset to fall back to discovery order.</p>
          <button type="button" class="panel-button" title="Restore the discovery order" onClick={model.resetOrder}>
            <UndoIcon size={14} aria-hidden="true" />
            Reset order
          </button>
        </section>
      )}
    </>
  );
}

function SampleRate({ device, model }: { device: DeviceRecord; model: AppModel }) {
  const live = device.monitoring?.fs;
  const fs = useEchoHold(typeof live === 'number' ? live : null, device._fsControlEchoAt);
  if (typeof live !== 'number' || fs === null) return <>—</>;
  return (
    <SampleRateButtons
      fs={fs}
      disabled={!device.online || model.selectedLocked}
      onChoose={(code) => {
        if (!model.selectedLocked) model.send('set_fs', { address: device.address, fs: code });
      }}
    />
  );
}

function DeviceSections({ device, model }: { device: DeviceRecord; model: AppModel }) {
  const locked = model.selectedLocked;
  const channels = hasChannels(device);
  const name = typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : null;
  return (
    <>
      <h2 class="panel-title">Device</h2>
      <DisplayNameEditor key={device.address} device={device} aliases={model.aliases} setAlias={model.setAlias} />
      <div class="rule" />
      <DeviceInfoRows device={device} sampleRate={<SampleRate device={device} model={model} />} />
      <div class="rule" />
      <MeterSettingsSection device={device} send={model.send} locked={locked} />
      {typeof device.monitoring?.led === 'number' && (
        <>
          <div class="rule" />
          <LedIntensity device={device} send={model.send} locked={locked} />
        </>
      )}
      {channels && (
        <>
          <div class="rule" />
          <GainRangeEditor key={device.address} device={device} send={model.send} locked={locked} />
        </>
      )}
      {device.product_id === 'VlMk8p' && typeof device.monitoring?.pot_lock === 'boolean' && (
        <>
          <div class="rule" />
          <PotLockControl device={device} send={model.send} locked={locked} />
        </>
      )}
      {channels && name !== null && (
        <>
          <div class="rule" />
          <ChannelNameEditor
            key={device.address}
            device={{ ...device, device_name: name }}
            getChannelName={model.getChannelName}
            setChannelName={model.setChannelName}
          />
        </>
      )}
    </>
  );
}

function panelContent(model: AppModel) {
  if (model.selection === OVERVIEW) return <OverviewNotes model={model} />;
  const device = model.selected;
  if (!device) {
    return (
      <>
        <h2 class="panel-title">Device</h2>
        <p class="panel-text faded">No device selected.</p>
      </>
    );
  }
  if (needsFirmwareUpgrade(device)) return null;
  return <DeviceSections device={device} model={model} />;
}

export function DevicePanel({ model }: { model: AppModel }) {
  return (
    <aside class="device-panel" aria-label="Device settings">
      {panelContent(model)}
    </aside>
  );
}
