// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { FIRST_STEP_MS, MeterCanvas, rackMeters, type MeterSource } from '../../src/meter/meter_canvas';
import type { MeterContext, MeterPalette } from '../../src/meter/meter_painter';
import type { ChannelState } from '../../src/store/records';
import { sharedFrames } from '../../src/ui/frames';
import { ManualFrames, testStore } from '../support/page_store';
import { channel, device } from '../support/records';

const PALETTE: MeterPalette = {
  border: 'border',
  track: 'track',
  green: 'green',
  amber: 'amber',
  red: 'red',
  stalled: 'stalled',
  tick: 'tick',
  hold: 'hold',
};

interface Fill {
  colour: string;
  x: number;
  y: number;
  width: number;
  height: number;
  composite: string;
  clip: number[] | null;
}

/** A 2D context that keeps every rectangle it fills, with the state it was filled in. */
function recordingContext() {
  const fills: Fill[] = [];
  let path: number[] = [];
  let clip: number[] | null = null;
  const saved: { fillStyle: string; composite: GlobalCompositeOperation; clip: number[] | null }[] = [];
  const context = {
    fillStyle: '',
    globalCompositeOperation: 'source-over' as GlobalCompositeOperation,
    fillRect(x: number, y: number, width: number, height: number) {
      fills.push({ colour: context.fillStyle, x, y, width, height, composite: context.globalCompositeOperation, clip });
    },
    save: () => saved.push({ fillStyle: context.fillStyle, composite: context.globalCompositeOperation, clip }),
    restore() {
      const state = saved.pop()!;
      context.fillStyle = state.fillStyle;
      context.globalCompositeOperation = state.composite;
      clip = state.clip;
    },
    beginPath: () => void (path = []),
    rect: (x: number, y: number, width: number, height: number) => void (path = [x, y, width, height]),
    clip: () => void (clip = path),
  };
  return { context: context as unknown as MeterContext, fills };
}

/** Tracks of 14 × 102 CSS pixels (a 1 px border round 12 × 100), 20 px apart. */
const track = (i: number) => ({ x: 20 * i, y: 0, width: 14, height: 102 });

function meters(count = 1) {
  const canvas = { width: 0, height: 0 };
  const { context, fills } = recordingContext();
  const rack = rackMeters(canvas, context, PALETTE);
  rack.place(Array.from({ length: count }, (_, i) => track(i)), 20 * count - 6, 102);
  const source = (channels: Partial<ChannelState>[], extra: Partial<MeterSource> = {}): MeterSource => ({
    channels: channels.map((c) => ({ power: true, meter_peak: null, ...c }) as ChannelState),
    stalled: false,
    settings: { range: 48, yellowDb: -18, redDb: -6 },
    scale: 1,
    ...extra,
  });
  return { canvas, fills, rack, source };
}

/**
 * The spans [from, to] in pixels above the bottom of a track's inside that `colour` filled, from
 * the bottom up, for the track whose box starts at `x` (inside bottom at `bottom`).
 */
function spans(fills: Fill[], colour: string, { x = 0, bottom = 101 } = {}): number[][] {
  return fills
    .filter((f) => f.colour === colour && f.x >= x && f.x < x + 10)
    .map((f) => [bottom - f.y - f.height, bottom - f.y])
    .sort((a, b) => a[0] - b[0]);
}

