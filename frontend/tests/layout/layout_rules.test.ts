import { describe, expect, it } from 'vitest';
import { connectionLook } from '../../src/layout/connection_icon';
import { emptySituation } from '../../src/layout/empty_state';
import { selectorLabel } from '../../src/layout/interface_selector';
import { qrPath } from '../../src/layout/qr_code';
import { nextSelection, OVERVIEW } from '../../src/devices/selection';
import { shareUrl } from '../../src/layout/share_url';
import { networkInterface } from '../support/records';

const devices = [{ address: '10.0.0.2' }, { address: '10.0.0.3' }];

describe('selection', () => {
  it.each([
    [null, devices, false, '10.0.0.2'],
    ['10.0.0.3', devices, false, '10.0.0.3'],
    ['10.0.0.9', devices, false, '10.0.0.2'],
    ['10.0.0.3', [], false, null],
    [OVERVIEW, devices, false, OVERVIEW],
    [OVERVIEW, [], false, OVERVIEW],
    [OVERVIEW, devices, true, '10.0.0.2'],
    [OVERVIEW, [], true, null],
  ] as const)('%j with %j devices (narrow %s) becomes %j', (selection, list, narrow, expected) => {
    expect(nextSelection(selection, list, narrow)).toBe(expected);
  });
});

describe('the narrow header\'s connection icon', () => {
  // Without the program no device is known to be live: the crossed-out icon names the connection.
  it.each([
    { connected: true, selected: true, crossedOut: false, tone: 'green', title: 'Live' },
    { connected: true, selected: false, crossedOut: false, tone: 'amber', title: 'Not broadcasting' },
    { connected: true, selected: null, crossedOut: false, tone: 'green', title: 'Connected' },
    { connected: false, selected: true, crossedOut: true, tone: 'red', title: 'Reconnecting…' },
    { connected: false, selected: false, crossedOut: true, tone: 'red', title: 'Reconnecting…' },
    { connected: false, selected: null, crossedOut: true, tone: 'red', title: 'Reconnecting…' },
  ])('connected $connected, selected device online $selected: $tone, "$title"', ({ connected, selected, ...look }) => {
    expect(connectionLook(connected, selected)).toEqual(look);
  });
});

describe('share address', () => {
  const interfaces = [networkInterface('lo', '127.0.0.1'), networkInterface('eth0', '192.168.1.20'), networkInterface('usb0', '169.254.7.1')];

  it.each([
    [true, 'eth0', 'http://192.168.1.20:8080'],
    [true, 'usb0', null],
    [true, 'gone', null],
    [true, null, null],
    [false, 'usb0', 'http://10.0.0.5:8080'],
    [false, null, 'http://10.0.0.5:8080'],
  ])('desktop %s, active %j → %j', (desktop, active, expected) => {
    expect(shareUrl(desktop, interfaces, active, 'http://10.0.0.5:8080')).toBe(expected);
  });

  // A phone cannot open the loopback address a browser on this computer shows, nor the port of a
  // forwarder or tunnel that the page came through.
  it.each([
    ['http://127.0.0.1:8080', 'eth0', 'http://192.168.1.20:8080'],
    ['http://localhost:8080', 'eth0', 'http://192.168.1.20:8080'],
    ['http://[::1]:8080', 'eth0', 'http://192.168.1.20:8080'],
    ['http://127.0.1.1:41234', 'eth0', 'http://192.168.1.20:8080'],
    ['https://127.0.0.1', 'eth0', 'http://192.168.1.20:8080'],
    ['http://127.0.0.1:8080', 'usb0', null],
    ['http://127.0.0.1:8080', null, null],
    ['http://localhost.example:8080', 'eth0', 'http://localhost.example:8080'],
  ])('a browser at %s, active %j → %j', (origin, active, expected) => {
    expect(shareUrl(false, interfaces, active, origin)).toBe(expected);
  });

  it('gives no address for an active interface without IPv4', () => {
    expect(shareUrl(true, [networkInterface('tun0', null)], 'tun0', 'x')).toBeNull();
  });
});

describe('header texts', () => {
  it('labels the interface selector', () => {
    const list = [networkInterface('eth0', '10.0.0.1')];
    expect(selectorLabel([], 'eth0', true)).toBe('Scanning…');
    expect(selectorLabel(list, 'eth0', true)).toBe('eth0');
    expect(selectorLabel(list, 'wlan0', true)).toBe('Select interface');
    expect(selectorLabel(list, null, true)).toBe('Select interface');
    expect(selectorLabel(list, 'eth0', false)).toBe('eth0');
  });

  it('says nothing of scanning while the program has not been reached: the main area says it', () => {
    expect(selectorLabel([], null, false)).toBe('Network interface');
  });

  it('picks the empty state', () => {
    const up = [networkInterface('eth0', '10.0.0.1')];
    const down = [{ ...networkInterface('eth0', '10.0.0.1'), is_up: false }, networkInterface('wlan0', '10.0.1.1')];
    expect(emptySituation(false, 'eth0', up)).toBe('disconnected');
    expect(emptySituation(false, 'eth0', down)).toBe('disconnected');
    expect(emptySituation(true, null, down)).toBe('no-interface');
    expect(emptySituation(true, 'eth0', up)).toBe('scanning');
    expect(emptySituation(true, 'eth0', down)).toBe('interface-down');
    expect(emptySituation(true, 'wlan0', down)).toBe('scanning');
    expect(emptySituation(true, 'eth0', [])).toBe('scanning');
  });
});

describe('QR path', () => {
  it('draws one rectangle per horizontal run of dark modules', () => {
    const modules = [
      [true, true, false],
      [false, false, false],
      [true, false, true],
    ];
    expect(qrPath(modules)).toBe('M0 0h2v1h-2zM0 2h1v1h-1zM2 2h1v1h-1z');
  });
});
