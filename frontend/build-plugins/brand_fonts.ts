// Ships the two brand faces under fixed addresses (/fonts/...), outside the hashed assets, so the
// page shell can preload them and the help pages can share them, and writes their preload links
// and @font-face rules into the page shell. The faces are freely licensed (SIL OFL 1.1) and come
// from their npm packages; each travels with its copyright notice and licence beside it.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';

const require = createRequire(import.meta.url);

export interface BrandFont {
  family: string;
  weight: number;
  /** Address below the site root. */
  fileName: string;
  /** Module path of the source file inside its npm package. */
  source: string;
  /** Address of the face's licence text, and its module path. */
  licenceFileName: string;
  licence: string;
}

export const BRAND_FONTS: readonly BrandFont[] = [
  {
    family: 'Roboto Condensed',
    weight: 700,
    fileName: 'fonts/RobotoCondensed-Bold.woff2',
    source: '@fontsource/roboto-condensed/files/roboto-condensed-latin-700-normal.woff2',
    licenceFileName: 'fonts/OFL-RobotoCondensed.txt',
    licence: '@fontsource/roboto-condensed/LICENSE',
  },
  {
    family: 'Fredoka',
    weight: 700,
    fileName: 'fonts/Fredoka-Bold.woff2',
    source: '@fontsource/fredoka/files/fredoka-latin-700-normal.woff2',
    licenceFileName: 'fonts/OFL-Fredoka.txt',
    licence: '@fontsource/fredoka/LICENSE',
  },
];

export function preloadLinks(fonts: readonly BrandFont[]): string {
  return fonts
    .map((f) => `<link rel="preload" href="/${f.fileName}" as="font" type="font/woff2" crossorigin="anonymous" />`)
    .join('\n    ');
}

/** Blocking display: text waits for the face instead of painting in a fallback first. */
export function fontFaceRules(fonts: readonly BrandFont[]): string {
  return fonts
    .map(
      (f) =>
        `@font-face { font-family: '${f.family}'; font-style: normal; font-weight: ${f.weight}; ` +
        `font-display: block; src: url('/${f.fileName}') format('woff2'); }`,
    )
    .join('\n      ');
}

export function brandFonts(fonts: readonly BrandFont[] = BRAND_FONTS): Plugin {
  const read = (modulePath: string) => readFileSync(require.resolve(modulePath));
  return {
    name: 'vlz:brand-fonts',
    // After Vite's own HTML processing, which would try to resolve the font addresses as modules.
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        if (!html.includes('<title>') || !html.includes('<style>')) {
          throw new Error('brand fonts: the page shell needs a <title> and an inline <style>');
        }
        return html
          .replace('<title>', `${preloadLinks(fonts)}\n    <title>`)
          .replace('<style>', `<style>\n      ${fontFaceRules(fonts)}`);
      },
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const font = fonts.find((f) => req.url === `/${f.fileName}`);
        if (!font) return next();
        res.setHeader('Content-Type', 'font/woff2');
        res.end(read(font.source));
      });
    },
    generateBundle() {
      for (const font of fonts) {
        this.emitFile({ type: 'asset', fileName: font.fileName, source: read(font.source) });
        this.emitFile({ type: 'asset', fileName: font.licenceFileName, source: read(font.licence) });
      }
    },
  };
}
