// @vitest-environment happy-dom
// A rack's meters each paint on their own track's canvas, and only the rows that changed: the bar
// follows every message at the time it came, so a frame rate below the display's loses no peak;
// at rest they ask for no frames.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { LevelMeter } from '../../src/meter/level_meter';
import type { MeterContext, MeterPalette } from '../../src/meter/meter_painter';
import { RackMeters, type RackShown, type TrackCanvas } from '../../src/meter/rack_meters';
import { useRackMeters } from '../../src/meter/use_rack_meters';
import type { ChannelState } from '../../src/store/records';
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
}

/** A canvas whose 2D context keeps every rectangle it fills. */
function recordingCanvas(): TrackCanvas & { fills: Fill[] } {
  const fills: Fill[] = [];
  const context = {
    fillStyle: '',
    fillRect(x: number, y: number, width: number, height: number) {
      fills.push({ colour: context.fillStyle, x, y, width, height });
    },
  };
  return { width: 0, height: 0, fills, getContext: () => context as unknown as MeterContext };
}

const SHOWN: RackShown = { stalled: false, settings: { range: 48, yellowDb: -18, redDb: -6 }, palette: PALETTE, pixelRatio: 1 };

/** `count` meters on tracks of 14 × 102 CSS pixels (a 1 px border round 12 × 100). */
function meters(count = 1, shown: Partial<RackShown> = {}) {
  const rack = new RackMeters({ ...SHOWN, ...shown });
  const canvases = Array.from({ length: count }, () => recordingCanvas());
  canvases.forEach((canvas, i) => rack.place(i, canvas, 14, 102));
  const levels = (...peaks: (number | null)[]): ChannelState[] => peaks.map((meter_peak, i) => channel(i, { meter_peak, meter_hold: null }));
  return { rack, canvases, levels };
}

/** The spans [from, to] in pixels above the bottom of the inside (bottom at `bottom`) that `colour` filled, from the bottom up. */
function spans(fills: Fill[], colour: string, bottom = 101): number[][] {
  return fills
    .filter((f) => f.colour === colour)
    .map((f) => [bottom - f.y - f.height, bottom - f.y])
    .sort((a, b) => a[0] - b[0]);
}

/** The rows, bottom-up, that fills covered. */
const rowsOf = (fills: Fill[], bottom = 101) => new Set(fills.flatMap((f) => Array.from({ length: f.height }, (_, k) => bottom - f.y - 1 - k)));

