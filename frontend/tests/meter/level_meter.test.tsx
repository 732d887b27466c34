// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import {
  coverTransform,
  holdTransform,
  LevelMeter,
  meterTicks,
  SharedFrames,
  tickLines,
  zoneGradient,
  type FrameClock,
} from '../../src/meter/level_meter';
import type { MeterSettings } from '../../src/meter/meter_settings';

class ManualFrames implements FrameClock {
  private queued = new Map<number, (time: number) => void>();
  private next = 1;

  request(run: (time: number) => void): number {
    this.queued.set(this.next, run);
    return this.next++;
  }

  cancel(handle: number): void {
    this.queued.delete(handle);
  }

  get pending(): number {
    return this.queued.size;
  }

  /** Runs one display frame at `time`. */
  frame(time: number): void {
    const runs = [...this.queued.values()];
    this.queued.clear();
    for (const run of runs) run(time);
  }
}

const SETTINGS: MeterSettings = { range: 48, yellowDb: -18, redDb: -6 };

function mount(props: Partial<Parameters<typeof LevelMeter>[0]> = {}) {
  const container = document.createElement('div');
  const frames = new ManualFrames();
  const onClear = vi.fn();
  const draw = (extra: Partial<Parameters<typeof LevelMeter>[0]> = {}) =>
    act(() =>
      render(
        <LevelMeter readLevel={() => -12} stalled={false} clipping={false} onClear={onClear} settings={SETTINGS} frames={frames} {...props} {...extra} />,
        container,
      ),
    );
  draw();
  const q = (selector: string) => container.querySelector(selector) as HTMLElement;
  return { container, frames, onClear, draw, q };
}

describe('LevelMeter', () => {
  it.each([
    [24, 5],
    [36, 7],
    [48, 9],
    [72, 13],
  ])('draws one tick and label every 6 dB down to -%i (%i)', (range, count) => {
    expect(meterTicks(range)).toHaveLength(count);
    const { container } = mount({ settings: { range, yellowDb: -18, redDb: -6 } });
    // One line per 6 dB: the pattern repeats (count - 1) times over the track.
    const period = parseFloat(/transparent 1px ([\d.]+)%/.exec(tickLines(range))![1]);
    expect(100 / period).toBeCloseTo(count - 1, 3);
    expect((container.querySelector('.vu-tick') as HTMLElement).style.backgroundImage).toContain('repeating-linear-gradient');
    const labels = [...container.querySelectorAll('.vu-label')] as HTMLElement[];
    expect(labels.map((l) => l.textContent)).toEqual(meterTicks(range).map(String));
    // Centred on their ticks, but for the top label (below its tick) and the bottom one (above it).
    expect(labels[0].style.bottom).toBe('calc(100% - 8px)');
    expect(labels[labels.length - 1].style.bottom).toBe('0%');
    expect(labels[1].style.bottom).toBe(`calc(${((range - 6) / range) * 100}% - 4px)`);
  });

  it('moves the bar on display frames and writes only the element styles', () => {
    const { frames, q } = mount({ readLevel: () => 0 });
    frames.frame(1000);
    frames.frame(1100);
    // 100 ms towards a full-scale level: 1 - e^-1 of the way.
    const bar = 100 * (1 - Math.exp(-1));
    expect(q('.vu-cover').style.transform).toBe(coverTransform(bar));
    expect(q('.vu-peak').style.transform).toBe(holdTransform(bar));
    expect(q('.vu-peak').style.visibility).toBe('visible');
  });

  it('keeps its bar when the level changes and stops its frames when removed', () => {
    let level = 0;
    const { frames, q, container } = mount({ readLevel: () => level });
    frames.frame(0);
    frames.frame(300);
    const before = -parseFloat(q('.vu-peak').style.transform.slice('translateY('.length));
    level = Number.NEGATIVE_INFINITY;
    frames.frame(316);
    expect(-parseFloat(q('.vu-peak').style.transform.slice('translateY('.length))).toBe(before);
    expect(100 - 100 * parseFloat(q('.vu-cover').style.transform.slice('scaleY('.length))).toBeLessThan(before);
    expect(frames.pending).toBe(1);
    act(() => render(null, container));
    expect(frames.pending).toBe(0);
  });

  it('fills the zones green, amber and red with hard stops at the thresholds', () => {
    expect(zoneGradient(SETTINGS)).toBe(
      'linear-gradient(to top, rgb(var(--vl-green)) 0%, rgb(var(--vl-green)) 62.5%, ' +
        'rgb(var(--vl-amber)) 62.5%, rgb(var(--vl-amber)) 87.5%, rgb(var(--vl-red)) 87.5%, rgb(var(--vl-red)) 100%)',
    );
  });

  it('marks itself stalled', () => {
    const { q, draw } = mount();
    expect(q('.vu-meter').classList.contains('is-stalled')).toBe(false);
    draw({ stalled: true });
    expect(q('.vu-meter').classList.contains('is-stalled')).toBe(true);
  });

  it('labels the clip pad by its state and clears on every click', () => {
    const { q, draw, onClear } = mount();
    expect(q('.clip-pad').getAttribute('aria-label')).toBe('Overload indicator (idle)');
    expect(q('.clip-pad').title).toBe('Overload indicator');
    q('.clip-pad').click();
    draw({ clipping: true });
    expect(q('.clip-pad').classList.contains('is-clipping')).toBe(true);
    expect(q('.clip-pad').getAttribute('aria-label')).toBe('Clear overload indicator');
    expect(q('.clip-pad').title).toBe('Click to clear overload');
    q('.clip-pad').click();
    expect(onClear).toHaveBeenCalledTimes(2);
  });
});

describe('SharedFrames', () => {
  it('runs every meter of a frame from one scheduled callback, without the cancelled ones', () => {
    const scheduled: ((time: number) => void)[] = [];
    const frames = new SharedFrames((run) => scheduled.push(run));
    const ran: string[] = [];
    frames.request(() => ran.push('a'));
    const b = frames.request(() => ran.push('b'));
    frames.request(() => {
      throw new Error('one meter fails');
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
