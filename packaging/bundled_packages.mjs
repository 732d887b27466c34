// Finds the npm packages whose code or files end up inside the program: every package that a
// module of the built front-end comes from (read from the source maps of a build made for this
// purpose, the service worker's toolkit included), and the packages of the brand fonts.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

// "…/node_modules/@scope/name/lib/x.js" -> "…/node_modules/@scope/name"
function packageDirOf(file) {
  const marker = `${sep}node_modules${sep}`;
  const at = file.lastIndexOf(marker);
  if (at < 0) return null;
  const parts = file.slice(at + marker.length).split(sep);
  const depth = parts[0].startsWith('@') ? 2 : 1;
  return file.slice(0, at + marker.length) + parts.slice(0, depth).join(sep);
}

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

async function sourceMapPackageDirs(frontendDir, vite) {
  const outDir = mkdtempSync(join(tmpdir(), 'vlz-frontend-maps-'));
  try {
    await vite.build({
      root: frontendDir,
      configFile: join(frontendDir, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir, emptyOutDir: true, sourcemap: true },
    });
    const dirs = new Set();
    for (const mapFile of filesUnder(outDir).filter((f) => f.endsWith('.map'))) {
      const map = JSON.parse(readFileSync(mapFile, 'utf8'));
      const base = resolve(dirname(mapFile), map.sourceRoot ?? '');
      for (const source of map.sources) {
        // Vite's maps name sources relative to the map; the service worker's toolkit, bundled
        // apart, names them relative to the working directory.
        const file = [resolve(base, source), resolve(source)].find((f) => existsSync(f));
        const dir = file && packageDirOf(file);
        if (dir) dirs.add(dir);
        else if (source.includes('node_modules')) throw new Error(`${mapFile}: cannot find ${source}`);
      }
    }
    return dirs;
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

async function brandFontPackageDirs(frontendDir, vite, requireFromFrontend) {
  const { module } = await vite.runnerImport(join(frontendDir, 'build-plugins/brand_fonts.ts'), {
    root: frontendDir,
    configFile: false,
    logLevel: 'warn',
  });
  return module.BRAND_FONTS.map((font) => ({
    dir: packageDirOf(requireFromFrontend.resolve(font.source)),
    shippedAs: font.fileName,
  }));
}

/**
 * The bundled packages, sorted by name: { name, version, license, dir, shippedAs? }. Versions and
 * licences come from the lock file; a package whose installed version differs from the lock stops
 * the run, since its files would not be the ones the lock promises.
 */
export async function bundledPackages(frontendDir) {
  const requireFromFrontend = createRequire(join(frontendDir, 'package.json'));
  const vite = await import(pathToFileURL(requireFromFrontend.resolve('vite')).href);
  const lock = JSON.parse(readFileSync(join(frontendDir, 'package-lock.json'), 'utf8'));

  const shipped = new Map();
  for (const dir of await sourceMapPackageDirs(frontendDir, vite)) shipped.set(dir, undefined);
  for (const font of await brandFontPackageDirs(frontendDir, vite, requireFromFrontend)) {
    shipped.set(font.dir, [shipped.get(font.dir), font.shippedAs].filter(Boolean).join(', '));
  }

  const packages = [];
  for (const [dir, shippedAs] of shipped) {
    const key = relative(frontendDir, dir).split(sep).join('/');
    const locked = lock.packages[key];
    const installed = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
    if (!locked) throw new Error(`${key} is bundled but not in package-lock.json`);
    if (locked.version !== installed.version) {
      throw new Error(`${key}: installed ${installed.version}, locked ${locked.version}; run npm ci`);
    }
    if (!locked.license) throw new Error(`${key}: the lock file names no licence`);
    packages.push({ name: installed.name, version: locked.version, license: locked.license, dir, key, shippedAs });
  }
  return packages.sort((a, b) => a.name.localeCompare(b.name));
}
