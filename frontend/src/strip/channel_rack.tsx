// A device's channel strips side by side, with one canvas over them for the moving parts of their
// meters. Holding a master's fader holds what its followers show, so they move with it before
// any echo. Main thread only.
import { useContext, useEffect, useMemo, useRef } from 'preact/hooks';
import { useConnected, useConnectedCommand } from '../connection/commands_context';
import { MeterCanvas } from '../meter/meter_canvas';
import type { MeterSettings } from '../meter/meter_settings';
import { channelControl } from '../store/local_controls';
import type { DeviceRecord } from '../store/records';
import { LocalControlsContext } from '../store/use_control_value';
import { FitScaleContext } from '../ui/fit_scale';
import { ChannelStrip, type StripRack } from './channel_strip';
import { masterPreview, nextLinkTarget, sentGain, stripChannel } from './strip_rules';

export interface ChannelRackProps {
  device: DeviceRecord;
  locked: boolean;
  meterSettings: MeterSettings;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

export function ChannelRack({ device, locked, meterSettings, getChannelName }: ChannelRackProps) {
  const setChannel = useConnectedCommand('setChannel');
  const connected = useConnected();
  // Without the program the levels on screen are its last ones, not the device's.
  const stalled = !device.online || !connected;
  const controls = useContext(LocalControlsContext);
  const scale = useContext(FitScaleContext);
  const address = device.address;
  const channels = device.channels.map((c, i) => stripChannel(c, i));
  const current = { channels, records: device.channels };
  const latest = useRef(current);
  latest.current = current;

  const rack = useMemo<StripRack>(() => {
    /** The channel and the channels that follow it, by the links shown now. */
    const moving = (index: number) =>
      latest.current.channels.flatMap((c, i) =>
        i === index || controls.shown(address, channelControl('link_id', i), c.link_id).value === index ? [i] : [],
      );
    return {
      holdGain(index, position, forMs) {
        const { channels, records } = latest.current;
        for (const i of moving(index)) {
          const { pot_min_pdb: potMin, pot_max_pdb: potMax, link_offset_pdb: offset } = channels[i];
          const shown = i === index ? position : masterPreview(position, records[index]?.pot_min_pdb, offset, potMin, potMax);
          controls.hold(address, channelControl('pdb', i), sentGain(shown, potMin), forMs);
        }
      },
      releaseGain(index) {
        for (const i of moving(index)) controls.release(address, channelControl('pdb', i));
      },
      nextLink: (index, shownLinkId) => nextLinkTarget(index, shownLinkId, latest.current.records, latest.current.records.length),
    };
  }, [controls, address]);

  // A rack that goes away, or turns to another device, lets go of what it held.
  useEffect(() => () => controls.forgetDevice(address), [controls, address]);

  return (
    <div class="channel-rack">
      {channels.map((channel, index) => (
        <ChannelStrip
          key={index}
          {...channel}
          index={index}
          address={address}
          setChannel={setChannel}
          stalled={stalled}
          meterRange={meterSettings.range}
          locked={locked}
          customName={getChannelName(device.device_name, index)}
          rack={rack}
        />
      ))}
      <MeterCanvas channels={device.channels} stalled={stalled} settings={meterSettings} scale={scale} />
    </div>
  );
}
