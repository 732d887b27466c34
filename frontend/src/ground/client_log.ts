// The page's console logger: levels, named categories, and a level and category filter read from
// local storage on every call, so a change typed into the console takes effect at once.
// Main thread only.
import { ownEntry } from './own_keys';
import { localSettings, type GuardedStorage } from './storage';
import { LOG_FILTER_KEY, LOG_LEVEL_KEY } from './storage_keys';

export type LogLevel = 'trace' | 'debug' | 'info' | 'warn' | 'error';
export type LogData = unknown;

const LEVEL_RANK: Record<string, number> = { trace: 0, debug: 1, info: 2, warn: 3, error: 4, off: 99 };

const LEVEL_STYLE: Record<LogLevel, string> = {
  trace: 'color: #64748b',
  debug: 'color: #94a3b8',
  info: 'color: #4f8cff',
  warn: 'color: #fbbf24',
  error: 'color: #f87171; font-weight: bold',
};

const CATEGORY_COLOUR: Record<string, string> = {
  ws: '#a78bfa',
  state: '#34d399',
  api: '#4f8cff',
  mdns: '#f0abfc',
  ui: '#fb923c',
  poller: '#38bdf8',
  packet: '#facc15',
};
const OTHER_CATEGORY_COLOUR = '#94a3b8';

export interface ConsoleLike {
  log(...args: unknown[]): void;
  debug(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

type Emit = (category: string, message: string, data?: LogData) => void;
type Write = (data?: LogData) => void;

/**
 * One fixed message of one category and level. A caller on a hot path asks `writer()` first: it
 * gives the line's writer when the level and the filter let the line through now, else null, the
 * level being checked first; so a dropped line costs no data built for it, and a passing one is
 * checked once.
 */
export interface Shortcut extends Write {
  writer(): Write | null;
}

export interface ClientLog {
  trace: Emit;
  debug: Emit;
  info: Emit;
  warn: Emit;
  error: Emit;
  ws: {
    connected: Shortcut;
    disconnected: Shortcut;
    reconnecting: Shortcut;
    message: Shortcut;
    send: Shortcut;
    error: Shortcut;
  };
  state: {
    deviceOnline: Shortcut;
    deviceOffline: Shortcut;
    deviceListUpdate: Shortcut;
    interfaceChanged: Shortcut;
    interfaceList: Shortcut;
  };
  help(): void;
}

/** "14:03:27.045": 24-hour local time with milliseconds. */
export function logTimestamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}.${String(
    date.getMilliseconds(),
  ).padStart(3, '0')}`;
}

/**
 * The time stamps of log lines written at `ms` (milliseconds since the epoch): the local hours,
 * minutes and seconds are worked out once per second that lines are written in, the milliseconds
 * for each line. Working out a local time makes the engine consult the time zone (in the desktop
 * window its zone data and the system's zone file, each time), which a line per message would pay
 * fifty times a second per device. Local time differs from UTC by whole seconds, so a second's
 * text holds for each of its milliseconds.
 */
export function createLogClock(): (ms: number) => string {
  let second = Number.NaN;
  let prefix = '';
  return (ms) => {
    const whole = Math.floor(ms / 1000);
    if (whole !== second) {
      second = whole;
      prefix = logTimestamp(new Date(whole * 1000)).slice(0, -4);
    }
    return `${prefix}.${String(ms - whole * 1000).padStart(3, '0')}`;
  };
}

/** The categories a filter text lets through, or null when there is no filter. */
export function parseLogFilter(text: string | null): string[] | null {
  if (text === null || text === '') return null;
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

export interface ClientLogDeps {
  storage: GuardedStorage;
  console: ConsoleLike;
  /** Milliseconds since the epoch. */
  now: () => number;
}

export function createClientLog(deps: ClientLogDeps): ClientLog {
  const passes = (level: LogLevel, category: string): boolean => {
    const stored = deps.storage.read(LOG_LEVEL_KEY);
    const threshold = (stored === null ? undefined : ownEntry(LEVEL_RANK, stored)) ?? LEVEL_RANK.info;
    if (LEVEL_RANK[level] < threshold) return false;
    const filter = parseLogFilter(deps.storage.read(LOG_FILTER_KEY));
    return filter === null || filter.includes(category);
  };

  const output = (level: LogLevel): ((...args: unknown[]) => void) => {
    const c = deps.console;
    if (level === 'error') return c.error.bind(c);
    if (level === 'warn') return c.warn.bind(c);
    if (level === 'info') return c.log.bind(c);
    return c.debug.bind(c);
  };
  const stamp = createLogClock();

  const write = (level: LogLevel, category: string, message: string, data: LogData) => {
    const colour = ownEntry(CATEGORY_COLOUR, category) ?? OTHER_CATEGORY_COLOUR;
    const args: unknown[] = [
      `%c${stamp(deps.now())} %c${level.toUpperCase().padEnd(5)} %c[${category}]%c`,
      'color: #475569',
      LEVEL_STYLE[level],
      `color: ${colour}; font-weight: bold`,
      'color: inherit',
      message,
    ];
    if (data !== null && data !== undefined) args.push(data);
    output(level)(...args);
  };

  const emitter =
    (level: LogLevel): Emit =>
    (category, message, data) => {
      if (passes(level, category)) write(level, category, message, data);
    };

  const shortcut = (level: LogLevel, category: string, message: string): Shortcut => {
    const writeLine: Write = (data) => write(level, category, message, data);
    const writer = () => (passes(level, category) ? writeLine : null);
    return Object.assign((data?: LogData) => writer()?.(data), { writer });
  };

  return {
    trace: emitter('trace'),
    debug: emitter('debug'),
    info: emitter('info'),
    warn: emitter('warn'),
    error: emitter('error'),
    ws: {
      connected: shortcut('info', 'ws', 'Connected'),
      disconnected: shortcut('warn', 'ws', 'Disconnected'),
      reconnecting: shortcut('info', 'ws', 'Reconnecting…'),
      message: shortcut('trace', 'ws', 'Message received'),
      send: shortcut('debug', 'ws', 'Sending command'),
      error: shortcut('error', 'ws', 'Error'),
    },
    state: {
      deviceOnline: shortcut('info', 'state', 'Device online'),
      deviceOffline: shortcut('warn', 'state', 'Device offline'),
      deviceListUpdate: shortcut('debug', 'state', 'Device list updated'),
      interfaceChanged: shortcut('info', 'state', 'Interface changed'),
      interfaceList: shortcut('debug', 'state', 'Interface list received'),
    },
    help() {
      deps.console.log(
        '\n%cVL Zaderivezu — Frontend Logger\n%c' +
          "  Set log level:     localStorage.setItem('VL_LOG_LEVEL', 'trace')\n" +
          '  Levels:            trace | debug | info | warn | error | off\n' +
          '\n' +
          "  Filter namespaces: localStorage.setItem('VL_LOG_FILTER', 'ws,state')\n" +
          '  Namespaces:        ws | state | api | mdns | ui | poller | packet\n' +
          '\n' +
          "  Clear filter:      localStorage.removeItem('VL_LOG_FILTER')",
        'color: #4f8cff; font-size: 14px; font-weight: bold',
        'color: #94a3b8',
      );
    },
  };
}

export const clientLog: ClientLog = createClientLog({
  storage: localSettings,
  console: globalThis.console,
  now: Date.now,
});

declare global {
  interface Window {
    vllog?: ClientLog;
  }
}
if (typeof window !== 'undefined') window.vllog = clientLog;
