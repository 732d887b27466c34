// A client logger at trace level whose console output is kept for the test to read.
import { createClientLog, type ClientLog } from '../../src/ground/client_log';
import { guardStorage } from '../../src/ground/storage';
import { MemoryStorage } from './memory_storage';

export interface LoggedLine {
  method: 'log' | 'debug' | 'warn' | 'error';
  message: unknown;
  data: unknown;
}

export function recordingLog(level = 'trace'): { log: ClientLog; lines: LoggedLine[] } {
  const lines: LoggedLine[] = [];
  const keep =
    (method: LoggedLine['method']) =>
    (...args: unknown[]) =>
      lines.push({ method, message: args[5], data: args[6] });
  const log = createClientLog({
    storage: guardStorage(() => new MemoryStorage({ VL_LOG_LEVEL: level })),
    console: { log: keep('log'), debug: keep('debug'), warn: keep('warn'), error: keep('error') },
    now: () => new Date(2026, 0, 1, 14, 3, 27, 45).getTime(),
  });
  return { log, lines };
}