describe('a rack\'s meters', () => {
  it('move towards a level 100 ms at a time, taking 1 - 1/e of the way, and paint the bar, its hold marker and the zones below', () => {
    const { rack, canvases, levels } = meters();
    rack.follow(levels(0), 1000);
    rack.frame(1000);
    canvases[0].fills.length = 0;
    rack.frame(1100);
    expect(spans(canvases[0].fills, 'green')).toEqual([[0, 63]]);
    expect(spans(canvases[0].fills, 'hold')).toEqual([[63, 65]]);
  });

  it('fill the zones green, amber and red with hard stops at the thresholds, ticks over them, border round them', () => {
    const { rack, canvases, levels } = meters();
    rack.follow(levels(0), 0);
    rack.frame(3000);
    const { fills } = canvases[0];
    expect(fills[0]).toEqual({ colour: 'border', x: 0, y: 0, width: 14, height: 102 });
    expect([spans(fills, 'green'), spans(fills, 'amber'), spans(fills, 'red')]).toEqual([[[0, 63]], [[63, 88]], [[88, 100]]]);
    expect(spans(fills, 'tick')).toEqual([0, 13, 25, 38, 50, 63, 75, 88].map((at) => [at, at + 1]));
    expect(fills.findIndex((f) => f.colour === 'tick')).toBeGreaterThan(fills.findIndex((f) => f.colour === 'red'));
    expect(spans(fills, 'hold')).toEqual([]);
  });

  it.each([
    [24, 4],
    [36, 6],
    [48, 8],
    [72, 12],
  ])('draw a tick line every 6 dB from the bottom at range %i (%i inside the track)', (range, count) => {
    const { rack, canvases } = meters(1, { settings: { range, yellowDb: -18, redDb: -6 } });
    rack.frame(0);
    const ticks = spans(canvases[0].fills, 'tick');
    expect(ticks.map(([from]) => from)).toEqual(Array.from({ length: count }, (_, k) => Math.round((k * 600) / range)));
  });

  it('draw a stalled meter flat, and a meter of a channel without power too', () => {
    const { rack, canvases, levels } = meters(2);
    rack.follow(levels(-12, -12).map((c, i) => ({ ...c, power: i === 0 })), 0);
    rack.show({ ...SHOWN, stalled: false });
    rack.frame(300);
    expect(canvases[0].fills.filter((f) => f.colour === 'stalled')).toEqual([]);
    const flat = spans(canvases[1].fills, 'stalled');
    expect(flat[0][0]).toBe(0);
    expect(canvases[1].fills.filter((f) => ['green', 'amber', 'red', 'hold'].includes(f.colour))).toEqual([]);
    rack.show({ ...SHOWN, stalled: true });
    canvases[0].fills.length = 0;
    rack.frame(316);
    expect(spans(canvases[0].fills, 'stalled').length).toBeGreaterThan(0);
    expect(canvases[0].fills.filter((f) => ['green', 'amber', 'red'].includes(f.colour))).toEqual([]);
  });

  it('paint again only the rows where the bar\'s top or the hold marker moved, each meter on its own canvas', () => {
    const { rack, canvases, levels } = meters(2);
    rack.follow(levels(-24, -24), 0);
    rack.frame(5000);
    canvases.forEach((c) => (c.fills.length = 0));
    // Meter 0 rises from 50 % towards 75 %; meter 1 stays.
    rack.follow(levels(-12, -24), 5000);
    rack.frame(5016);
    expect(canvases[1].fills).toEqual([]);
    const rows = rowsOf(canvases[0].fills);
    // The bar rose from row 50 to 54; the hold marker went up with it from rows 50-51 to 54-55.
    expect([...rows].sort((a, b) => a - b)).toEqual([50, 51, 52, 53, 54, 55]);
    expect(spans(canvases[0].fills, 'hold')).toEqual([[54, 56]]);
    expect(canvases[0].fills.every((f) => f.x === 1 && f.width === 12)).toBe(true);
  });

  it('paint a meter whole on a new scale, screen density or theme, at the pixels it covers', () => {
    const { rack, canvases, levels } = meters(1);
    rack.follow(levels(-12), 0);
    rack.frame(16);
    rack.show({ ...SHOWN, pixelRatio: 3 });
    canvases[0].fills.length = 0;
    rack.frame(32);
    expect([canvases[0].width, canvases[0].height]).toEqual([42, 306]);
    expect(canvases[0].fills[0]).toEqual({ colour: 'border', x: 0, y: 0, width: 42, height: 306 });
    // One CSS pixel of tick is three canvas pixels.
    expect(spans(canvases[0].fills, 'tick', 303)[0]).toEqual([0, 3]);
    canvases[0].fills.length = 0;
    rack.show({ ...SHOWN, pixelRatio: 3, palette: { ...PALETTE, track: 'dark track' } });
    rack.frame(48);
    expect(canvases[0].fills[0].colour).toBe('border');
    expect(canvases[0].fills.some((f) => f.colour === 'dark track' && f.height === 300)).toBe(true);
  });

  it('lift the bar and the hold marker for a peak that came and went between two frames', () => {
    const { rack, canvases, levels } = meters();
    rack.follow(levels(null), 0);
    rack.frame(1000);
    rack.follow(levels(0), 1010);
    rack.follow(levels(null), 1030);
    canvases[0].fills.length = 0;
    rack.frame(1040);
    // 20 ms towards full scale: 1 - e^-0.2 of the way, 18 pixels; the hold marker kept the top.
    expect(spans(canvases[0].fills, 'hold')).toEqual([[18, 20]]);
  });

  it('rest once every bar is at its level and every hold marker on its bar, and move again for a new level', () => {
    const { rack, levels } = meters(2);
    let time = 0;
    expect(rack.follow(levels(-12, -24), time)).toBe(true);
    while (rack.frame(time)) {
      time += 40;
      expect(time).toBeLessThan(5000);
    }
    // A bar approaching -12 dB (75 %) takes about 0.6 s to come within half a pixel of it, and
    // the hold marker waits 1.5 s before it sinks onto it.
    expect(time).toBeGreaterThan(400);
    expect(rack.follow(levels(-12, -24), time + 20)).toBe(false);
    expect(rack.follow(levels(-12, -30), time + 40)).toBe(true);
    expect(rack.frame(time + 80)).toBe(true);
  });

  it.each([
    ['rises onto', -18],
    ['falls onto', -18],
    ['rises onto', -6],
    ['falls onto', -42],
  ])('rest once a bar %s a level that lies on half a pixel (%d dB)', (way, level) => {
    // -18, -6 and -42 dB of a 48 dB range are 62.5, 87.5 and 12.5 % of the 100 px inside: ties of
    // the rounding, which a bar or a hold marker that only ever comes nearer would never reach.
    const { rack, levels } = meters(1);
    let time = 0;
    if (way === 'falls onto') {
      rack.follow(levels(0), time);
      for (; time < 3000; time += 40) rack.frame(time);
    }
    rack.follow(levels(level), time);
    const start = time;
    while (rack.frame(time)) {
      time += 40;
      expect(time - start).toBeLessThan(20_000);
    }
  });
});

describe('useRackMeters', () => {
  function Rack({ address, settings }: { address: string; settings: RackShown['settings'] }) {
    const track = useRackMeters(address, false, settings, 1);
    return (
      <div>
        {[0, 1].map((i) => (
          <LevelMeter key={i} range={settings.range} stalled={false} clipping={false} onClear={() => undefined} channel={`CH 0${i + 1}`} track={track(i)} />
        ))}
      </div>
    );
  }

  it('asks for meter frames while its meters move, none at rest nor for levels that stay, again for new ones, none once removed', () => {
    const frames = new ManualFrames();
    const address = '10.0.0.7';
    const levels = (meter_peak: number) => device(address, 'mk8-a', { channels: [channel(0, { meter_peak }), channel(1, { meter_peak })] });
    const { wrap, store } = testStore([levels(-12)], frames);
    const container = document.createElement('div');
    const settings = { range: 48, yellowDb: -18, redDb: -6 };
    act(() => render(wrap(<Rack address={address} settings={settings} />), container));
    expect(frames.queued.size).toBe(1);
    let count = 0;
    while (frames.queued.size > 0 && count < 1000) {
      frames.frame();
      count += 1;
    }
    expect(frames.queued.size).toBe(0);
    act(() => store.apply({ type: 'DeviceOnline', payload: levels(-12) }));
    expect(frames.queued.size).toBe(0);
    act(() => store.apply({ type: 'DeviceOnline', payload: levels(0) }));
    expect(frames.queued.size).toBe(1);
    act(() => render(null, container));
    expect(frames.queued.size).toBe(0);
  });
});
