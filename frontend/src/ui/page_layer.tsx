// Draws its content in a layer of its own at the end of the page's body instead of where it
// stands in the tree, so that what covers the page (a dialog) is no part of the header or view
// that opened it, and everything else can be made inert while it is open. The layer is a tree of
// its own: its content takes no context from where it stands. Main thread only.
import { render, type ComponentChildren } from 'preact';
import { useLayoutEffect, useMemo } from 'preact/hooks';

export function PageLayer({ children }: { children: ComponentChildren }) {
  const layer = useMemo(() => document.createElement('div'), []);
  useLayoutEffect(() => {
    document.body.appendChild(layer);
    return () => {
      render(null, layer);
      layer.remove();
    };
  }, [layer]);
  useLayoutEffect(() => render(<>{children}</>, layer));
  return null;
}
