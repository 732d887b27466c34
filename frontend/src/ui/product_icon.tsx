// The icon of a device's product.
import { ChipIcon, CircleIcon, HardDiskIcon, MicrophoneIcon, RadioIcon, SpeakerIcon } from './icons';

const ICONS = {
  microphone: MicrophoneIcon,
  'hard-disk': HardDiskIcon,
  speaker: SpeakerIcon,
  radio: RadioIcon,
  chip: ChipIcon,
  circle: CircleIcon,
} as const;

export type ProductIconName = keyof typeof ICONS;

export function ProductIcon({ icon, size = 16, class: className }: { icon: ProductIconName; size?: number; class?: string }) {
  const Icon = ICONS[icon];
  return <Icon size={size} class={className} />;
}
