// The device's LED brightness: a slider in steps of 10 %, sent as set_led through a 50 ms
// throttle; it shows the device's value, held for 250 ms after each echo.
import { useConnectedCommand } from '../connection/commands_context';
import { useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { memo } from '../ui/memo';
import { useThrottle } from '../ui/throttle';

/** A slider value as the command carries it: a whole number within 0..100 (not a number gives 0). */
export function ledLevel(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, Math.round(value)));
}

interface LedIntensityProps {
  address: string;
  locked: boolean;
}

export const LedIntensity = memo(LedIntensityView);

function LedIntensityView({ address, locked }: LedIntensityProps) {
  const setLed = useConnectedCommand('setLed');
  const device = useDevice(address, (d) => [d?.monitoring?.led, d?.online]);
  const led = useControlValue(address, 'led', device?.monitoring?.led ?? 0);
  const disabled = !setLed || typeof device?.monitoring?.led !== 'number' || !device.online || locked;
  const sendLed = useThrottle((level: number) => {
    if (setLed && !locked) setLed({ address, led: level });
  });
  return (
    <section class="panel-section">
      <div class="panel-section-head">
        <h3 class="panel-heading">LED Intensity</h3>
        <span class="panel-value">
          {led} <span class="faded">%</span>
        </span>
      </div>
      <input
        type="range"
        class="led-slider"
        min={0}
        max={100}
        step={10}
        value={led}
        disabled={disabled}
        aria-label="LED intensity"
        title={locked ? 'Device locked' : `${led} % — ←/→ fine-tune`}
        onInput={(event) => sendLed(ledLevel(Number(event.currentTarget.value)))}
      />
    </section>
  );
}
