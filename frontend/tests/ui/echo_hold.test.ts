import { describe, expect, it } from 'vitest';
import { echoHeld, type EchoHoldState } from '../../src/ui/echo_hold';

describe('echo hold', () => {
  it('shows the echoed value for 250 ms after the stamp changes, then the live value', () => {
    let state: EchoHoldState<number> | null = null;
    const at = (value: number, stamp: number | undefined, now: number) => {
      const result = echoHeld(state, value, stamp, now);
      state = result.state;
      return result;
    };
    expect(at(10, undefined, 1000).shown).toBe(10);
    expect(at(20, 1000, 1000)).toMatchObject({ shown: 20, until: 1250 });
    expect(at(10, 1000, 1100).shown).toBe(20);
    expect(at(11, 1000, 1249).shown).toBe(20);
    expect(at(11, 1000, 1250)).toMatchObject({ shown: 11, until: null });
    expect(at(30, 1300, 1300).shown).toBe(30);
    expect(at(12, 1300, 1400).shown).toBe(30);
  });

  it('holds nothing for a stamp older than the hold', () => {
    expect(echoHeld(null, 5, 1000, 5000)).toMatchObject({ shown: 5, until: null });
  });
});
