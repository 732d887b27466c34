import { beforeEach, describe, expect, it } from 'vitest';
import { ServerConnection, SILENCE_LIMIT_MS } from '../../src/connection/server_connection';
import type { ServerMessage } from '../../src/store/records';
import { FakeSocket, VirtualTimers } from '../support/fake_socket';
import { recordingLog, type LoggedLine } from '../support/recording_log';

const URL = 'ws://127.0.0.1:8080/ws';

let timers: VirtualTimers;
let sockets: FakeSocket[];
let received: ServerMessage[];
let connectedStates: boolean[];
let lines: LoggedLine[];
let connection: ServerConnection;
let deviceOnline: boolean;

beforeEach(() => {
  timers = new VirtualTimers();
  sockets = [];
  received = [];
  connectedStates = [];
  deviceOnline = false;
  const recorded = recordingLog();
  lines = recorded.lines;
  connection = new ServerConnection({
    url: () => URL,
    openSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    timers,
    now: () => timers.now,
    expectsTraffic: () => deviceOnline,
    log: recorded.log,
    onMessage: (message) => received.push(message),
    onConnectedChange: (connected) => connectedStates.push(connected),
  });
});

const last = () => sockets[sockets.length - 1];

/** Fails every attempt and returns the times at which each new attempt was made. */
function attemptTimes(failures: number): number[] {
  const times: number[] = [];
  for (let i = 0; i < failures; i++) {
    last().closed();
    const before = sockets.length;
    while (sockets.length === before) timers.advance(1);
    times.push(timers.now);
  }
  return times;
}

