// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NotBroadcastingBanner } from '../../src/view/not_broadcasting';
import { click, mount } from '../support/dom';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] }));
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

const shown = (root: HTMLElement) => root.querySelector('.nb-banner') !== null;
const wait = (ms: number) =>
  act(() => {
    vi.advanceTimersByTime(ms);
  });

describe('not-broadcasting notice', () => {
  it('shows 3 s after the device went silent and goes when it streams again', () => {
    const view = mount(<NotBroadcastingBanner address="10.0.0.2" online={true} />);
    view.rerender(<NotBroadcastingBanner address="10.0.0.2" online={false} />);
    wait(2999);
    expect(shown(view.container)).toBe(false);
    wait(1);
    expect(shown(view.container)).toBe(true);
    expect(view.container.textContent).toContain('WIFI\u00a00 — TZ4+ accessory mode');
    view.rerender(<NotBroadcastingBanner address="10.0.0.2" online={true} />);
    expect(shown(view.container)).toBe(false);
  });

  it('does not show for a silence of 2 s', () => {
    const view = mount(<NotBroadcastingBanner address="10.0.0.2" online={false} />);
    wait(2000);
    view.rerender(<NotBroadcastingBanner address="10.0.0.2" online={true} />);
    wait(5000);
    expect(shown(view.container)).toBe(false);
  });

  it('stays dismissed until the device comes back, and starts over for another device', () => {
    const view = mount(<NotBroadcastingBanner address="10.0.0.2" online={false} />);
    wait(3000);
    click(view.container.querySelector('[aria-label="Dismiss"]')!);
    wait(10_000);
    expect(shown(view.container)).toBe(false);
    view.rerender(<NotBroadcastingBanner address="10.0.0.3" online={false} />);
    wait(2999);
    expect(shown(view.container)).toBe(false);
    wait(1);
    expect(shown(view.container)).toBe(true);
    view.rerender(<NotBroadcastingBanner address="10.0.0.3" online={true} />);
    view.rerender(<NotBroadcastingBanner address="10.0.0.3" online={false} />);
    wait(3000);
    expect(shown(view.container)).toBe(true);
  });
});
