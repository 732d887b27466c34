// What a control shows while a gesture and the server's echo of it are under way, one entry per
// device and control, kept beside the client state so that the records mirror the wire only.
// An entry has up to two values, each with its phase:
// - the user's own value: held (while a pointer holds the control, or for a while after a wheel
//   notch or a key press), then released until its short linger ends;
// - the server's echo: the echoed value, echoed until 250 ms have passed, over the older values
//   that monitoring messages still bring meanwhile.
// The user's value wins over the echo, the echo over the record. Main thread only.

export const ECHO_HOLD_MS = 250;
/** How long a wheel notch or a key press holds the control after the last one. */
export const STEP_HOLD_MS = 250;
/** How long a released value stays shown before the stored one takes over. */
export const RELEASE_LINGER_MS = 150;
/** How long a clicked value shows at once, echoed or not. */
export const CLICK_SHOW_MS = 250;

/** The name of a channel's control, after the key of the channel state it shows. */
export const channelControl = (key: 'pdb' | 'lfcut' | 'link_id' | 'pot_min_pdb' | 'pot_max_pdb', index: number) => `${key}:${index}`;

export interface Shown<T> {
  value: T;
  /** The value is the user's own. */
  local: boolean;
  /** When what is shown may change by itself, or null. */
  until: number | null;
}

export interface LocalControls {
  now(): number;
  /** The user holds the control at `value`: until `release`, or for `forMs` and then its linger. */
  hold(address: string, control: string, value: unknown, forMs?: number): void;
  /** A held control lets go; its value lingers. */
  release(address: string, control: string): void;
  /** A clicked value, shown for `forMs` (250 ms) without holding the control. */
  show(address: string, control: string, value: unknown, forMs?: number): void;
  /**
   * The server echoed the control's value. Nothing is redrawn for it: an echo comes with a new
   * record, whose drawing reads it.
   */
  echo(address: string, control: string, value: unknown): void;
  /** The device, or the view of it, is gone: nothing of it is held or echoed any more. */
  forgetDevice(address: string): void;
  /** The user's value while the control is held, else undefined. */
  held(address: string, control: string): unknown;
  /** The echo while it holds, else the record's value: what a command carries for an untouched control. */
  settled<T>(address: string, control: string, wire: T): T;
  shown<T>(address: string, control: string, wire: T): Shown<T>;
  /** Calls `listener` whenever the user's value of the control changes; returns the unsubscribe. */
  subscribe(address: string, control: string, listener: () => void): () => void;
}

interface Entry {
  local: { value: unknown; heldUntil: number; releasedUntil: number } | null;
  echo: { value: unknown; echoedUntil: number } | null;
  listeners: Set<() => void>;
}

export function createLocalControls(now: () => number = () => performance.now()): LocalControls {
  const entries = new Map<string, Entry>();
  const find = (address: string, control: string) => entries.get(`${address}/${control}`);
  const entry = (address: string, control: string) => {
    let found = find(address, control);
    if (!found) entries.set(`${address}/${control}`, (found = { local: null, echo: null, listeners: new Set() }));
    return found;
  };
  const setLocal = (address: string, control: string, value: unknown, heldUntil: number, releasedUntil: number) => {
    const found = entry(address, control);
    found.local = { value, heldUntil, releasedUntil };
    for (const listener of found.listeners) listener();
  };

  const controls: LocalControls = {
    now,
    hold(address, control, value, forMs = Infinity) {
      const heldUntil = now() + forMs;
      setLocal(address, control, value, heldUntil, heldUntil + RELEASE_LINGER_MS);
    },
    release(address, control) {
      const local = find(address, control)?.local;
      const at = now();
      if (local && at < local.heldUntil) setLocal(address, control, local.value, at, at + RELEASE_LINGER_MS);
    },
    show(address, control, value, forMs = CLICK_SHOW_MS) {
      const at = now();
      setLocal(address, control, value, at, at + forMs);
    },
    echo(address, control, value) {
      entry(address, control).echo = { value, echoedUntil: now() + ECHO_HOLD_MS };
    },
    forgetDevice(address) {
      for (const [key, found] of entries) if (key.startsWith(`${address}/`)) found.local = found.echo = null;
    },
    held(address, control) {
      const local = find(address, control)?.local;
      return local && now() < local.heldUntil ? local.value : undefined;
    },
    settled(address, control, wire) {
      const echo = find(address, control)?.echo;
      return echo && now() < echo.echoedUntil ? (echo.value as typeof wire) : wire;
    },
    shown(address, control, wire) {
      const found = find(address, control);
      const at = now();
      if (found?.local && at < found.local.releasedUntil) {
        return { value: found.local.value as typeof wire, local: true, until: found.local.releasedUntil };
      }
      if (found?.echo && at < found.echo.echoedUntil) return { value: found.echo.value as typeof wire, local: false, until: found.echo.echoedUntil };
      return { value: wire, local: false, until: null };
    },
    subscribe(address, control, listener) {
      const { listeners } = entry(address, control);
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return controls;
}
