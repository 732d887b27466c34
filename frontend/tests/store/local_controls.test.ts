import { describe, expect, it } from 'vitest';
import { createLocalControls, type LocalControls } from '../../src/store/local_controls';

const A = '10.0.0.1';
const GAIN = 'pdb:2';

function clocked(): { controls: LocalControls; at(ms: number): void } {
  let now = 1000;
  return { controls: createLocalControls(() => now), at: (ms) => void (now = ms) };
}

/** What the control shows at each time, given the record's value 0. */
function timeline(clock: ReturnType<typeof clocked>, times: number[]) {
  return times.map((ms) => {
    clock.at(ms);
    return clock.controls.shown(A, GAIN, 0).value;
  });
}

describe('local controls: what a control shows', () => {
  it.each([
    {
      name: 'a pointer hold has no end of its own',
      act: ({ controls }: ReturnType<typeof clocked>) => controls.hold(A, GAIN, 7),
      times: [1000, 1_000_000_000],
      shown: [7, 7],
    },
    {
      name: 'a released pointer hold lingers 150 ms',
      act: ({ controls, at }: ReturnType<typeof clocked>) => {
        controls.hold(A, GAIN, 7);
        at(5000);
        controls.release(A, GAIN);
      },
      times: [5000, 5149, 5150],
      shown: [7, 7, 0],
    },
    {
      name: 'a wheel notch or key press holds 250 ms, then lingers 150 ms',
      act: ({ controls }: ReturnType<typeof clocked>) => controls.hold(A, GAIN, 7, 250),
      times: [1249, 1250, 1399, 1400],
      shown: [7, 7, 7, 0],
    },
    {
      name: 'a click shows its value 250 ms',
      act: ({ controls }: ReturnType<typeof clocked>) => controls.show(A, GAIN, 7),
      times: [1000, 1249, 1250],
      shown: [7, 7, 0],
    },
    {
      name: 'an echo shows 250 ms over the record',
      act: ({ controls }: ReturnType<typeof clocked>) => controls.echo(A, GAIN, 5),
      times: [1000, 1249, 1250],
      shown: [5, 5, 0],
    },
    {
      name: 'the user\'s value wins over an echo, which shows again once the user\'s value has gone',
      act: ({ controls }: ReturnType<typeof clocked>) => {
        controls.echo(A, GAIN, 5);
        controls.show(A, GAIN, 7, 100);
      },
      times: [1099, 1100, 1249, 1250],
      shown: [7, 5, 5, 0],
    },
    {
      name: 'a later echo starts its 250 ms again',
      act: ({ controls, at }: ReturnType<typeof clocked>) => {
        controls.echo(A, GAIN, 5);
        at(1200);
        controls.echo(A, GAIN, 6);
      },
      times: [1300, 1449, 1450],
      shown: [6, 6, 0],
    },
    {
      name: 'releasing a control that is not held changes nothing',
      act: ({ controls, at }: ReturnType<typeof clocked>) => {
        controls.hold(A, GAIN, 7, 250);
        at(1300);
        controls.release(A, GAIN);
      },
      times: [1399, 1400],
      shown: [7, 0],
    },
  ])('$name', ({ act, times, shown }) => {
    const clock = clocked();
    act(clock);
    expect(timeline(clock, times)).toEqual(shown);
  });

  it('says until when the shown value holds and whether it is the user\'s own', () => {
    const { controls } = clocked();
    expect(controls.shown(A, GAIN, 0)).toEqual({ value: 0, local: false, until: null });
    controls.echo(A, GAIN, 5);
    expect(controls.shown(A, GAIN, 0)).toEqual({ value: 5, local: false, until: 1250 });
    controls.hold(A, GAIN, 7, 250);
    expect(controls.shown(A, GAIN, 0)).toEqual({ value: 7, local: true, until: 1400 });
  });

  it('gives commands the echo or the record, never the user\'s value, and the held value only while held', () => {
    const { controls, at } = clocked();
    controls.echo(A, GAIN, 5);
    controls.hold(A, GAIN, 7);
    expect(controls.settled(A, GAIN, 0)).toBe(5);
    expect(controls.held(A, GAIN)).toBe(7);
    controls.release(A, GAIN);
    expect(controls.held(A, GAIN)).toBeUndefined();
    at(1250);
    expect(controls.settled(A, GAIN, 0)).toBe(0);
  });

  it('forgets a device without touching one whose address it is a prefix of', () => {
    const { controls } = clocked();
    for (const address of [A, '10.0.0.10', '10.0.0.100']) {
      controls.hold(address, GAIN, 7);
      controls.echo(address, 'fs', 2);
    }
    controls.forgetDevice(A);
    expect([controls.shown(A, GAIN, 0).value, controls.shown(A, 'fs', 0).value]).toEqual([0, 0]);
    expect(['10.0.0.10', '10.0.0.100'].map((address) => controls.shown(address, GAIN, 0).value)).toEqual([7, 7]);
    expect(controls.shown('10.0.0.10', 'fs', 0).value).toBe(2);
  });

  it('tells the control\'s subscribers of the user\'s values, not of echoes', () => {
    const { controls } = clocked();
    let calls = 0;
    const stop = controls.subscribe(A, GAIN, () => calls++);
    controls.subscribe(A, 'pdb:3', () => (calls += 100));
    controls.hold(A, GAIN, 7);
    controls.release(A, GAIN);
    controls.show(A, GAIN, 8);
    controls.echo(A, GAIN, 5);
    expect(calls).toBe(3);
    stop();
    controls.hold(A, GAIN, 9);
    expect(calls).toBe(3);
  });
});
