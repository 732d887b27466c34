// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ChannelNameEditor } from '../../src/panel/channel_name_editor';
import { GainRangeEditor } from '../../src/panel/gain_range_editor';
import { LedIntensity } from '../../src/panel/led_intensity';
import { MeterSettingsSection } from '../../src/panel/meter_settings_section';
import { PotLockControl } from '../../src/panel/pot_lock_control';
import type { DeviceRecord } from '../../src/store/records';
import { byText, click, fire, mount, recordingCommands, type, withCommands } from '../support/dom';
import { testStore } from '../support/page_store';
import { channel, device, monitoring } from '../support/records';
import type { ServerMessage } from '../../src/store/records';

const A = '10.0.0.7';

function keyDown(input: HTMLElement, key: string, shiftKey = false) {
  fire(input, new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true }));
}

function focus(input: HTMLInputElement) {
  act(() => input.focus());
}

function blur(input: HTMLInputElement) {
  act(() => input.blur());
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'performance', 'requestAnimationFrame', 'cancelAnimationFrame'] });
});

/** `node` drawn over a store that holds `d`, with the page's commands. */
function mountOver(d: DeviceRecord, node: ReturnType<typeof withCommands>) {
  return mount(testStore([d]).wrap(node));
}

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('channel names', () => {
  function editor(stored: Record<number, string> = {}) {
    const set: [string, number, string][] = [];
    const view = mountOver(
      device(A, 'mk8-0a1b2c'),
      withCommands(
        <ChannelNameEditor
          address={A}
          deviceName="mk8-0a1b2c"
          getChannelName={(_, i) => stored[i] ?? null}
          setChannelName={(n, i, t) => set.push([n, i, t])}
        />,
        recordingCommands().commands,
      ),
    );
    const field = (i: number) => view.container.querySelectorAll<HTMLInputElement>('input')[i];
    return { view, set, field };
  }

  it('typing "Kick drum" key by key gives "Kickdr", sent when the field is left', () => {
    const { field, set } = editor();
    focus(field(0));
    let typed = '';
    for (const key of 'Kick drum') {
      typed = field(0).value + key;
      type(field(0), typed);
    }
    expect(field(0).value).toBe('Kickdr');
    keyDown(field(0), 'Enter');
    expect(set).toEqual([['mk8-0a1b2c', 0, 'Kickdr']]);
  });

  it('keeps inner spaces of pasted text and counts code points, not UTF-16 units', () => {
    const { field } = editor();
    focus(field(1));
    type(field(1), '  Ki ck drum ');
    expect(field(1).value).toBe('Ki ck ');
    type(field(1), '🥁🎸🎹🎺🎻🪕🎷');
    expect(field(1).value).toBe('🥁🎸🎹🎺🎻🪕');
  });

  it('Escape puts the stored name back and sends nothing; the same name sends nothing', () => {
    const { field, set } = editor({ 2: 'Snare' });
    focus(field(2));
    type(field(2), 'Tom');
    keyDown(field(2), 'Escape');
    expect(field(2).value).toBe('Snare');
    focus(field(2));
    blur(field(2));
    expect(set).toEqual([]);
  });

  it('reset empties the field and clears the name', () => {
    const { view, set, field } = editor({ 3: 'Hat' });
    click(view.container.querySelector('[aria-label="Reset CH 04 name"]')!);
    expect(field(3).value).toBe('');
    expect(set).toEqual([['mk8-0a1b2c', 3, '']]);
  });
});

