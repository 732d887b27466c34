// Draws the application icons from the logo's own geometry: a square in the accent colour
// (#da291c) with rounded corners, holding a white cross drawn on a 32 × 32 grid (a bar 6 wide and
// 20 high at x 13, y 6, and one 20 wide and 6 high at x 6, y 13), at the proportions of the page
// shell's splash logo (an 88 px square, 6 px corners, the cross drawn 50 px wide).
// Run with `npm run icons`; the PNGs are committed so that the build needs nothing of this.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png_encoder.mjs';

const ACCENT = [0xda, 0x29, 0x1c];
const WHITE = [0xff, 0xff, 0xff];
const SAMPLES = 8; // per pixel side: 64 samples give smooth edges

const SPLASH_SIZE = 88;
const SPLASH_RADIUS = 6;
const SPLASH_CROSS = 50;
const GRID = 32;
const BARS = [
  { x: 13, y: 6, w: 6, h: 20 },
  { x: 6, y: 13, w: 20, h: 6 },
];

function insideRoundedSquare(px, py, size, radius) {
  const cx = Math.min(Math.max(px, radius), size - radius);
  const cy = Math.min(Math.max(py, radius), size - radius);
  return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2;
}

function insideCross(px, py, size) {
  const scale = ((SPLASH_CROSS / SPLASH_SIZE) * size) / GRID;
  const offset = (size - GRID * scale) / 2;
  const gx = (px - offset) / scale;
  const gy = (py - offset) / scale;
  return BARS.some((b) => gx >= b.x && gx < b.x + b.w && gy >= b.y && gy < b.y + b.h);
}

export function drawIcon(size) {
  const radius = (SPLASH_RADIUS / SPLASH_SIZE) * size;
  const rgba = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let square = 0;
      let cross = 0;
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          const px = x + (sx + 0.5) / SAMPLES;
          const py = y + (sy + 0.5) / SAMPLES;
          if (!insideRoundedSquare(px, py, size, radius)) continue;
          square++;
          if (insideCross(px, py, size)) cross++;
        }
      }
      const i = (y * size + x) * 4;
      if (square === 0) continue;
      // Colour of the covered part; coverage goes into alpha (straight, not premultiplied).
      const white = cross / square;
      for (let c = 0; c < 3; c++) rgba[i + c] = Math.round(ACCENT[c] * (1 - white) + WHITE[c] * white);
      rgba[i + 3] = Math.round((255 * square) / (SAMPLES * SAMPLES));
    }
  }
  return encodePng(size, size, rgba);
}

const frontendDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const publicDir = join(frontendDir, 'public');
// The desktop package's icon theme also wants the standard sizes that the web app has no use for.
const packageIconDir = join(frontendDir, '..', 'packaging', 'icons');
for (const [dir, name, size] of [
  [publicDir, 'favicon-32.png', 32],
  [publicDir, 'icon-192.png', 192],
  [publicDir, 'icon-512.png', 512],
  [packageIconDir, 'icon-48.png', 48],
  [packageIconDir, 'icon-64.png', 64],
  [packageIconDir, 'icon-128.png', 128],
  [packageIconDir, 'icon-256.png', 256],
]) {
  const png = drawIcon(size);
  writeFileSync(join(dir, name), png);
  console.log(`${name}: ${size}×${size}, ${png.length} bytes`);
}
