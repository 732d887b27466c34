import { afterEach, describe, expect, it, vi } from 'vitest';
import { createClientLog, createLogClock, logTimestamp, parseLogFilter } from '../../src/ground/client_log';
import { guardStorage, type StorageLike } from '../../src/ground/storage';
import { MemoryStorage } from '../support/memory_storage';

function logWith(items: Record<string, string>, storage: StorageLike = new MemoryStorage(items)) {
  const calls: { method: string; args: unknown[] }[] = [];
  const keep =
    (method: string) =>
    (...args: unknown[]) =>
      calls.push({ method, args });
  const log = createClientLog({
    storage: guardStorage(() => storage),
    console: { log: keep('log'), debug: keep('debug'), warn: keep('warn'), error: keep('error') },
    now: () => new Date(2026, 0, 1, 9, 3, 7, 45).getTime(),
  });
  return { log, calls };
}

describe('clientLog level and filter', () => {
  it.each([
    { level: undefined, passes: ['info', 'warn', 'error'] },
    { level: 'trace', passes: ['trace', 'debug', 'info', 'warn', 'error'] },
    { level: 'debug', passes: ['debug', 'info', 'warn', 'error'] },
    { level: 'warn', passes: ['warn', 'error'] },
    { level: 'error', passes: ['error'] },
    { level: 'off', passes: [] },
    { level: 'verbose', passes: ['info', 'warn', 'error'] },
    { level: 'WARN', passes: ['info', 'warn', 'error'] },
    { level: 'constructor', passes: ['info', 'warn', 'error'] },
  ])('VL_LOG_LEVEL $level lets $passes through', ({ level, passes }) => {
    const { log, calls } = logWith(level === undefined ? {} : { VL_LOG_LEVEL: level });
    for (const l of ['trace', 'debug', 'info', 'warn', 'error'] as const) log[l]('ws', l);
    expect(calls.map((c) => c.args[5])).toEqual(passes);
  });

  it.each([
    { filter: 'ws, state', passes: ['ws', 'state'] },
    { filter: 'ws', passes: ['ws'] },
    { filter: ' , ,', passes: [] },
    { filter: '', passes: ['ws', 'state', 'ui'] },
  ])('VL_LOG_FILTER "$filter" lets $passes through', ({ filter, passes }) => {
    const { log, calls } = logWith({ VL_LOG_FILTER: filter });
    for (const category of ['ws', 'state', 'ui']) log.info(category, 'm');
    expect(calls.map((c) => c.args[0])).toEqual(passes.map((c) => `%c09:03:07.045 %cINFO  %c[${c}]%c`));
  });

  it('reads the level afresh on every call', () => {
    const storage = new MemoryStorage();
    const { log, calls } = logWith({}, storage);
    log.state.deviceOnline({ address: '10.0.0.1' });
    storage.setItem('VL_LOG_LEVEL', 'warn');
    log.state.deviceOnline({ address: '10.0.0.1' });
    log.state.deviceOffline({ address: '10.0.0.1' });
    expect(calls.map((c) => c.args[5])).toEqual(['Device online', 'Device offline']);
  });

  // The hot path's guard: a line the level drops costs one read of the level and nothing else; a
  // passing line is checked once, and its writer writes without asking again.
  it.each<{ items: Record<string, string>; writes: boolean; reads: string[] }>([
    { items: { VL_LOG_LEVEL: 'warn' }, writes: false, reads: ['VL_LOG_LEVEL'] },
    { items: { VL_LOG_FILTER: 'ws' }, writes: false, reads: ['VL_LOG_LEVEL', 'VL_LOG_FILTER'] },
    { items: { VL_LOG_FILTER: 'state' }, writes: true, reads: ['VL_LOG_LEVEL', 'VL_LOG_FILTER'] },
    { items: {}, writes: true, reads: ['VL_LOG_LEVEL', 'VL_LOG_FILTER'] },
  ])('the writer of "Device online" with $items: writes $writes, reading $reads', ({ items, writes, reads }) => {
    const storage = new MemoryStorage(items);
    const read: string[] = [];
    const counting: StorageLike = {
      getItem: (key) => (read.push(key), storage.getItem(key)),
      setItem: (key, value) => storage.setItem(key, value),
      removeItem: (key) => storage.removeItem(key),
    };
    const { log, calls } = logWith({}, counting);
    const writer = log.state.deviceOnline.writer();
    expect(writer !== null).toBe(writes);
    writer?.({ address: '10.0.0.1' });
    expect(read).toEqual(reads);
    expect(calls.map((c) => [c.method, c.args[5], c.args[6]])).toEqual(writes ? [['log', 'Device online', { address: '10.0.0.1' }]] : []);
  });

  it('logs with storage that throws, at info', () => {
    const throwing: StorageLike = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    const { log, calls } = logWith({}, throwing);
    log.debug('ws', 'hidden');
    log.info('ws', 'shown');
    expect(calls.map((c) => c.args[5])).toEqual(['shown']);
  });
});

