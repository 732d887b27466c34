// Draws its content in a layer of its own at the end of the page's body instead of where it
// stands in the tree, so that what covers the page (a dialog) is no part of the header or view
// that opened it, and everything else can be made inert while it is open. A layer `overCovers`
// is never made inert: what it shows and says reaches the user whatever covers the page. The
// layer is a tree of its own: its content takes no context from where it stands. Main thread only.
import { render, type ComponentChildren } from 'preact';
import { useLayoutEffect, useMemo } from 'preact/hooks';

/** The attribute of a layer that stays out of what covers the page. */
export const OVER_COVERS = 'data-over-covers';

export function PageLayer({ children, overCovers = false }: { children: ComponentChildren; overCovers?: boolean }) {
  const layer = useMemo(() => {
    const element = document.createElement('div');
    if (overCovers) element.setAttribute(OVER_COVERS, '');
    return element;
  }, [overCovers]);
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
