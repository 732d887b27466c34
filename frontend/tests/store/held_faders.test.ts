import { describe, expect, it } from 'vitest';
import { HeldFaders } from '../../src/store/held_faders';

describe('HeldFaders', () => {
  it('holds and releases single faders', () => {
    const held = new HeldFaders();
    held.set('10.0.0.1', 2, true);
    expect(held.isHeld('10.0.0.1', 2)).toBe(true);
    expect(held.isHeld('10.0.0.1', 3)).toBe(false);
    held.set('10.0.0.1', 2, false);
    expect(held.isHeld('10.0.0.1', 2)).toBe(false);
  });

  it('releasing a device keeps the faders of an address it is a prefix of', () => {
    const held = new HeldFaders();
    held.set('10.0.0.1', 0, true);
    held.set('10.0.0.1', 12, true);
    held.set('10.0.0.10', 0, true);
    held.set('10.0.0.100', 1, true);
    held.releaseDevice('10.0.0.1');
    expect([held.isHeld('10.0.0.1', 0), held.isHeld('10.0.0.1', 12)]).toEqual([false, false]);
    expect([held.isHeld('10.0.0.10', 0), held.isHeld('10.0.0.100', 1)]).toEqual([true, true]);
  });
});
