// Draws the installation guide's illustrations: each mock-up page under help_pictures/ is shown in
// headless Chromium at the picture's size and saved as PNG under public/update-procedure/assets/.
// The PNGs are committed, so building the front-end needs no browser; run this after changing a
// mock-up:   node scripts/draw_help_pictures.mjs   (VLZ_CHROMIUM names another Chromium).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const mockups = join(here, 'help_pictures');
const output = resolve(here, '..', 'public', 'update-procedure', 'assets');
const chromium = process.env.VLZ_CHROMIUM || '/usr/bin/chromium';

const SCREEN = { width: 1200, height: 720 };
const SERVICE = { width: 960, height: 600 };

const PICTURES = [
  { file: 'screen-dante-zaderivezu.png', page: 'screen-dante-zaderivezu.html', ...SCREEN },
  { file: 'screen-library-download.png', page: 'screen-library-download.html', ...SCREEN },
  { file: 'screen-updates-available.png', page: 'screen-updates-available.html', ...SCREEN },
  { file: 'screen-update-now.png', page: 'screen-update-now.html', ...SCREEN },
  { file: 'screen-reboot-required.png', page: 'screen-reboot-required.html', ...SCREEN },
  { file: 'screen-verify-status.png', page: 'screen-verify-status.html', ...SCREEN },
  { file: 'screen-firmware-1.png', page: 'service_page.html', ...SERVICE },
  { file: 'screen-firmware-2.png', page: 'service_page.html#progress', ...SERVICE },
  { file: 'icon-wifi.png', page: 'icon-wifi.html', width: 160, height: 160 },
];

mkdirSync(output, { recursive: true });
const profile = mkdtempSync(join(tmpdir(), 'vlz-pictures-'));
try {
  for (const picture of PICTURES) {
    const [name, hash = ''] = picture.page.split('#');
    const url = pathToFileURL(join(mockups, name)).href + (hash ? `#${hash}` : '');
    execFileSync(
      chromium,
      [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--hide-scrollbars',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
        `--window-size=${picture.width},${picture.height}`,
        `--screenshot=${join(output, picture.file)}`,
        url,
      ],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
    console.log(`drew ${picture.file} (${picture.width}×${picture.height})`);
  }
} finally {
  rmSync(profile, { recursive: true, force: true });
}