describe('a rack\'s meters on one canvas', () => {
  it('moves the bar and the hold marker on display frames, 100 ms towards a level taking 1 - 1/e of the way', () => {
    const { fills, rack, source } = meters();
    rack.frame(1000, source([{ meter_peak: 0 }]), 1);
    fills.length = 0;
    rack.frame(1100, source([{ meter_peak: 0 }]), 1);
    expect(spans(fills, 'green')).toEqual([[0, 63]]);
    expect(spans(fills, 'amber')).toEqual([]);
    expect(spans(fills, 'hold')).toEqual([[63, 65]]);
    expect(spans(fills, 'track')).toEqual([[0, 100]]);
    expect(fills[0]).toMatchObject({ colour: 'border', x: 0, y: 0, width: 14, height: 102 });
  });

  it('fills the zones green, amber and red with hard stops at the thresholds, ticks over them', () => {
    const { fills, rack, source } = meters();
    for (let t = 0; t <= 3000; t += 100) rack.frame(t, source([{ meter_peak: 0 }]), 1);
    const last = fills.slice(fills.findLastIndex((f) => f.colour === 'border'));
    expect([spans(last, 'green'), spans(last, 'amber'), spans(last, 'red')]).toEqual([[[0, 63]], [[63, 88]], [[88, 100]]]);
    expect(spans(last, 'tick')).toEqual([0, 13, 25, 38, 50, 63, 75, 88].map((at) => [at, at + 1]));
    // The ticks go over the bar; the hold marker at the very top falls outside the track's inside.
    expect(last.findIndex((f) => f.colour === 'tick')).toBeGreaterThan(last.findIndex((f) => f.colour === 'red'));
    expect(spans(last, 'hold')).toEqual([]);
  });

  it.each([
    [24, 4],
    [36, 6],
    [48, 8],
    [72, 12],
  ])('draws a tick line every 6 dB from the bottom at range %i (%i inside the track)', (range, count) => {
    const { fills, rack, source } = meters();
    rack.frame(0, source([{}], { settings: { range, yellowDb: -18, redDb: -6 } }), 1);
    const ticks = spans(fills, 'tick');
    expect(ticks).toHaveLength(count);
    expect(ticks.map(([from]) => from)).toEqual(ticks.map((_, k) => Math.round((k * 600) / range)));
  });

  it('draws a stalled meter flat, hold marker included', () => {
    const { fills, rack, source } = meters();
    for (let t = 0; t <= 300; t += 100) rack.frame(t, source([{ meter_peak: -12 }], { stalled: true }), 1);
    const last = fills.slice(fills.findLastIndex((f) => f.colour === 'border'));
    expect(last.filter((f) => ['green', 'amber', 'red', 'hold'].includes(f.colour))).toEqual([]);
    const [bar, hold] = spans(last, 'stalled');
    expect(bar[0]).toBe(0);
    expect(hold).toEqual([bar[1], bar[1] + 2]);
  });

  it('shows the hold marker only above 2 % and lets an absent level fall to empty', () => {
    const { fills, rack, source } = meters();
    rack.frame(0, source([{ meter_peak: null }]), 1);
    expect(spans(fills, 'hold')).toEqual([]);
    expect(spans(fills, 'green')).toEqual([]);
  });

  it('paints again only the meters whose bar or hold marker moved by a pixel', () => {
    const { fills, rack, source } = meters(2);
    const levels = (first: number) => source([{ meter_peak: first }, { meter_peak: -20 }]);
    for (let t = 0; t <= 3000; t += 100) rack.frame(t, levels(-20), 1);
    fills.length = 0;
    rack.frame(3100, levels(-20), 1);
    expect(fills).toEqual([]);
    rack.frame(3116, levels(0), 1);
    expect(new Set(fills.map((f) => f.x))).toEqual(new Set([0, 1]));
  });

  it('sizes the canvas to the pixels it covers at the rack\'s scale and the device pixel ratio, and paints all again when they change', () => {
    const { canvas, fills, rack, source } = meters(2);
    rack.frame(0, source([{}, {}], { scale: 1.5 }), 2);
    expect([canvas.width, canvas.height]).toEqual([102, 306]);
    const border = fills.filter((f) => f.colour === 'border');
    expect(border.map((f) => [f.x, f.width, f.height])).toEqual([
      [0, 42, 306],
      [60, 42, 306],
    ]);
    // One CSS pixel of border and tick is three canvas pixels.
    expect(spans(fills, 'tick', { x: 60, bottom: 303 })[0]).toEqual([0, 3]);
    fills.length = 0;
    rack.frame(16, source([{}, {}], { scale: 1.5 }), 2);
    expect(fills).toEqual([]);
    rack.frame(32, source([{}, {}], { scale: 1 }), 2);
    expect(canvas.width).toBe(68);
    expect(fills.filter((f) => f.colour === 'border')).toHaveLength(2);
  });

  it('paints all again in the colours of a new theme or on a new scale', () => {
    const { fills, rack, source } = meters(2);
    rack.frame(0, source([{}, {}]), 1);
    fills.length = 0;
    rack.recolour({ ...PALETTE, track: 'dark track' });
    rack.frame(16, source([{}, {}]), 1);
    expect(fills.filter((f) => f.colour === 'dark track')).toHaveLength(2);
    fills.length = 0;
    rack.frame(32, source([{}, {}], { settings: { range: 72, yellowDb: -18, redDb: -6 } }), 1);
    expect(fills.filter((f) => f.colour === 'border')).toHaveLength(2);
  });

  it('fades a meter to 30 % over 150 ms when its channel loses power, only inside its own box', () => {
    const { fills, rack, source } = meters(2);
    rack.frame(0, source([{}, {}]), 1);
    const opacities: string[] = [];
    for (let t = 10; t <= 200; t += 10) {
      fills.length = 0;
      rack.frame(t, source([{}, { power: false }]), 1);
      const fade = fills.filter((f) => f.composite === 'destination-in');
      expect(fade.every((f) => f.clip?.join() === '20,0,14,102' && f.x === 20)).toBe(true);
      if (t % 50 === 0) opacities.push(...fade.map((f) => f.colour));
    }
    expect(opacities.map((c) => Number(/,([\d.]+)\)$/.exec(c)![1]).toFixed(3))).toEqual(['0.767', '0.533', '0.300']);
  });
});