describe('ServerConnection', () => {
  it('retries failed connections after 2, 3, 4.5, 6.75, 10.125 and 15 s, then every 15 s', () => {
    connection.start();
    expect(sockets).toHaveLength(1);
    const times = attemptTimes(7);
    const gaps = times.map((t, i) => t - (i === 0 ? 0 : times[i - 1]));
    expect(gaps).toEqual([2000, 3000, 4500, 6750, 10125, 15000, 15000]);
  });

  it('waits 2 s again after a connection has opened', () => {
    connection.start();
    attemptTimes(3);
    last().open();
    const start = timers.now;
    expect(attemptTimes(1)[0] - start).toBe(2000);
  });

  it('logs each attempt with the delay that its failure will use, and the open with the one before the reset', () => {
    connection.start();
    attemptTimes(2);
    last().open();
    const attempts = lines.filter((l) => l.message === 'Reconnecting…').map((l) => l.data);
    expect(attempts).toEqual([
      { url: URL, attempt: 1, delay: 2000 },
      { url: URL, attempt: 2, delay: 3000 },
      { url: URL, attempt: 3, delay: 4500 },
    ]);
    expect(lines).toContainEqual({ method: 'log', message: 'Connected', data: { url: URL, attempt: 3, previousDelay: 4500 } });
    expect(connectedStates).toEqual([false, false, true]);
  });

  it('an error event closes the socket and its close schedules exactly one retry', () => {
    connection.start();
    last().fail();
    expect(last().closedWith).toEqual({ code: undefined, reason: undefined });
    last().closed();
    expect(timers.count).toBe(1);
    timers.advance(2000);
    expect(sockets).toHaveLength(2);
    expect(lines).toContainEqual({ method: 'error', message: 'Error', data: { reason: 'socket_error', attempt: 1 } });
  });

  it('hands every message to the handler in order and survives a frame that is not JSON', () => {
    connection.start();
    last().open();
    last().receive('{"type":"DeviceList","payload":[]}');
    last().receive('not json{');
    last().receive('{"type":"InterfaceList","payload":[]}');
    expect(received.map((m) => m.type)).toEqual(['DeviceList', 'InterfaceList']);
    const failure = lines.find((l) => l.message === 'Error');
    expect(failure?.data).toMatchObject({ reason: 'parse_failed', raw: 'not json{' });
    expect(sockets).toHaveLength(1);
    expect(last().closedWith).toBeNull();
  });

  it('hands on each message decoded; one that is not a message is dropped with one warning, and the connection lives on', () => {
    connection.start();
    last().open();
    deviceOnline = true;
    const frames = [
      '{"type":"DeviceOffline","payload":{"address":"10.0.0.1","reason":"gone"}}',
      '{"type":"DeviceOffline","payload":{"address":7}}',
      '{"type":"DeviceRenamed","payload":{}}',
      '{"type":"LedUpdate","payload":{"address":"10.0.0.1","led":300}}',
      '[1,2]',
      '{"type":"FsUpdate","payload":{"address":"10.0.0.1","fs":1}}',
    ];
    for (const frame of frames) {
      timers.advance(1000);
      last().receive(frame);
    }
    expect(received).toEqual([
      { type: 'DeviceOffline', payload: { address: '10.0.0.1' } },
      { type: 'FsUpdate', payload: { address: '10.0.0.1', fs: 1 } },
    ]);
    const warnings = lines.filter((l) => l.method === 'warn');
    expect(warnings).toEqual([
      { method: 'warn', message: 'Malformed message', data: { type: 'DeviceOffline', error: 'payload.address: not a text' } },
      { method: 'warn', message: 'Unknown event type', data: { type: 'DeviceRenamed' } },
      { method: 'warn', message: 'Malformed message', data: { type: 'LedUpdate', error: 'payload.led: not a whole number from 0 to 255' } },
      { method: 'warn', message: 'Malformed message', data: { type: undefined, error: 'the message: not an object' } },
    ]);
    // Every frame, a message or not, showed the connection alive.
    expect(last().closedWith).toBeNull();
    const traced = lines.filter((l) => l.message === 'Message received').map((l) => l.data);
    expect(traced).toContainEqual({ type: 'DeviceRenamed', payloadKeys: [] });
    expect(traced).toContainEqual({ type: undefined, payloadKeys: null });
  });

  it('cuts the raw text of a bad frame to 200 characters', () => {
    connection.start();
    last().open();
    last().receive('x'.repeat(500));
    const failure = lines.find((l) => l.message === 'Error');
    expect((failure?.data as { raw: string }).raw).toHaveLength(200);
  });

  it('sends {action, payload} while open and drops commands otherwise, for good', () => {
    connection.start();
    connection.send({ action: 'set_fs', payload: { address: '10.0.0.1', fs: 1 } });
    last().open();
    connection.send({ action: 'set_led', payload: { address: '10.0.0.1', led: 40 } });
    expect(last().sent).toEqual(['{"action":"set_led","payload":{"address":"10.0.0.1","led":40}}']);
    last().closed();
    connection.send({ action: 'set_led', payload: { address: '10.0.0.1', led: 50 } });
    timers.advance(2000);
    last().open();
    expect(last().sent).toEqual([]);
    const dropped = lines.filter((l) => l.message === 'Cannot send, WebSocket not open').map((l) => l.data);
    expect(dropped).toEqual([
      { action: 'set_fs', readyState: 0 },
      { action: 'set_led', readyState: undefined },
    ]);
  });

  it('stop closes with 1000 "unmount" and never reconnects', () => {
    connection.start();
    last().open();
    connection.stop();
    expect(last().closedWith).toEqual({ code: 1000, reason: 'unmount' });
    last().closed(1000, 'unmount', true);
    timers.advance(60_000);
    expect(sockets).toHaveLength(1);
  });

  it('a socket the engine refuses to create counts as a failed attempt', () => {
    const attempts: number[] = [];
    const refusing = new ServerConnection({
      url: () => URL,
      openSocket: () => {
        attempts.push(timers.now);
        throw new DOMException('refused by policy', 'SecurityError');
      },
      timers,
      now: () => timers.now,
      expectsTraffic: () => true,
      log: recordingLog().log,
      onMessage: () => undefined,
      onConnectedChange: () => undefined,
    });
    refusing.start();
    timers.advance(10_000);
    expect(attempts).toEqual([0, 2000, 5000, 9500]);
    refusing.stop();
    timers.advance(60_000);
    expect(attempts).toHaveLength(4);
  });

  it('stop while waiting for a retry cancels it', () => {
    connection.start();
    last().closed();
    connection.stop();
    timers.advance(60_000);
    expect(sockets).toHaveLength(1);
  });

  describe('a connection that falls silent', () => {
    const FRAME = '{"type":"DeviceOnline","payload":{}}';

    it('is lost after 3 s without a message while a device shows online, not a moment before', () => {
      connection.start();
      last().open();
      deviceOnline = true;
      for (let i = 0; i < 10; i++) {
        timers.advance(1000);
        last().receive(FRAME);
      }
      timers.advance(SILENCE_LIMIT_MS - 1);
      expect(last().closedWith).toBeNull();
      timers.advance(1);
      expect(last().closedWith).not.toBeNull();
      expect(connectedStates).toEqual([true, false]);
      expect(lines).toContainEqual({ method: 'warn', message: 'Disconnected', data: { reason: 'silent', silentMs: 3000, attempt: 0 } });
      connection.send({ action: 'set_fs', payload: { address: '10.0.0.1', fs: 1 } });
      expect(sockets[0].sent).toEqual([]);
      // Reconnects as after a close; the dropped socket's own close, however late, changes nothing.
      timers.advance(2000);
      expect(sockets).toHaveLength(2);
      sockets[0].closed();
      expect(connectedStates).toEqual([true, false]);
      expect(timers.count).toBe(0);
      last().open();
      expect(connectedStates).toEqual([true, false, true]);
    });

    it('stays open with no device online, and is lost 3 s after the last message once one is', () => {
      connection.start();
      last().open();
      timers.advance(10_000);
      expect(last().closedWith).toBeNull();
      deviceOnline = true;
      last().receive(FRAME);
      timers.advance(SILENCE_LIMIT_MS - 1);
      expect(last().closedWith).toBeNull();
      timers.advance(1);
      expect(last().closedWith).not.toBeNull();
      expect(connectedStates).toEqual([true, false]);
    });
  });
});