describe('gain ranges', () => {
  function editor(locked = false) {
    const { commands, sent } = recordingCommands();
    const d = device(A, 'mk8-0a1b2c', {
      channels: Array.from({ length: 8 }, (_, i) => channel(i, { pot_min_pdb: 0, pot_max_pdb: 20 * 256 })),
    });
    const view = mountOver(d, withCommands(<GainRangeEditor address={A} locked={locked} />, commands));
    const field = (i: number, which: 'min' | 'max') =>
      view.container.querySelector<HTMLInputElement>(`input[aria-label="${which}, CH 0${i + 1}"]`)!;
    const commit = (input: HTMLInputElement, text: string) => {
      focus(input);
      type(input, text);
      keyDown(input, 'Enter');
    };
    return { sent, field, commit };
  }

  it.each([
    ['max', '70', ['0', '60'], { min_db: 0, max_db: 60 }],
    ['min', '50', ['20', '50'], { min_db: 20, max_db: 50 }],
    ['min', '5.5', ['5', '20'], { min_db: 5, max_db: 20 }],
  ] as const)('%s field given %s shows the pair %j and sends %j', (which, text, shown, pair) => {
    const { sent, field, commit } = editor();
    commit(field(4, which), text);
    expect([field(4, 'min').value, field(4, 'max').value]).toEqual(shown);
    expect(sent).toEqual([{ action: 'set_pot_range', payload: { address: A, channel: 4, ...pair } }]);
  });

  it('sends nothing for the same range, an unreadable text, Escape or a locked device', () => {
    const { sent, field, commit } = editor();
    commit(field(0, 'max'), '20');
    commit(field(0, 'min'), '');
    expect(field(0, 'min').value).toBe('0');
    focus(field(1, 'max'));
    type(field(1, 'max'), '33');
    keyDown(field(1, 'max'), 'Escape');
    expect(field(1, 'max').value).toBe('20');
    expect(sent).toEqual([]);
    const locked = editor(true);
    expect(locked.field(0, 'min').disabled).toBe(true);
  });

  it('a committed pair shows until its echo, so committing it again meanwhile asks nothing; unanswered, the stored range returns after 250 ms', () => {
    const { sent, field, commit } = editor();
    const asked = { action: 'set_pot_range', payload: { address: A, channel: 2, min_db: 0, max_db: 60 } };
    commit(field(2, 'max'), '70');
    act(() => {
      vi.advanceTimersByTime(100);
    });
    commit(field(2, 'max'), '60');
    commit(field(2, 'min'), '0');
    expect([field(2, 'min').value, field(2, 'max').value]).toEqual(['0', '60']);
    expect(sent).toEqual([asked]);
    act(() => {
      vi.advanceTimersByTime(150);
    });
    expect(field(2, 'max').value).toBe('20');
    commit(field(2, 'max'), '60');
    expect(sent).toEqual([asked, asked]);
  });
});

describe('VU meter settings', () => {
  function section(d: DeviceRecord, locked = false) {
    const { commands, sent } = recordingCommands();
    const view = mountOver(d, withCommands(<MeterSettingsSection address={A} locked={locked} />, commands));
    return { view, sent };
  }

  it('reset sends the three defaults in order, even when they are set already', () => {
    const { view, sent } = section(device(A, 'mk8-0a1b2c'));
    click(byText(view.container, 'button', 'reset'));
    expect(sent.map((c) => c.payload)).toEqual([
      { address: A, index: 0, value: -4608 },
      { address: A, index: 1, value: -1536 },
      { address: A, index: 2, value: 12288 },
    ]);
  });

  it('a graduation button sends the range; a device without monitoring shows the defaults', () => {
    const { view, sent } = section(device(A, 'mk8-0a1b2c', { monitoring: null }));
    expect(byText(view.container, 'button', '48 dB').classList.contains('is-active')).toBe(true);
    click(byText(view.container, 'button', '72 dB'));
    expect(sent).toEqual([{ action: 'set_mref', payload: { address: A, index: 2, value: 18432 } }]);
  });

  it('a dragged threshold handle sends through the 50 ms throttle, the final value always', () => {
    const d = device(A, 'mk8-0a1b2c', { monitoring: monitoring({ mref: [-4608, -1536, 72 * 256] }) });
    const { view, sent } = section(d);
    const track = view.container.querySelector<HTMLElement>('.vu-colour-track')!;
    track.getBoundingClientRect = () => ({ left: 100, width: 720, top: 0, height: 24, right: 820, bottom: 24, x: 100, y: 0, toJSON: () => ({}) });
    const yellow = view.container.querySelector<HTMLElement>('[aria-label="Yellow threshold"]')!;
    const pointer = (name: string, clientX: number) => fire(yellow, new PointerEvent(name, { clientX, bubbles: true, pointerId: 1 }));
    pointer('pointerdown', 100);
    for (let x = 130; x <= 400; x += 30) {
      act(() => {
      vi.advanceTimersByTime(5);
    });
      pointer('pointermove', x);
    }
    pointer('pointerup', 400);
    act(() => {
      vi.advanceTimersByTime(100);
    });
    const values = sent.map((c) => c.payload.value as number);
    // The far left of a 72 dB scale is below what the meter shows (-60 dB): held at -59.
    expect(values[0]).toBe(-59 * 256);
    expect(values.at(-1)).toBe(-42 * 256);
    expect(sent.length).toBeLessThanOrEqual(3);
    expect(sent.every((c) => c.payload.index === 0)).toBe(true);
  });

  it('arrow keys move a handle by 1 dB, 6 with Shift, and do nothing while locked', () => {
    const { view, sent } = section(device(A, 'mk8-0a1b2c'));
    const red = view.container.querySelector<HTMLElement>('[aria-label="Red threshold"]')!;
    keyDown(red, 'ArrowLeft');
    act(() => {
      vi.advanceTimersByTime(60);
    });
    keyDown(red, 'ArrowRight', true);
    expect(sent.map((c) => c.payload)).toEqual([
      { address: A, index: 1, value: -7 * 256 },
      { address: A, index: 1, value: 0 },
    ]);
    const locked = section(device(A, 'mk8-0a1b2c'), true);
    keyDown(locked.view.container.querySelector<HTMLElement>('[aria-label="Red threshold"]')!, 'ArrowLeft');
    expect(locked.sent).toEqual([]);
  });
});

