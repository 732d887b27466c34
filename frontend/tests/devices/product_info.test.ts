import { describe, expect, it } from 'vitest';
import {
  compareVersions,
  displayName,
  needsFirmwareUpgrade,
  networkName,
  productInfo,
} from '../../src/devices/product_info';
import { device } from '../support/records';

describe('productInfo', () => {
  it.each([
    ['VlMk8p', 'VL-MK8+', '8-Channel AD Converter', 'microphone'],
    ['VlTz4p', 'VL-TZ4+', '4-Channel Recorder', 'hard-disk'],
    ['VlPq2', 'VL-PQ2', 'Monitor Zaderivezu', 'speaker'],
    ['VlNb', 'VL-NB', 'Stereo Mixer', 'radio'],
    [{ Unknown: 'XY' }, 'Device 0x00XY', 'VELTRAN Device', 'chip'],
    [{ Unknown: 'ABCDE' }, 'Device 0xABCDE', 'VELTRAN Device', 'chip'],
    [{ Unknown: 171 }, 'Device 0x00ab', 'VELTRAN Device', 'chip'],
    ['VlZz9', 'Unknown', 'VELTRAN Device', 'circle'],
    ['constructor', 'Unknown', 'VELTRAN Device', 'circle'],
    [null, 'Unknown', 'VELTRAN Device', 'circle'],
  ])('%j is %s', (product, label, description, icon) => {
    expect(productInfo(product)).toEqual({ label, description, icon });
  });
});

describe('names of a device', () => {
  it.each([
    ['mk8-0a1b2c', 'mk8-0A1B2C'],
    ['studio-left-rack', 'studio-LEFT-RACK'],
    ['plainname', 'plainname'],
    ['', 'VL-MK8+'],
    [null, 'VL-MK8+'],
  ])('network name of %j is %s', (name, expected) => {
    expect(networkName(device('10.0.0.1', name))).toBe(expected);
  });

  it('display name: a non-empty alias, else the network name, else nothing without a device', () => {
    const d = device('10.0.0.1', 'mk8-0a1b2c');
    expect(displayName(d, { 'mk8-0a1b2c': 'Stage left' })).toBe('Stage left');
    expect(displayName(d, { 'mk8-0a1b2c': '' })).toBe('mk8-0A1B2C');
    expect(displayName(d, { other: 'X' })).toBe('mk8-0A1B2C');
    expect(displayName(device('10.0.0.1', null), {})).toBe('VL-MK8+');
    expect(displayName(null, {})).toBe('');
  });
});

describe('firmware gate', () => {
  it.each([
    ['1.7.9', true],
    ['1.8', false],
    ['1.8.0', false],
    ['1.10.0', false],
    ['0.9', true],
    ['1.7.9.9', true],
    [null, false],
    ['', false],
  ])('VL-MK8+ with firmware %j needs an upgrade: %s', (version, expected) => {
    expect(needsFirmwareUpgrade(device('10.0.0.1', 'mk8-1', { firmware_version: version }))).toBe(expected);
  });

  it('never gates another product', () => {
    expect(needsFirmwareUpgrade(device('10.0.0.1', 'tz4-1', { product_id: 'VlTz4p', firmware_version: '0.1.0' }))).toBe(false);
  });

  it('compares parts as numbers, a missing or unreadable part counting 0', () => {
    expect(compareVersions('1.10.0', '1.9.9')).toBe(1);
    expect(compareVersions('1.8', '1.8.0')).toBe(0);
    expect(compareVersions('1.x.1', '1.0.1')).toBe(0);
    expect(compareVersions('2', '10')).toBe(-1);
  });
});
