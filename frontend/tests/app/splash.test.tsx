// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSplashRemoval } from '../../src/app/splash';

function Root({ connected }: { connected: boolean }) {
  useSplashRemoval(connected);
  return null;
}

let container: HTMLElement;
const draw = (connected: boolean) => act(() => render(<Root connected={connected} />, container));
const splash = () => document.getElementById('splash');

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="splash"></div><div id="root"></div>';
  container = document.getElementById('root')!;
});

afterEach(() => {
  act(() => render(null, container));
  vi.useRealTimers();
});

describe('useSplashRemoval', () => {
  it('fades the splash 600 ms after connecting and removes it 350 ms later', () => {
    draw(false);
    vi.advanceTimersByTime(1000);
    draw(true);
    vi.advanceTimersByTime(599);
    expect(splash()?.classList.contains('hidden')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(splash()?.classList.contains('hidden')).toBe(true);
    vi.advanceTimersByTime(349);
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(splash()).toBeNull();
  });

  it('gives up waiting after 5 s without a connection, and stays gone', () => {
    draw(false);
    vi.advanceTimersByTime(4999);
    expect(splash()?.classList.contains('hidden')).toBe(false);
    vi.advanceTimersByTime(351);
    expect(splash()).toBeNull();
    draw(true);
    draw(false);
    vi.advanceTimersByTime(10_000);
    expect(splash()).toBeNull();
  });

  it('restarts the wait when the connection changes before the splash goes', () => {
    draw(true);
    vi.advanceTimersByTime(500);
    draw(false);
    vi.advanceTimersByTime(4999);
    expect(splash()?.classList.contains('hidden')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(splash()?.classList.contains('hidden')).toBe(true);
  });
});