describe('LED intensity', () => {
  it('sends through the throttle and is disabled for an offline device', () => {
    const { commands, sent } = recordingCommands();
    const view = mountOver(device(A, 'mk8-0a1b2c'), withCommands(<LedIntensity address={A} locked={false} />, commands));
    const slider = view.container.querySelector<HTMLInputElement>('input')!;
    expect(slider.title).toBe('50 % — ←/→ fine-tune');
    type(slider, '70');
    type(slider, '80');
    expect(sent).toEqual([{ action: 'set_led', payload: { address: A, led: 70 } }]);
    act(() => {
      vi.advanceTimersByTime(50);
    });
    expect(sent.at(-1)).toEqual({ action: 'set_led', payload: { address: A, led: 80 } });
    const offline = mountOver(device(A, 'mk8-0a1b2c', { online: false }), withCommands(<LedIntensity address={A} locked={false} />, commands));
    expect(offline.container.querySelector<HTMLInputElement>('input')!.disabled).toBe(true);
  });
});

describe('the device settings after their echo', () => {
  const sections = [
    {
      name: 'LED intensity',
      echo: { type: 'LedUpdate', payload: { address: A, led: 80 } } as ServerMessage,
      draw: <LedIntensity address={A} locked={false} />,
      read: (root: HTMLElement) => root.querySelector('.panel-value')!.textContent,
      shown: ['50 %', '80 %', '80 %', '50 %'],
    },
    {
      name: 'physical pot lock',
      echo: { type: 'PotLockUpdate', payload: { address: A, locked: true } } as ServerMessage,
      draw: <PotLockControl address={A} locked={false} />,
      read: (root: HTMLElement) => root.querySelector('.panel-button')!.getAttribute('aria-pressed'),
      shown: ['false', 'true', 'true', 'false'],
    },
    {
      name: 'meter graduation',
      echo: { type: 'MrefUpdate', payload: { address: A, index: 2, value: 72 * 256 } } as ServerMessage,
      draw: <MeterSettingsSection address={A} locked={false} />,
      read: (root: HTMLElement) => root.querySelector('.small-btn.is-active')!.textContent,
      shown: ['48 dB', '72 dB', '72 dB', '48 dB'],
    },
    {
      name: 'gain range',
      echo: { type: 'ChannelUpdate', payload: { address: A, channel: 0, state: channel(0, { pot_min_pdb: 10 * 256, pot_max_pdb: 40 * 256 }) } } as ServerMessage,
      draw: <GainRangeEditor address={A} locked={false} />,
      read: (root: HTMLElement) => root.querySelector<HTMLInputElement>('.range-field')!.value,
      shown: ['0', '10', '10', '0'],
    },
  ];

  // Before the echo, after it, after a monitoring message that still brings the old value, and
  // 250 ms after the echo.
  it.each(sections)('$name shows the echoed value for 250 ms over the monitoring that follows', ({ echo, draw, read, shown }) => {
    const record = device(A, 'mk8-0a1b2c', { channels: [channel(0, { pot_min_pdb: 0, pot_max_pdb: 60 * 256 })] });
    const { wrap, apply, show } = testStore([record]);
    const view = mount(wrap(draw));
    const seen = [read(view.container)];
    apply(echo);
    act(() => void vi.advanceTimersToNextFrame());
    seen.push(read(view.container));
    show(record);
    seen.push(read(view.container));
    act(() => {
      vi.advanceTimersByTime(250);
    });
    seen.push(read(view.container));
    expect(seen).toEqual(shown);
  });
});
