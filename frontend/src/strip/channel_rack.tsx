// A device's channel strips side by side, with one canvas over them for the moving parts of their
// meters. The rack keeps the fader values its strips hold, one per channel, so a follower can move
// with its master while the master is dragged, and tells the store which faders are held. Main
// thread only.
import { useCallback, useContext, useEffect, useRef, useState } from 'preact/hooks';
import { useConnected, useConnectedCommand } from '../connection/commands_context';
import { MeterCanvas } from '../meter/meter_canvas';
import type { MeterSettings } from '../meter/meter_settings';
import { setFaderHeld } from '../store/held_faders';
import type { DeviceRecord } from '../store/records';
import { FitScaleContext } from '../ui/fit_scale';
import { ChannelStrip } from './channel_strip';

export interface ChannelRackProps {
  device: DeviceRecord;
  locked: boolean;
  meterSettings: MeterSettings;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

/** The held values resized to `count`, keeping those of the channels that remain. */
export function resizedHeld(held: readonly (number | null)[], count: number): (number | null)[] {
  return Array.from({ length: count }, (_, i) => held[i] ?? null);
}

export function ChannelRack({ device, locked, meterSettings, getChannelName }: ChannelRackProps) {
  const setChannel = useConnectedCommand('setChannel');
  const connected = useConnected();
  // Without the program the levels on screen are its last ones, not the device's.
  const stalled = !device.online || !connected;
  const channels = device.channels;
  const count = channels.length;
  const address = device.address;
  const [held, setHeld] = useState<(number | null)[]>(() => resizedHeld([], count));
  const grabbedPdbs = held.length === count ? held : resizedHeld(held, count);
  const scale = useContext(FitScaleContext);

  const heldHere = useRef(new Map<string, Set<number>>());
  const setGrabbedPdb = useCallback(
    (index: number, value: number | null) => {
      setHeld((current) => {
        if ((current[index] ?? null) === value) return current;
        const next = resizedHeld(current, Math.max(current.length, index + 1));
        next[index] = value;
        return next;
      });
      const indices = heldHere.current.get(address) ?? new Set<number>();
      if (value === null) indices.delete(index);
      else indices.add(index);
      heldHere.current.set(address, indices);
      setFaderHeld(address, index, value !== null);
    },
    [address],
  );

  // A rack that goes away, or turns to another device, lets go of what it held.
  useEffect(
    () => () => {
      for (const [heldAddress, indices] of heldHere.current) {
        for (const index of indices) setFaderHeld(heldAddress, index, false);
      }
      heldHere.current.clear();
      setHeld((current) => (current.some((v) => v !== null) ? resizedHeld([], current.length) : current));
    },
    [address],
  );

  return (
    <div class="channel-rack">
      {channels.map((channel, index) => (
        <ChannelStrip
          key={index}
          channel={channel}
          channels={channels}
          index={index}
          channelCount={count}
          address={address}
          setChannel={setChannel}
          stalled={stalled}
          grabbedPdbs={grabbedPdbs}
          setGrabbedPdb={setGrabbedPdb}
          meterRange={meterSettings.range}
          locked={locked}
          customName={getChannelName(device.device_name, index)}
        />
      ))}
      <MeterCanvas channels={channels} stalled={stalled} settings={meterSettings} scale={scale} />
    </div>
  );
}
