// The front-end's JavaScript stays small: the application script at most half of 257,570 bytes,
// and all of the build's JavaScript together at most 80 kB once gzipped.
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';
import { distDir } from '../support/harness.mjs';

const APP_SCRIPT_LIMIT = 257_570 / 2;
const GZIP_LIMIT = 80 * 1024;

async function scripts(dir) {
  const entries = await readdir(dir, { withFileTypes: true });
  const nested = await Promise.all(
    entries.map((e) => (e.isDirectory() ? scripts(join(dir, e.name)) : e.name.endsWith('.js') ? [join(dir, e.name)] : [])),
  );
  return nested.flat();
}

test('the JavaScript of the build fits its budget', async () => {
  const files = await scripts(distDir);
  const sizes = await Promise.all(
    files.map(async (file) => {
      const bytes = await readFile(file);
      return { file: relative(distDir, file), raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
    }),
  );
  const app = sizes.filter((s) => /^assets\/index-[^/]+\.js$/.test(s.file));
  assert.equal(app.length, 1, `one application script: ${sizes.map((s) => s.file)}`);
  const total = sizes.reduce((sum, s) => ({ raw: sum.raw + s.raw, gzip: sum.gzip + s.gzip }), { raw: 0, gzip: 0 });
  console.log(sizes.map((s) => `${s.file}: ${s.raw} bytes, ${s.gzip} gzip`).join('\n'));
  console.log(`all JavaScript: ${total.raw} bytes, ${total.gzip} gzip`);
  assert.ok(app[0].raw <= APP_SCRIPT_LIMIT, `application script ${app[0].raw} bytes > ${APP_SCRIPT_LIMIT}`);
  assert.ok(total.gzip <= GZIP_LIMIT, `all JavaScript ${total.gzip} bytes gzip > ${GZIP_LIMIT}`);
});
