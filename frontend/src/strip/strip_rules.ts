// The rules of a channel strip, free of the screen: defaults of missing values, the fader's range
// and steps, the gain text, the link button's cycle and the state a set_channel command carries.
// Gains are in 1/256 dB; -32768 means off.
import type { ChannelCommandState } from '../connection/client_command';
import type { ChannelState } from '../store/records';

export const GAIN_OFF = -32768;
/** One fader step: half a decibel. */
export const GAIN_STEP = 128;
export const DEFAULT_CHANNEL_COUNT = 8;

/** The settings a strip shows and a set_channel command carries: a channel without its meter. */
export type StripChannel = Omit<ChannelState, 'meter_peak' | 'meter_hold' | 'overload'>;

const num = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** The channel with every missing value at its default; `index` is the strip's own index. */
export function stripChannel(channel: Partial<ChannelState> | null | undefined, index: number): StripChannel {
  const c = channel ?? {};
  return {
    power: c.power === true,
    phantom: c.phantom === true,
    pad: c.pad === true,
    phase: c.phase === true,
    lfcut: num(c.lfcut, 0),
    bypass: c.bypass === true,
    link_id: num(c.link_id, index),
    link_offset_pdb: num(c.link_offset_pdb, 0),
    pdb: num(c.pdb, 0),
    pot_min_pdb: num(c.pot_min_pdb, -15360),
    pot_max_pdb: num(c.pot_max_pdb, 1536),
  };
}

/** The fader's bottom step, one below the range: off. */
export function offPosition(potMin: number): number {
  return potMin - GAIN_STEP;
}

/** A stored gain as a fader position: off becomes the bottom step. */
export function gainPosition(pdb: number, potMin: number): number {
  return pdb === GAIN_OFF ? offPosition(potMin) : pdb;
}

/** The gain a command carries for a fader position: anything below the range is off. */
export function sentGain(position: number, potMin: number): number {
  return position < potMin ? GAIN_OFF : position;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The text of a gain: "−∞" when off, else half decibels with one decimal ("+" only when asked). */
export function gainText(position: number, potMin: number, potMax: number, signed: boolean): string {
  if (position < potMin - GAIN_STEP / 2) return '\u2212\u221e';
  const db = Math.round(clamp(position, potMin, potMax) / GAIN_STEP) / 2;
  const text = db.toFixed(1);
  return signed && db > 0 ? `+${text}` : text;
}

/** What a follower shows while its master's fader is held in the same rack. */
export function masterPreview(
  masterHeld: number,
  masterPotMin: number | undefined,
  offset: number,
  potMin: number,
  potMax: number,
): number {
  if (masterHeld < (masterPotMin ?? potMin)) return offPosition(potMin);
  return clamp(masterHeld + offset, potMin, potMax);
}

/** The high-pass button's label for a shown lfcut value. */
export function highPassLabel(lfcut: number): string {
  if (lfcut === 1) return '60';
  if (lfcut === 2) return '120';
  return 'HPF';
}

/** The high-pass button's name: its label, after the filter's name when the label is a frequency. */
export function highPassName(lfcut: number): string {
  const label = highPassLabel(lfcut);
  return label === 'HPF' ? label : `HPF ${label}`;
}

export function nextHighPass(lfcut: number): number {
  return (lfcut + 1) % 3;
}

/** "CH 01" … "CH 08". */
export function channelLabel(index: number): string {
  return `CH ${String(index + 1).padStart(2, '0')}`;
}

function isFollower(channels: readonly (Partial<ChannelState> | null | undefined)[], index: number): boolean {
  const linkId = channels[index]?.link_id;
  return (typeof linkId === 'number' ? linkId : index) !== index;
}

/**
 * The link button's next master: from channel 0 when unlinked, else after the current master,
 * skipping the strip itself and every follower; past the last channel, unlinked (own index).
 */
export function nextLinkTarget(
  index: number,
  shownLinkId: number,
  channels: readonly (Partial<ChannelState> | null | undefined)[],
  channelCount: number,
): number {
  const start = shownLinkId === index ? 0 : shownLinkId + 1;
  for (let candidate = start; candidate < channelCount; candidate++) {
    if (candidate === index || isFollower(channels, candidate)) continue;
    return candidate;
  }
  return index;
}

export type ChannelChange = Partial<Pick<ChannelCommandState, 'power' | 'pdb' | 'phantom' | 'pad' | 'phase' | 'lfcut' | 'link_id'>>;

/** The whole state a set_channel command carries: the change over what the strip shows now. */
export function commandState(
  channel: StripChannel,
  shown: { gain: number; lfcut: number; linkId: number },
  change: ChannelChange,
): ChannelCommandState {
  const gain = change.pdb ?? shown.gain;
  return {
    power: change.power ?? channel.power,
    pdb: sentGain(gain, channel.pot_min_pdb),
    phantom: change.phantom ?? channel.phantom,
    pad: change.pad ?? channel.pad,
    phase: change.phase ?? channel.phase,
    lfcut: change.lfcut ?? shown.lfcut,
    link_id: change.link_id ?? shown.linkId,
    bypass: channel.bypass,
    pot_min_pdb: channel.pot_min_pdb,
    pot_max_pdb: channel.pot_max_pdb,
  };
}

/** How far Page Up and Page Down move the fader: 3 dB, a step a listener hears coming. */
export const GAIN_PAGE_STEPS = 6;

/** What a key on the focused fader does: left to the range control, or taken and moved to `to` (null: nowhere). */
export type FaderKeyAction = { taken: false } | { taken: true; to: number | null };

/**
 * A key on the focused fader, whose range runs from `min` (off) to `max`. The arrows are the range
 * control's own: one step each. Page Up and Page Down move 3 dB on the half-decibel grid, once per
 * press however long the key is held. Home and End move nothing: the range control would throw a
 * live gain to an end of its range. Every other key is left alone.
 */
export function faderKey(key: string, repeat: boolean, from: number, min: number, max: number): FaderKeyAction {
  if (key === 'Home' || key === 'End') return { taken: true, to: null };
  const direction = key === 'PageUp' ? 1 : key === 'PageDown' ? -1 : 0;
  if (direction === 0) return { taken: false };
  if (repeat) return { taken: true, to: null };
  const steps = Math.round((from - min) / GAIN_STEP) + direction * GAIN_PAGE_STEPS;
  const to = clamp(min + steps * GAIN_STEP, min, max);
  return { taken: true, to: to === from ? null : to };
}

/** One wheel notch on the fader: the new position, or null when nothing changes. */
export function wheelStep(from: number, deltaY: number, potMin: number, potMax: number): number | null {
  if (deltaY === 0) return null;
  const next = clamp(from + (deltaY < 0 ? GAIN_STEP : -GAIN_STEP), offPosition(potMin), potMax);
  return next === from ? null : next;
}
