// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { LevelMeter, zoneGradient } from '../../src/meter/level_meter';
import { meterTicks, type MeterSettings } from '../../src/meter/meter_settings';

const SETTINGS: MeterSettings = { range: 48, yellowDb: -18, redDb: -6 };

function mount(props: Partial<Parameters<typeof LevelMeter>[0]> = {}) {
  const container = document.createElement('div');
  const onClear = vi.fn();
  const tracks: (HTMLCanvasElement | null)[] = [];
  const track = (canvas: HTMLCanvasElement | null) => void tracks.push(canvas);
  const draw = (extra: Partial<Parameters<typeof LevelMeter>[0]> = {}) =>
    act(() =>
      render(<LevelMeter range={48} stalled={false} clipping={false} onClear={onClear} channel="CH 03" track={track} {...props} {...extra} />, container),
    );
  draw();
  const q = (selector: string) => container.querySelector(selector) as HTMLElement;
  return { container, onClear, draw, q, tracks };
}

describe('LevelMeter', () => {
  it.each([
    [24, 5],
    [36, 7],
    [48, 9],
    [72, 13],
  ])('labels every 6 dB down to -%i (%i)', (range, count) => {
    expect(meterTicks(range)).toHaveLength(count);
    const { container } = mount({ range });
    const labels = [...container.querySelectorAll('.vu-label')] as HTMLElement[];
    expect(labels.map((l) => l.textContent)).toEqual(meterTicks(range).map(String));
    // Centred on their ticks, but for the top label (below its tick) and the bottom one (above it).
    expect(labels[0].style.bottom).toBe('calc(100% - 8px)');
    expect(labels[labels.length - 1].style.bottom).toBe('0%');
    expect(labels[1].style.bottom).toBe(`calc(${((range - 6) / range) * 100}% - 4px)`);
  });

  it('hands its track, a canvas under the clip pad, to whoever draws the bar, and takes it back when it goes', () => {
    const { container, tracks, draw } = mount();
    const canvas = container.querySelector('.vu-bar > canvas.vu-track');
    expect(canvas).not.toBeNull();
    expect(tracks).toEqual([canvas]);
    draw({ clipping: true });
    expect(tracks).toEqual([canvas]);
    act(() => render(null, container));
    expect(tracks).toEqual([canvas, null]);
  });

  it('marks itself stalled', () => {
    const { q, draw } = mount();
    expect(q('.vu-meter').classList.contains('is-stalled')).toBe(false);
    draw({ stalled: true });
    expect(q('.vu-meter').classList.contains('is-stalled')).toBe(true);
  });

  it('fills the zones green, amber and red with hard stops at the thresholds', () => {
    expect(zoneGradient(SETTINGS)).toBe(
      'linear-gradient(to right, rgb(var(--vl-green)) 0%, rgb(var(--vl-green)) 62.5%, ' +
        'rgb(var(--vl-amber)) 62.5%, rgb(var(--vl-amber)) 87.5%, rgb(var(--vl-red)) 87.5%, rgb(var(--vl-red)) 100%)',
    );
  });

  it('labels the clip pad by its state and channel and clears on every click', () => {
    const { q, draw, onClear } = mount();
    expect(q('.clip-pad').getAttribute('aria-label')).toBe('Overload indicator (idle), CH 03');
    expect(q('.clip-pad').title).toBe('Overload indicator');
    q('.clip-pad').click();
    draw({ clipping: true });
    expect(q('.clip-pad').classList.contains('is-clipping')).toBe(true);
    expect(q('.clip-pad').getAttribute('aria-label')).toBe('Clear overload indicator, CH 03');
    expect(q('.clip-pad').title).toBe('Click to clear overload');
    q('.clip-pad').click();
    expect(onClear).toHaveBeenCalledTimes(2);
  });
});
