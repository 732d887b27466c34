import { describe, expect, it } from 'vitest';
import {
  channelLabel,
  commandState,
  faderKey,
  gainPosition,
  gainText,
  highPassLabel,
  masterPreview,
  nextHighPass,
  nextLinkTarget,
  stripChannel,
  wheelStep,
} from '../../src/strip/strip_rules';
import { channel } from '../support/records';

const MIN = 0;
const MAX = 60 * 256;

describe('gain text', () => {
  it.each([
    [MIN - 128, '\u2212\u221e', '\u2212\u221e'],
    [MIN - 65, '\u2212\u221e', '\u2212\u221e'],
    [MIN - 64, '0.0', '0.0'],
    [0, '0.0', '0.0'],
    [1536, '+6.0', '6.0'],
    [5120 + 64, '+20.5', '20.5'],
    [MAX + 512, '+60.0', '60.0'],
  ])('position %d reads %s (tooltip %s)', (position, readout, tooltip) => {
    expect(gainText(position, MIN, MAX, true)).toBe(readout);
    expect(gainText(position, MIN, MAX, false)).toBe(tooltip);
  });

  it('writes negative gains with a hyphen-minus and one decimal', () => {
    expect(gainText(-3200, -15360, 1536, true)).toBe('-12.5');
  });

  it('puts a gain of -32768 on the bottom step', () => {
    expect(gainPosition(-32768, 2560)).toBe(2432);
    expect(gainPosition(1000, 2560)).toBe(1000);
  });
});

describe('the state a set_channel command carries', () => {
  const stored = stripChannel(channel(2, { pdb: 2560, pot_min_pdb: 0, pot_max_pdb: MAX, phantom: true, bypass: true }), 2);
  const shown = { gain: 2560, lfcut: 1, linkId: 2 };

  it('has exactly the ten keys in order, the change over what is shown', () => {
    const state = commandState(stored, shown, { phantom: false });
    expect(Object.keys(state)).toEqual([
      'power', 'pdb', 'phantom', 'pad', 'phase', 'lfcut', 'link_id', 'bypass', 'pot_min_pdb', 'pot_max_pdb',
    ]);
    expect(state).toEqual({
      power: true, pdb: 2560, phantom: false, pad: false, phase: false, lfcut: 1, link_id: 2, bypass: true, pot_min_pdb: 0, pot_max_pdb: MAX,
    });
  });

  it('sends any gain below the range as off', () => {
    expect(commandState(stored, { ...shown, gain: -128 }, { pad: true }).pdb).toBe(-32768);
    expect(commandState(stored, shown, { pdb: -1 }).pdb).toBe(-32768);
    expect(commandState(stored, shown, { pdb: 0 }).pdb).toBe(0);
  });
});

describe('missing channel values', () => {
  it('take their defaults, the link being the strip itself', () => {
    expect(stripChannel(undefined, 5)).toEqual({
      power: false, phantom: false, pad: false, phase: false, lfcut: 0, bypass: false, link_id: 5,
      link_offset_pdb: 0, pdb: 0, pot_min_pdb: -15360, pot_max_pdb: 1536,
    });
  });
});

describe('link button', () => {
  it('skips the strip itself and every follower, then unlinks', () => {
    const channels = Array.from({ length: 8 }, (_, i) => channel(i, { link_id: i === 1 || i === 2 ? 0 : i }));
    const labels: string[] = [];
    let linkId = 3;
    for (let click = 0; click < 6; click++) {
      linkId = nextLinkTarget(3, linkId, channels, 8);
      labels.push(linkId === 3 ? 'LNK' : String(linkId + 1));
    }
    expect(labels).toEqual(['1', '5', '6', '7', '8', 'LNK']);
  });

  it('cycles all-zero channels of a device not yet heard: only channel 1 is free', () => {
    const zero = Array.from({ length: 8 }, () => channel(0, { link_id: 0 }));
    expect(nextLinkTarget(0, 0, zero, 8)).toBe(0);
    expect(nextLinkTarget(1, 0, zero, 8)).toBe(1);
  });
});

describe('high-pass, labels, wheel and master preview', () => {
  it('cycles off, 60 Hz, 120 Hz', () => {
    expect([0, 1, 2].map(nextHighPass)).toEqual([1, 2, 0]);
    expect([0, 1, 2, 7].map(highPassLabel)).toEqual(['HPF', '60', '120', 'HPF']);
  });

  it('labels channels with two digits', () => {
    expect(channelLabel(0)).toBe('CH 01');
    expect(channelLabel(7)).toBe('CH 08');
  });

  it('moves a step per notch within the fader and reports no change at the ends', () => {
    expect(wheelStep(2560, -100, MIN, MAX)).toBe(2688);
    expect(wheelStep(2560, 100, MIN, MAX)).toBe(2432);
    expect(wheelStep(MAX, -100, MIN, MAX)).toBeNull();
    expect(wheelStep(MIN - 128, 100, MIN, MAX)).toBeNull();
    expect(wheelStep(2560, 0, MIN, MAX)).toBeNull();
  });

  it('previews a follower from its master held in the rack', () => {
    expect(masterPreview(5120, 0, 512, MIN, MAX)).toBe(5632);
    expect(masterPreview(MAX, 0, 512, MIN, MAX)).toBe(MAX);
    expect(masterPreview(-128, 0, 512, MIN, MAX)).toBe(MIN - 128);
    expect(masterPreview(100, undefined, 0, 256, MAX)).toBe(128);
  });
});

describe('a key on the focused fader', () => {
  // The fader of a channel ranging -60 … +60 dB: its bottom step is off.
  const OFF = -15360 - 128;
  const TOP = 15360;
  it.each([
    { key: 'End', repeat: false, from: 0, action: { taken: true, to: null } },
    { key: 'Home', repeat: false, from: 0, action: { taken: true, to: null } },
    { key: 'PageUp', repeat: false, from: 0, action: { taken: true, to: 768 } },
    { key: 'PageDown', repeat: false, from: 0, action: { taken: true, to: -768 } },
    { key: 'PageUp', repeat: true, from: 0, action: { taken: true, to: null } },
    { key: 'PageUp', repeat: false, from: OFF, action: { taken: true, to: OFF + 768 } },
    { key: 'PageUp', repeat: false, from: TOP - 256, action: { taken: true, to: TOP } },
    { key: 'PageUp', repeat: false, from: TOP, action: { taken: true, to: null } },
    { key: 'PageDown', repeat: false, from: OFF + 256, action: { taken: true, to: OFF } },
    // A device's own gain between two steps: the move lands on the half-decibel grid.
    { key: 'PageUp', repeat: false, from: 1000, action: { taken: true, to: 1024 + 768 } },
    { key: 'ArrowUp', repeat: false, from: 0, action: { taken: false } },
    { key: 'ArrowDown', repeat: true, from: 0, action: { taken: false } },
    { key: 'Tab', repeat: false, from: 0, action: { taken: false } },
    { key: 'Escape', repeat: false, from: 0, action: { taken: false } },
  ])('$key (repeat $repeat) from $from', ({ key, repeat, from, action }) => {
    expect(faderKey(key, repeat, from, OFF, TOP)).toEqual(action);
  });
});
