// Writes the package's machine-readable copyright file: the hand-written paragraphs of
// copyright.in, then one paragraph for each bundled npm package (or group of packages that share
// a licence text and holders), with the licence text copied from the package itself.
//   node packaging/write_copyright.mjs <frontend dir> <copyright.in> <output>
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { bundledPackages } from './bundled_packages.mjs';

function licenceText(pkg) {
  const files = readdirSync(pkg.dir)
    .filter((name) => /^(licen[cs]e|copying)([.-].*)?$/i.test(name))
    .sort();
  if (files.length === 0) throw new Error(`${pkg.key}: no licence file`);
  return files.map((name) => readFileSync(join(pkg.dir, name), 'utf8').trim()).join('\n\n');
}

// "Copyright (c) 2015-present Jason Miller" -> "2015-present Jason Miller"; the licence's own
// sentences about "copyright notices" do not count.
function holders(pkg, text) {
  const lines = text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => /^copyright\s+(\(c\)|©|\d{4})/i.test(line))
    .map((line) => line.replace(/^copyright\s+((\(c\)|©)\s*)?/i, ''));
  if (lines.length > 0) return [...new Set(lines)];
  const { author } = JSON.parse(readFileSync(join(pkg.dir, 'package.json'), 'utf8'));
  const name = typeof author === 'string' ? author : author?.name;
  if (!name) throw new Error(`${pkg.key}: neither its licence nor its package.json names a holder`);
  return [name];
}

// A multi-line field: continuation lines start with a space, an empty line is " .".
function field(name, lines) {
  const [first, ...rest] = lines;
  return [`${name}: ${first}`, ...rest.map((line) => (line.trim() === '' ? ' .' : ` ${line.trimEnd()}`))].join('\n');
}

function describe(pkg) {
  return pkg.shippedAs
    ? `${pkg.name} ${pkg.version}: the program serves ${pkg.shippedAs} from it.`
    : `${pkg.name} ${pkg.version}: bundled into the program's front-end.`;
}

function paragraphs(packages) {
  const groups = new Map();
  for (const pkg of packages) {
    const text = licenceText(pkg);
    const copyright = holders(pkg, text);
    const id = JSON.stringify([pkg.license, copyright, text]);
    if (!groups.has(id)) groups.set(id, { license: pkg.license, copyright, text, members: [] });
    groups.get(id).members.push(pkg);
  }
  return [...groups.values()].map((group) =>
    [
      field('Files', group.members.map((pkg) => `frontend/${pkg.key}/*`)),
      field('Copyright', group.copyright),
      field('License', [group.license, ...group.text.split('\n')]),
      field('Comment', group.members.map(describe)),
    ].join('\n'),
  );
}

const [frontendDir, template, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: write_copyright.mjs <frontend dir> <copyright.in> <output>');
  process.exit(2);
}
const packages = await bundledPackages(resolve(frontendDir));
const head = readFileSync(template, 'utf8').trimEnd();
writeFileSync(output, [head, ...paragraphs(packages)].join('\n\n') + '\n');
