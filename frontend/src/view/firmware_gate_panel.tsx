// The notice that replaces the strips of a VL-MK8+ whose firmware is older than this program needs.
import { REQUIRED_MK8_FIRMWARE } from '../devices/product_info';
import { HelpLink } from './help_link';

export function FirmwareGatePanel({ version, variant }: { version: string | null; variant: 'wide' | 'narrow' }) {
  const current =
    typeof version === 'string' && version !== '' ? (
      <>
        {' '}
        (current: <span class="mono faded">{version}</span>)
      </>
    ) : null;
  return (
    <div class={`firmware-gate firmware-gate-${variant}`}>
      <div class="firmware-gate-title">Firmware upgrade required</div>
      <p class="firmware-gate-text">
        {variant === 'wide'
          ? 'To use your VL-MK8+ with the VL Zaderivezu app, please upgrade the VL-MK8+ firmware to'
          : 'Upgrade VL-MK8+ firmware to'}{' '}
        <strong>{REQUIRED_MK8_FIRMWARE}</strong>
        {current}.
      </p>
      <HelpLink>Open the upgrade procedure →</HelpLink>
    </div>
  );
}
