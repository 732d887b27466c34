// A QR code drawn as vector graphics: error correction level M, no quiet zone, black modules on
// white, one path of horizontal runs.
import { useMemo } from 'preact/hooks';
import { encode } from 'uqr';

/** The SVG path of the dark modules, one rectangle per horizontal run. */
export function qrPath(modules: readonly (readonly boolean[])[]): string {
  let path = '';
  modules.forEach((row, y) => {
    let x = 0;
    while (x < row.length) {
      if (!row[x]) {
        x += 1;
        continue;
      }
      const start = x;
      while (x < row.length && row[x]) x += 1;
      path += `M${start} ${y}h${x - start}v1h${start - x}z`;
    }
  });
  return path;
}

export function QrCode({ text, size }: { text: string; size: number }) {
  const { modules, path } = useMemo(() => {
    const qr = encode(text, { ecc: 'M', border: 0 });
    return { modules: qr.size, path: qrPath(qr.data) };
  }, [text]);
  return (
    <svg
      class="qr-code"
      viewBox={`0 0 ${modules} ${modules}`}
      width={size}
      height={size}
      shape-rendering="crispEdges"
      role="img"
      aria-label={`QR code of ${text}`}
    >
      <rect width={modules} height={modules} fill="#ffffff" />
      <path d={path} fill="#000000" />
    </svg>
  );
}
