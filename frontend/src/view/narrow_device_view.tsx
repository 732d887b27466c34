// One device on a phone: only its rack, scaled to the whole area without an upper limit; the
// lock and the status sit in the narrow header.
import { DeviceBody } from './device_view';

export interface NarrowDeviceViewProps {
  address: string;
  locked: boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

export function NarrowDeviceView(props: NarrowDeviceViewProps) {
  return (
    <section class="narrow-device-view console-bg" data-device={props.address}>
      <DeviceBody {...props} maxScale={Number.POSITIVE_INFINITY} variant="narrow" />
    </section>
  );
}
