// The user's selection, kept valid against the device list and the layout on every render.
// Main thread only.
import { useEffect, useState } from 'preact/hooks';
import type { DeviceEntry } from '../store/device_order';
import { nextSelection, type Selection } from './selection';

export function useSelection(devices: readonly DeviceEntry[], narrow: boolean): [Selection, (selection: Selection) => void] {
  const [chosen, choose] = useState<Selection>(null);
  const selection = nextSelection(chosen, devices, narrow);
  useEffect(() => {
    if (selection !== chosen) choose(selection);
  }, [selection, chosen]);
  return [selection, choose];
}
