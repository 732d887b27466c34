// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocalControls } from '../../src/store/local_controls';
import type { DeviceRecord } from '../../src/store/records';
import { ChannelRack } from '../../src/strip/channel_rack';
import { byText, click, countDraws, fire, mount, recordingCommands, withCommands } from '../support/dom';
import { testStore } from '../support/page_store';
import { channel, device, monitoring } from '../support/records';

const A = '10.0.0.7';

function mk8(overrides: (i: number) => Partial<DeviceRecord['channels'][number]> = () => ({})): DeviceRecord {
  return device(A, 'mk8-0a1b2c', {
    channels: Array.from({ length: 8 }, (_, i) => channel(i, { pdb: 5120, pot_min_pdb: 0, pot_max_pdb: 15360, ...overrides(i) })),
  });
}

const isFaderHeld = (controls: LocalControls, i: number) => controls.held(A, `pdb:${i}`) !== undefined;

function rack(d: DeviceRecord, { locked = false, connected = true, names = {} as Record<number, string> } = {}) {
  const { commands, sent } = recordingCommands();
  const { controls, wrap, show } = testStore([d]);
  const node = (nextLocked = locked) =>
    wrap(withCommands(<ChannelRack address={A} locked={nextLocked} getChannelName={(_, i) => names[i] ?? null} />, commands, connected));
  const view = mount(node());
  const strip = (i: number) => view.container.querySelectorAll<HTMLElement>('.channel-strip')[i];
  const fader = (i: number) => strip(i).querySelector<HTMLInputElement>('.fader-input')!;
  const readout = (i: number) => strip(i).querySelector('.strip-readout')!.textContent;
  /** The device sends `next`; with `nextLocked` the rack is drawn again with that lock. */
  const redraw = (next: DeviceRecord, nextLocked?: boolean) => {
    show(next);
    if (nextLocked !== undefined) view.rerender(node(nextLocked));
  };
  return { view, sent, strip, fader, readout, controls, redraw };
}

/** Lets `ms` pass a few milliseconds at a time, drawing what is due in between as a page would. */
function wait(ms: number) {
  for (let left = ms; left > 0; left -= 4) {
    act(() => {
      vi.advanceTimersByTime(Math.min(4, left));
    });
  }
}

function moveFader(input: HTMLInputElement, value: number) {
  act(() => {
    input.value = String(value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'performance', 'requestAnimationFrame', 'cancelAnimationFrame'] });
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('channel strip buttons', () => {
  it('send set_channel with the whole state and the one change', () => {
    const { strip, sent } = rack(mk8((i) => (i === 2 ? { phantom: false, lfcut: 2, bypass: true } : {})));
    click(byText(strip(2), 'button', '48V'));
    expect(sent).toEqual([
      {
        action: 'set_channel',
        payload: {
          address: A,
          channel: 2,
          state: { power: true, pdb: 5120, phantom: true, pad: false, phase: false, lfcut: 2, link_id: 2, bypass: true, pot_min_pdb: 0, pot_max_pdb: 15360 },
        },
      },
    ]);
  });

  it('cycle the high-pass filter, showing the clicked value for 250 ms without an echo', () => {
    const { strip, sent } = rack(mk8());
    click(byText(strip(0), 'button', 'HPF'));
    expect(strip(0).textContent).toContain('60');
    click(byText(strip(0), 'button', '60'));
    expect(sent.map((c) => (c.payload.state as { lfcut: number }).lfcut)).toEqual([1, 2]);
    expect(byText(strip(0), 'button', '120').classList.contains('is-active')).toBe(true);
    act(() => {
      vi.advanceTimersByTime(260);
    });
    expect(byText(strip(0), 'button', 'HPF')).toBeTruthy();
  });

  it('cycle the link and disable a follower\'s fader', () => {
    const { strip, fader, sent } = rack(mk8((i) => (i === 1 ? { link_id: 0, link_offset_pdb: -512 } : {})));
    expect(fader(1).disabled).toBe(true);
    expect(fader(1).title).toBe('Linked to CH 1 — gain follows that channel');
    expect(fader(1).classList.contains('is-locked')).toBe(true);
    expect(byText(strip(1), 'button', '1').classList.contains('is-active')).toBe(true);
    click(byText(strip(3), 'button', 'LNK'));
    expect(sent[0].payload.state).toMatchObject({ link_id: 0 });
    expect(byText(strip(3), 'button', '1')).toBeTruthy();
  });

  it('are named by their text and their channel, the channel\'s own name when it has one', () => {
    const { strip } = rack(mk8((i) => (i === 2 ? { lfcut: 1, link_id: 0 } : {})), { names: { 3: 'Kickdr' } });
    const names = (i: number) => [
      ...[...strip(i).querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent),
      strip(i).querySelector('.fader-input')!.getAttribute('aria-label'),
    ];
    expect(names(2)).toEqual([
      'Power, CH 03',
      '48V, CH 03',
      '+20dB, CH 03',
      'HPF 60, CH 03',
      'Ø Phase, CH 03',
      'Overload indicator (idle), CH 03',
      'LNK 1, CH 03',
      'CH 03 gain',
    ]);
    expect(names(3)).toEqual([
      'Power, Kickdr',
      '48V, Kickdr',
      '+20dB, Kickdr',
      'HPF, Kickdr',
      'Ø Phase, Kickdr',
      'Overload indicator (idle), Kickdr',
      'LNK, Kickdr',
      'Kickdr gain',
    ]);
  });

  it('label the power button with the channel name', () => {
    const { strip } = rack(mk8(), { names: { 0: 'Kickdr' } });
    const power = strip(0).querySelector('button')!;
    expect(power.textContent).toBe('Kickdr');
    expect(power.title).toBe('Channel Power — CH 01 (Kickdr)');
    expect(strip(1).querySelector('button')!.textContent).toBe('CH 02');
  });

  it('are all disabled and send nothing while the device is locked', () => {
    const { strip, fader, sent } = rack(mk8(), { locked: true });
    const buttons = [...strip(0).querySelectorAll<HTMLButtonElement>('button.channel-btn')];
    expect(buttons).toHaveLength(6);
    expect(buttons.every((b) => b.disabled)).toBe(true);
    expect(buttons[0].title).toBe('Device locked — CH 01');
    expect(buttons.slice(1).every((b) => b.title === 'Device locked')).toBe(true);
    expect(fader(0).disabled).toBe(true);
    for (const b of buttons) click(b);
    fire(strip(0).querySelector('.fader-wrapper')!, new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true }));
    expect(sent).toEqual([]);
  });
});

