// One WebSocket to the program, reopened for ever with a growing delay while it is started. Each
// frame it receives is parsed and decoded into a checked message (decode_server_message.ts) before
// the handler sees it; one that is not a message is dropped with one log line. A connection that
// falls silent while a device shows online is taken for lost: a device online streams many
// messages a second, and a link that stops carrying them without closing (a port blocked, a network
// gone) would otherwise look live for as long as TCP takes to give up. Framework-free so that tests
// can drive it with a fake socket and fake timers. Main thread only: socket events, timers and user
// input never overlap.
import type { ClientLog } from '../ground/client_log';
import type { ServerMessage } from '../store/records';
import type { ClientCommand } from './client_command';
import { decodeServerMessage } from './decode_server_message';
import { FIRST_RECONNECT_DELAY_MS, nextReconnectDelay } from './reconnect_delay';

const OPEN = 1;

/** Nothing at all for this long while a device shows online: the connection is lost. */
export const SILENCE_LIMIT_MS = 3000;

export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  send(text: string): void;
  close(code?: number, reason?: string): void;
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ServerConnectionDeps {
  url: () => string;
  openSocket: (url: string) => SocketLike;
  timers: Timers;
  /** Milliseconds on a clock that only goes forward. */
  now: () => number;
  /** Whether the page shows a device online, so that messages must be arriving. */
  expectsTraffic: () => boolean;
  log: ClientLog;
  onMessage: (message: ServerMessage) => void;
  onConnectedChange: (connected: boolean) => void;
}

export class ServerConnection {
  private socket: SocketLike | null = null;
  private delay = FIRST_RECONNECT_DELAY_MS;
  private attempt = 0;
  private active = false;
  private retry: unknown = null;
  private watchdog: unknown = null;
  /** When the open socket last delivered anything. */
  private lastHeard = 0;

  constructor(private readonly deps: ServerConnectionDeps) {}

  start(): void {
    this.active = true;
    this.connect();
  }

  stop(): void {
    this.active = false;
    this.disarmWatchdog();
    if (this.retry !== null) {
      this.deps.timers.clearTimeout(this.retry);
      this.retry = null;
    }
    if (this.socket) {
      this.deps.log.debug('ws', 'Unmounting, closing WebSocket');
      this.socket.close(1000, 'unmount');
    }
  }

  /** Sends one command when the socket is open; otherwise drops it: nothing is queued. */
  send(command: ClientCommand): void {
    const socket = this.socket;
    if (socket && socket.readyState === OPEN) {
      this.deps.log.ws.send(command);
      socket.send(JSON.stringify(command));
      return;
    }
    this.deps.log.warn('ws', 'Cannot send, WebSocket not open', { action: command.action, readyState: socket?.readyState });
  }

  private connect(): void {
    this.retry = null;
    if (!this.active) return;
    const url = this.deps.url();
    this.attempt += 1;
    this.deps.log.ws.reconnecting({ url, attempt: this.attempt, delay: this.delay });
    let socket: SocketLike;
    try {
      socket = this.deps.openSocket(url);
    } catch (error) {
      // Some engines refuse a socket by throwing (a policy that forbids the address); that
      // attempt has failed like any other and the next one follows on the same schedule.
      this.deps.log.ws.error({ reason: 'socket_error', attempt: this.attempt, error: String(error) });
      this.scheduleRetry();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (socket !== this.socket) return;
      this.deps.log.ws.connected({ url, attempt: this.attempt, previousDelay: this.delay });
      this.delay = FIRST_RECONNECT_DELAY_MS;
      this.attempt = 0;
      this.lastHeard = this.deps.now();
      this.armWatchdog(SILENCE_LIMIT_MS);
      this.deps.onConnectedChange(true);
    };
    socket.onmessage = (event) => {
      if (socket !== this.socket) return;
      this.lastHeard = this.deps.now();
      this.receive(event.data);
    };
    socket.onerror = () => {
      if (socket !== this.socket) return;
      this.deps.log.ws.error({ reason: 'socket_error', attempt: this.attempt });
      socket.close();
    };
    socket.onclose = (event) => {
      if (socket !== this.socket) return;
      this.deps.log.ws.disconnected({
        code: event.code,
        reason: event.reason,
        wasClean: event.wasClean,
        attempt: this.attempt,
      });
      this.lost();
    };
  }

  /** The socket is gone: say so and try again, as for every close. */
  private lost(): void {
    this.disarmWatchdog();
    this.socket = null;
    this.deps.onConnectedChange(false);
    this.scheduleRetry();
  }

  private armWatchdog(ms: number): void {
    this.watchdog = this.deps.timers.setTimeout(() => this.checkSilence(), ms);
  }

  private disarmWatchdog(): void {
    if (this.watchdog === null) return;
    this.deps.timers.clearTimeout(this.watchdog);
    this.watchdog = null;
  }

  /**
   * Runs when the open socket may have been silent for the limit. A silent socket is closed and
   * forgotten at once: its close event may come only when TCP gives up, and is ignored.
   */
  private checkSilence(): void {
    this.watchdog = null;
    const socket = this.socket;
    if (!socket) return;
    const silentMs = this.deps.now() - this.lastHeard;
    if (silentMs < SILENCE_LIMIT_MS) {
      this.armWatchdog(SILENCE_LIMIT_MS - silentMs);
      return;
    }
    // With no device online the program may have nothing to say; only a message can change that.
    if (!this.deps.expectsTraffic()) {
      this.armWatchdog(SILENCE_LIMIT_MS);
      return;
    }
    this.deps.log.ws.disconnected({ reason: 'silent', silentMs, attempt: this.attempt });
    socket.close();
    this.lost();
  }

  private scheduleRetry(): void {
    if (!this.active) return;
    this.retry = this.deps.timers.setTimeout(() => this.connect(), this.delay);
    this.delay = nextReconnectDelay(this.delay);
  }

  private receive(data: unknown): void {
    const text = typeof data === 'string' ? data : String(data);
    try {
      const frame: unknown = JSON.parse(text);
      const logMessage = this.deps.log.ws.message.writer();
      if (logMessage) logMessage(messageSummary(frame));
      const decoded = decodeServerMessage(frame);
      if (decoded.ok) this.deps.onMessage(decoded.message);
      else if (decoded.unknownType) this.deps.log.warn('state', 'Unknown event type', { type: decoded.type });
      else this.deps.log.warn('ws', 'Malformed message', { type: decoded.type, error: decoded.error });
    } catch (error) {
      this.deps.log.ws.error({
        reason: 'parse_failed',
        error: error instanceof Error ? error.message : String(error),
        raw: text.slice(0, 200),
      });
    }
  }
}

/** A frame's type and the keys of its payload (null without one), as the trace line shows them. */
function messageSummary(frame: unknown): { type: unknown; payloadKeys: string[] | null } {
  const { type, payload } = (typeof frame === 'object' && frame !== null ? frame : {}) as { type?: unknown; payload?: unknown };
  return { type, payloadKeys: typeof payload === 'object' && payload !== null ? Object.keys(payload) : null };
}
