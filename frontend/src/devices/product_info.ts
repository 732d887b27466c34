// What the page calls a device: its model label, description and icon by product, its network
// name and display name, and whether its firmware is too old for this program.
import { ownEntry } from '../ground/own_keys';
import { channelCount, type DeviceRecord, type ProductId } from '../store/records';
import type { ProductIconName } from '../ui/product_icon';

export interface ProductInfo {
  label: string;
  description: string;
  icon: ProductIconName;
}

const KNOWN_PRODUCTS: Record<string, ProductInfo> = {
  VlMk8p: { label: 'VL-MK8+', description: '8-Channel AD Converter', icon: 'microphone' },
  VlTz4p: { label: 'VL-TZ4+', description: '4-Channel Recorder', icon: 'hard-disk' },
  VlPq2: { label: 'VL-PQ2', description: 'Monitor Zaderivezu', icon: 'speaker' },
  VlNb: { label: 'VL-NB', description: 'Stereo Mixer', icon: 'radio' },
};

const UNKNOWN_PRODUCT: ProductInfo = { label: 'Unknown', description: 'VELTRAN Device', icon: 'circle' };

function unknownModelText(model: unknown): string | null {
  if (typeof model === 'number') return model.toString(16);
  if (typeof model === 'string') return model;
  return null;
}

export function productInfo(productId: ProductId | unknown): ProductInfo {
  if (typeof productId === 'string') {
    return ownEntry(KNOWN_PRODUCTS, productId) ?? UNKNOWN_PRODUCT;
  }
  if (typeof productId === 'object' && productId !== null && 'Unknown' in productId) {
    const text = unknownModelText((productId as { Unknown: unknown }).Unknown);
    if (text !== null) return { label: `Device 0x${text.padStart(4, '0')}`, description: 'VELTRAN Device', icon: 'chip' };
  }
  return UNKNOWN_PRODUCT;
}

/** The instance label with everything after its first "-" in upper case; the model label without a name. */
export function networkName(device: Pick<DeviceRecord, 'device_name' | 'product_id'>): string {
  const name = device.device_name;
  if (typeof name !== 'string' || name === '') return productInfo(device.product_id).label;
  const dash = name.indexOf('-');
  return dash < 0 ? name : name.slice(0, dash) + name.slice(dash).toUpperCase();
}

/** The user's alias for the device when it has a non-empty one, else its network name. */
export function displayName(
  device: Pick<DeviceRecord, 'device_name' | 'product_id'> | null | undefined,
  aliases: Readonly<Record<string, string>>,
): string {
  if (!device) return '';
  const name = device.device_name;
  const alias = typeof name === 'string' && name !== '' ? ownEntry(aliases, name) : undefined;
  if (typeof alias === 'string' && alias !== '') return alias;
  return networkName(device);
}

function versionParts(version: string): number[] {
  return version.split('.').map((part) => {
    const n = Number.parseInt(part, 10);
    return Number.isNaN(n) ? 0 : n;
  });
}

/** Compares the first three dot-separated parts as numbers; a missing or non-numeric part is 0. */
export function compareVersions(a: string, b: string): number {
  const pa = versionParts(a);
  const pb = versionParts(b);
  for (let i = 0; i < 3; i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (diff !== 0) return diff < 0 ? -1 : 1;
  }
  return 0;
}

export const REQUIRED_MK8_FIRMWARE = '1.8.0';

export function needsFirmwareUpgrade(device: Pick<DeviceRecord, 'product_id' | 'firmware_version'> | null | undefined): boolean {
  if (!device || device.product_id !== 'VlMk8p') return false;
  const version = device.firmware_version;
  return typeof version === 'string' && version !== '' && compareVersions(version, REQUIRED_MK8_FIRMWARE) < 0;
}

export function hasChannels(device: Pick<DeviceRecord, 'channels'> | null | undefined): boolean {
  return channelCount(device) > 0;
}

/** "1 device", "2 devices". */
export function deviceCountText(n: number): string {
  return `${n} device${n === 1 ? '' : 's'}`;
}