describe('channel fader', () => {
  it('holds its value while grabbed, sends through the 50 ms throttle and always the final value', () => {
    const { fader, sent, controls } = rack(mk8());
    fire(fader(0), new Event('pointerdown', { bubbles: true }));
    expect(isFaderHeld(controls, 0)).toBe(true);
    moveFader(fader(0), 5248);
    act(() => {
      vi.advanceTimersByTime(10);
    });
    moveFader(fader(0), 5376);
    act(() => {
      vi.advanceTimersByTime(10);
    });
    moveFader(fader(0), 5504);
    expect(sent.map((c) => (c.payload.state as { pdb: number }).pdb)).toEqual([5248]);
    act(() => {
      vi.advanceTimersByTime(29);
    });
    expect(sent).toHaveLength(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(sent.map((c) => (c.payload.state as { pdb: number }).pdb)).toEqual([5248, 5504]);
    fire(fader(0), new Event('pointerup', { bubbles: true }));
    expect(isFaderHeld(controls, 0)).toBe(false);
  });

  it('sends -32768 from its bottom step and shows −∞ there', () => {
    const { fader, strip, sent } = rack(mk8());
    expect(fader(0).min).toBe('-128');
    moveFader(fader(0), -128);
    expect((sent[0].payload.state as { pdb: number }).pdb).toBe(-32768);
    const off = rack(mk8((i) => (i === 0 ? { pdb: -32768 } : {})));
    expect(off.fader(0).value).toBe('-128');
    expect(off.strip(0).querySelector('.strip-readout')!.textContent).toBe('\u2212\u221edB');
    expect(strip(1).querySelector('.strip-readout')!.textContent).toBe('+20.0dB');
  });

  it('moves a step per wheel notch and sends nothing at the top', () => {
    const { strip, sent, controls } = rack(mk8((i) => (i === 1 ? { pdb: 15360 } : {})));
    const wheel = (i: number, deltaY: number) => {
      const event = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
      fire(strip(i).querySelector('.fader-wrapper')!, event);
      return event.defaultPrevented;
    };
    expect(wheel(0, -100)).toBe(true);
    expect((sent[0].payload.state as { pdb: number }).pdb).toBe(5248);
    expect(wheel(1, -100)).toBe(true);
    expect(sent).toHaveLength(1);
    act(() => {
      vi.advanceTimersByTime(300);
    });
    expect(isFaderHeld(controls, 0)).toBe(false);
  });

  it('is disabled while power is off, and the wheel then scrolls the page', () => {
    const { fader, strip } = rack(mk8((i) => (i === 0 ? { power: false } : {})));
    expect(fader(0).disabled).toBe(true);
    const event = new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true });
    fire(strip(0).querySelector('.fader-wrapper')!, event);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('what a strip shows while gestures and echoes are under way', () => {
  const gainSent = (sent: ReturnType<typeof rack>['sent']) => (sent.at(-1)!.payload.state as { pdb: number }).pdb;

  it('keeps every key press: ten steps up from +20 dB reach +25 dB, sent, then the stored gain returns', () => {
    const { fader, readout, sent } = rack(mk8());
    // A key press moves the fader one step from where it is drawn, without a pointer.
    for (let i = 0; i < 10; i++) moveFader(fader(0), Number(fader(0).value) + 128);
    expect(readout(0)).toBe('+25.0dB');
    wait(50);
    expect(gainSent(sent)).toBe(6400);
    wait(349);
    expect(readout(0)).toBe('+25.0dB');
    wait(100);
    expect(readout(0)).toBe('+20.0dB');
  });

  it('shows the echoed gain for 250 ms over the older gain that monitoring still brings', () => {
    const { controls, redraw, readout } = rack(mk8());
    act(() => controls.echo(A, 'pdb:0', 6400));
    redraw(mk8((i) => (i === 0 ? { pdb: 6400 } : {})));
    redraw(mk8());
    // Each record is drawn a frame (16 ms) after it comes: 100 ms after the echo.
    wait(68);
    expect(readout(0)).toBe('+25.0dB');
    wait(140);
    expect(readout(0)).toBe('+25.0dB');
    wait(120);
    expect(readout(0)).toBe('+20.0dB');
  });

  it('glides to a new stored gain over 50 ms', () => {
    const { redraw, readout } = rack(mk8());
    redraw(mk8((i) => (i === 0 ? { pdb: 6400 } : {})));
    expect(readout(0)).toBe('+20.0dB');
    wait(20);
    expect(['+20.0dB', '+25.0dB']).not.toContain(readout(0));
    wait(40);
    expect(readout(0)).toBe('+25.0dB');
  });

  it('moves a follower with its master before any echo and lets it go 150 ms after the master', () => {
    const { fader, readout } = rack(mk8((i) => (i === 1 ? { link_id: 0, link_offset_pdb: -512 } : {})));
    fire(fader(0), new Event('pointerdown', { bubbles: true }));
    moveFader(fader(0), 6400);
    expect([readout(0), readout(1)]).toEqual(['+25.0dB', '+23.0dB']);
    fire(fader(0), new Event('pointerup', { bubbles: true }));
    wait(140);
    expect(readout(1)).toBe('+23.0dB');
    wait(100);
    expect(readout(1)).toBe('+20.0dB');
  });
});

describe('when strips draw again', () => {
  const rebuilt = (index: number, fields: Partial<DeviceRecord['channels'][number]>) => mk8((i) => (i === index ? fields : {}));
  const withMref = (mref: number[]) => ({ ...mk8(), monitoring: monitoring({ mref }) });
  const all = [0, 1, 2, 3, 4, 5, 6, 7];
  /** The strips drawn while `change` runs, by their channel index. */
  const drawnBy = (change: () => void) => {
    const draws = countDraws('ChannelStripView');
    const stripsBefore = [...document.querySelectorAll('.channel-strip')].map((s) => s.innerHTML);
    change();
    draws.stop();
    const stripsAfter = [...document.querySelectorAll('.channel-strip')].map((s) => s.innerHTML);
    return { count: draws.count, changed: all.filter((i) => stripsBefore[i] !== stripsAfter[i]) };
  };
  // Monitoring rebuilds every record many times a second: equal values must not redraw a strip.
  it.each([
    { change: 'new meter readings', next: rebuilt(1, { meter_peak: -3, meter_hold: -1 }), count: 0 },
    { change: 'a new gain', next: rebuilt(1, { pdb: 1024 }), count: 1 },
    { change: 'a channel linked to another', next: rebuilt(2, { link_id: 1 }), count: 1 },
    { change: 'new meter thresholds', next: withMref([-20 * 256, -3 * 256, 48 * 256]), count: 0 },
    { change: 'another meter range', next: withMref([-18 * 256, -6 * 256, 72 * 256]), count: 8 },
    { change: 'the lock', next: mk8(), locked: true, count: 8 },
  ])('$change draws $count strip(s)', ({ next, locked, count }) => {
    const { redraw } = rack(mk8());
    expect(drawnBy(() => redraw(next, locked)).count).toBe(count);
  });

  it('a held fader draws its own strip only', () => {
    const { controls } = rack(mk8());
    const drawn = drawnBy(() => act(() => controls.hold(A, 'pdb:1', 512)));
    expect(drawn).toEqual({ count: 1, changed: [1] });
  });
});
