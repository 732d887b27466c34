// Names from devices, interfaces, other clients and local storage reach the page as text. Preact
// renders text safely unless code reaches for a markup sink; none may appear in the app's sources.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const SINKS = /dangerouslySetInnerHTML|\.innerHTML\b|\.outerHTML\b|insertAdjacentHTML|document\.write\b|createContextualFragment/;

function sources(dir: string, pattern = /\.(ts|tsx)$/): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path, pattern) : pattern.test(name) ? [path] : [];
  });
}

/** The text of every inline script of a page. */
function inlineScripts(html: string): string[] {
  return [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
}

describe('text-only rendering', () => {
  it('no source file of the app uses a markup sink', () => {
    const offenders = sources(join(__dirname, '..', 'src')).filter((file) => SINKS.test(readFileSync(file, 'utf8')));
    expect(offenders).toEqual([]);
  });

  it('no inline script of the shell or the help pages uses a markup sink', () => {
    const pages = [join(__dirname, '..', 'index.html'), ...sources(join(__dirname, '..', 'public'), /\.html$/)];
    expect(pages.length).toBe(4);
    const scripts = pages.flatMap((page) => inlineScripts(readFileSync(page, 'utf8')));
    expect(scripts.length).toBe(5);
    expect(scripts.filter((text) => SINKS.test(text))).toEqual([]);
  });
});