describe('clientLog output', () => {
  it('writes time, padded level and coloured category, then the message and data', () => {
    const { log, calls } = logWith({ VL_LOG_LEVEL: 'trace' });
    log.ws.connected({ url: 'ws://x/ws' });
    log.error('custom', 'Boom');
    log.trace('ws', 'no data', null);
    expect(calls[0]).toEqual({
      method: 'log',
      args: [
        '%c09:03:07.045 %cINFO  %c[ws]%c',
        'color: #475569',
        'color: #4f8cff',
        'color: #a78bfa; font-weight: bold',
        'color: inherit',
        'Connected',
        { url: 'ws://x/ws' },
      ],
    });
    expect(calls[1].method).toBe('error');
    expect(calls[1].args.slice(0, 4)).toEqual([
      '%c09:03:07.045 %cERROR %c[custom]%c',
      'color: #475569',
      'color: #f87171; font-weight: bold',
      'color: #94a3b8; font-weight: bold',
    ]);
    expect(calls[2]).toMatchObject({ method: 'debug' });
    expect(calls[2].args).toHaveLength(6);
  });

  it.each([
    ['ws', 'disconnected', 'warn', 'Disconnected'],
    ['ws', 'reconnecting', 'log', 'Reconnecting…'],
    ['ws', 'message', 'debug', 'Message received'],
    ['ws', 'send', 'debug', 'Sending command'],
    ['ws', 'error', 'error', 'Error'],
    ['state', 'deviceOffline', 'warn', 'Device offline'],
    ['state', 'deviceListUpdate', 'debug', 'Device list updated'],
    ['state', 'interfaceChanged', 'log', 'Interface changed'],
    ['state', 'interfaceList', 'debug', 'Interface list received'],
  ] as const)('%s.%s goes to console.%s as "%s"', (group, name, method, message) => {
    const { log, calls } = logWith({ VL_LOG_LEVEL: 'trace' });
    (log[group] as Record<string, (d?: unknown) => void>)[name]();
    expect(calls).toHaveLength(1);
    expect(calls[0].method).toBe(method);
    expect(calls[0].args[5]).toBe(message);
  });

  it('help() prints even when everything is filtered off', () => {
    const { log, calls } = logWith({ VL_LOG_LEVEL: 'off', VL_LOG_FILTER: 'none' });
    log.help();
    expect(calls).toHaveLength(1);
    expect(calls[0].args[0]).toMatch(/^\n%cVL Zaderivezu — Frontend Logger\n%c {2}Set log level:/);
    expect(calls[0].args.slice(1)).toEqual(['color: #4f8cff; font-size: 14px; font-weight: bold', 'color: #94a3b8']);
  });

  it('formats the time as hours, minutes, seconds and milliseconds', () => {
    expect(logTimestamp(new Date(2026, 5, 1, 0, 0, 0, 5))).toBe('00:00:00.005');
    expect(logTimestamp(new Date(2026, 5, 1, 23, 59, 59, 999))).toBe('23:59:59.999');
    expect(parseLogFilter(null)).toBeNull();
  });

  describe('time stamps', () => {
    afterEach(() => vi.restoreAllMocks());

    it('work out the local time once per second that lines are written in', () => {
      const localTimes = vi.spyOn(Date.prototype, 'getHours');
      const stamp = createLogClock();
      const start = new Date(2026, 5, 1, 23, 59, 58, 0).getTime();
      const stamps = [0, 1, 450, 999, 1000, 1001, 1999, 2000].map((ms) => stamp(start + ms));
      expect(stamps).toEqual([
        '23:59:58.000',
        '23:59:58.001',
        '23:59:58.450',
        '23:59:58.999',
        '23:59:59.000',
        '23:59:59.001',
        '23:59:59.999',
        '00:00:00.000',
      ]);
      expect(localTimes).toHaveBeenCalledTimes(3);
    });

    it('give a line per message its time without working out a local time for each', () => {
      const { log, calls } = logWith({});
      const localTimes = vi.spyOn(Date.prototype, 'getHours');
      for (let i = 0; i < 200; i++) log.state.deviceOnline({ address: '10.0.0.2' });
      expect(calls).toHaveLength(200);
      expect(calls.every(({ args }) => String(args[0]).startsWith('%c09:03:07.045 '))).toBe(true);
      expect(localTimes.mock.calls.length).toBeLessThanOrEqual(1);
    });
  });
});
