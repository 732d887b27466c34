// A device's channel strips side by side, with their meters drawn by the rack's meters (each
// strip's meter hands in its track). Each strip reads its own channel from the store and draws
// again only when it changes; the rack draws again only when the number of channels, the meter
// scale or the device's state does. Holding a master's fader holds what its followers show, so they
// move with it before any echo. Main thread only.
import { useContext, useEffect, useMemo } from 'preact/hooks';
import { useConnected, useConnectedCommand } from '../connection/commands_context';
import { meterSettingsFromMref } from '../meter/meter_settings';
import { useRackMeters } from '../meter/use_rack_meters';
import { channelControl } from '../store/local_controls';
import { channelCount, type ChannelState } from '../store/records';
import { LocalControlsContext } from '../store/use_control_value';
import { deviceIn, useDevice, usePageStore } from '../store/use_page_store';
import { FitScaleContext } from '../ui/fit_scale';
import { ChannelStrip, type StripRack } from './channel_strip';
import { masterPreview, nextLinkTarget, sentGain, stripChannel } from './strip_rules';

export interface ChannelRackProps {
  address: string;
  locked: boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

export function ChannelRack({ address, locked, getChannelName }: ChannelRackProps) {
  const store = usePageStore();
  const device = useDevice(address, (d) => [
    channelCount(d),
    d?.online,
    d?.device_name,
    d?.monitoring === null,
    ...(d?.monitoring?.mref ?? []),
  ]);
  const setChannel = useConnectedCommand('setChannel');
  const connected = useConnected();
  // Without the program the levels on screen are its last ones, not the device's.
  const stalled = !device?.online || !connected;
  const controls = useContext(LocalControlsContext);
  const scale = useContext(FitScaleContext);
  const mref = device?.monitoring ? device.monitoring.mref : null;
  const settingsKey = [mref?.[0], mref?.[1], mref?.[2], mref === null];
  const meterSettings = useMemo(() => meterSettingsFromMref(mref), settingsKey);
  const count = channelCount(device);
  const meterTrack = useRackMeters(address, stalled, meterSettings, scale);

  const rack = useMemo<StripRack>(() => {
    const records = (): readonly ChannelState[] => deviceIn(store.current(), address)?.channels ?? [];
    /** The channel and the channels that follow it, by the links shown now. */
    const moving = (index: number) =>
      records().flatMap((c, i) =>
        i === index || controls.shown(address, channelControl('link_id', i), stripChannel(c, i).link_id).value === index ? [i] : [],
      );
    return {
      holdGain(index, position, forMs) {
        const channels = records();
        for (const i of moving(index)) {
          const { pot_min_pdb: potMin, pot_max_pdb: potMax, link_offset_pdb: offset } = stripChannel(channels[i], i);
          const shown = i === index ? position : masterPreview(position, channels[index]?.pot_min_pdb, offset, potMin, potMax);
          controls.hold(address, channelControl('pdb', i), sentGain(shown, potMin), forMs);
        }
      },
      releaseGain(index) {
        for (const i of moving(index)) controls.release(address, channelControl('pdb', i));
      },
      nextLink: (index, shownLinkId) => nextLinkTarget(index, shownLinkId, records(), records().length),
      meterTrack,
    };
  }, [store, controls, address, meterTrack]);

  // A rack that goes away, or turns to another device, lets go of what it held.
  useEffect(() => () => controls.forgetDevice(address), [controls, address]);

  const strips = [];
  for (let index = 0; index < count; index++) {
    strips.push(
      <ChannelStrip
        key={index}
        index={index}
        address={address}
        setChannel={setChannel}
        stalled={stalled}
        meterRange={meterSettings.range}
        locked={locked}
        customName={getChannelName(device?.device_name, index)}
        rack={rack}
      />,
    );
  }
  return <div class="channel-rack">{strips}</div>;
}
