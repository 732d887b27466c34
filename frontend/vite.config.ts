import preact from '@preact/preset-vite';
import { VitePWA } from 'vite-plugin-pwa';
import { defineConfig } from 'vitest/config';
import { brandFonts } from './build-plugins/brand_fonts';

export default defineConfig({
  plugins: [
    preact(),
    brandFonts(),
    VitePWA({
      // The page registers the worker itself from its bundle (virtual:pwa-register), and only in a
      // browser: the desktop window removes workers instead. No inline registration script.
      injectRegister: false,
      registerType: 'autoUpdate',
      // The manifest is a file of our own (public/manifest.webmanifest), linked from index.html.
      manifest: false,
      includeAssets: ['favicon-32.png', 'icon-192.png', 'icon-512.png', 'manifest.webmanifest'],
      workbox: {
        skipWaiting: true,
        clientsClaim: true,
        cleanupOutdatedCaches: true,
        globPatterns: ['**/*.{js,css,html}'],
        navigateFallback: 'index.html',
        runtimeCaching: [
          {
            urlPattern: /^https?:\/\/.*\/(api|ws)/,
            handler: 'NetworkOnly',
            method: 'GET',
          },
        ],
      },
    }),
  ],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    // The one dynamic import is the service worker's registration, made once the page is up; a
    // browser without <link rel=modulepreload> loses nothing worth the polyfill's place in the
    // application script.
    modulePreload: { polyfill: false },
    // Every file has a fixed address; small assets stay files instead of data: URLs.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'node',
    include: ['tests/**/*.test.{ts,tsx}'],
  },
});
