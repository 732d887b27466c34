// Which links of the framed documentation leave for the user's browser: those whose address, as
// written, begins with "http://" or "https://" in any letter case. The address is handed on in
// the URL parser's normal form (scheme and host in lower case), the form the desktop shell's
// link command accepts.
const EXTERNAL = /^https?:\/\//i;

export function externalLinkTarget(href: string | null | undefined): string | null {
  if (typeof href !== 'string') return null;
  const written = href.trim();
  if (!EXTERNAL.test(written)) return null;
  try {
    return new URL(written).href;
  } catch {
    return null;
  }
}

/** The link a click inside a document landed on, if any. */
export function clickedLink(target: EventTarget | null): HTMLAnchorElement | null {
  let node = target as Node | null;
  while (node && node.nodeType !== 1) node = node.parentNode;
  const element = node as Element | null;
  const link = element?.closest?.('a[href]');
  return link ? (link as HTMLAnchorElement) : null;
}