describe('meters at rest', () => {
  it('move until every bar is at its level and every hold marker on its bar, to the pixel, then rest', () => {
    const { rack, source } = meters(2);
    const steady = source([{ meter_peak: -12 }, { meter_peak: -24 }]);
    let time = 0;
    while (rack.frame(time, steady, 1)) {
      time += 16;
      expect(time).toBeLessThan(2000);
    }
    // A bar approaching -12 dB (75 %) takes about 0.6 s to come within half a pixel of it.
    expect(time).toBeGreaterThan(400);
    expect(rack.frame(time + 16, steady, 1)).toBe(false);
    // A lower level: the bar falls at once, the hold marker stays 1.5 s before it sinks onto it.
    let falling = time + 32;
    while (rack.frame(falling, source([{ meter_peak: -30 }, { meter_peak: -24 }]), 1)) falling += 16;
    expect(falling - time).toBeGreaterThan(1500);
  });

  it('start from a rest as from the frame before, however long the rest', () => {
    const resting = meters();
    const fresh = meters();
    for (let t = 0; t < 3000; t += 16) resting.rack.frame(t, resting.source([{ meter_peak: -48 }]), 1);
    expect(resting.rack.frame(3000, resting.source([{ meter_peak: -48 }]), 1)).toBe(false);
    fresh.rack.frame(0, fresh.source([{ meter_peak: -48 }]), 1);
    resting.fills.length = 0;
    fresh.fills.length = 0;
    resting.rack.frame(60_000, resting.source([{ meter_peak: 0 }]), 1);
    fresh.rack.frame(FIRST_STEP_MS, fresh.source([{ meter_peak: 0 }]), 1);
    expect(spans(resting.fills, 'green')).toEqual(spans(fresh.fills, 'green'));
    expect(spans(resting.fills, 'green')[0][1]).toBeLessThan(20);
  });
});

describe('sharedFrames', () => {
  it('runs every rack of a frame from one scheduled callback, without the cancelled ones', () => {
    const scheduled: ((time: number) => void)[] = [];
    const frames = sharedFrames((run) => scheduled.push(run));
    const ran: string[] = [];
    frames.request(() => ran.push('a'));
    const b = frames.request(() => ran.push('b'));
    frames.request(() => {
      throw new Error('one rack fails');
    });
    frames.request((time) => ran.push(`c@${time}`));
    frames.cancel(b);
    expect(scheduled).toHaveLength(1);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    scheduled[0](16);
    error.mockRestore();
    expect(ran).toEqual(['a', 'c@16']);
    frames.request(() => ran.push('next'));
    expect(scheduled).toHaveLength(2);
  });
});

describe('MeterCanvas', () => {
  it('asks for frames while its meters move, none at rest, again for new levels, none once removed', () => {
    const frames = new ManualFrames();
    const address = '10.0.0.7';
    const levels = (meter_peak: number) => device(address, 'mk8-a', { channels: [channel(0, { meter_peak })] });
    const { wrap, show } = testStore([levels(-12)], frames);
    const container = document.createElement('div');
    container.className = 'channel-rack';
    container.innerHTML = '<div class="vu-track" style="width: 14px; height: 192px"></div>';
    document.body.appendChild(container);
    const settings = { range: 48, yellowDb: -18, redDb: -6 };
    act(() => render(wrap(<MeterCanvas address={address} stalled={false} settings={settings} scale={1} />), container));
    expect(frames.queued.size).toBe(1);
    let count = 0;
    while (frames.queued.size > 0 && count < 1000) {
      frames.frame();
      count += 1;
    }
    expect(frames.queued.size).toBe(0);
    show(levels(-12));
    expect(frames.queued.size).toBe(0);
    show(levels(0));
    expect(frames.queued.size).toBe(1);
    act(() => render(null, container));
    expect(frames.queued.size).toBe(0);
    container.remove();
  });
});
