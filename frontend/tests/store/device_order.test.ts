import { describe, expect, it } from 'vitest';
import { sortedDevices } from '../../src/store/device_order';
import { device } from '../support/records';

describe('sortedDevices', () => {
  it('sorts by device name, else by address, as the locale compares text', () => {
    const list = sortedDevices({
      '10.0.0.1': device('10.0.0.1', 'b'),
      '10.0.0.2': device('10.0.0.2', 'a'),
      '10.0.0.5': device('10.0.0.5', null),
      '10.0.0.6': device('10.0.0.6', ''),
    });
    expect(list.map((d) => d.device_name ?? d.address)).toEqual(['10.0.0.5', '', 'a', 'b']);
    expect(list.map((d) => d.address)).toEqual(['10.0.0.5', '10.0.0.6', '10.0.0.2', '10.0.0.1']);
  });
});
