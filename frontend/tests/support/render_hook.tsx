// Renders a hook inside a throwaway component so a test can read its latest result.
import { render } from 'preact';
import { act } from 'preact/test-utils';

export function renderHook<T>(hook: () => T): { current: () => T; unmount: () => void } {
  let latest: T;
  const container = document.createElement('div');
  function Probe() {
    latest = hook();
    return null;
  }
  act(() => render(<Probe />, container));
  return { current: () => latest, unmount: () => act(() => render(null, container)) };
}
