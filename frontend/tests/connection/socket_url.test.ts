import { describe, expect, it } from 'vitest';
import { socketUrlFor } from '../../src/connection/socket_url';

describe('socketUrlFor', () => {
  it.each([
    { page: { protocol: 'http:', host: '192.168.1.20:8080' }, desktop: false, url: 'ws://192.168.1.20:8080/ws' },
    { page: { protocol: 'https:', host: 'studio.example:8443' }, desktop: false, url: 'wss://studio.example:8443/ws' },
    { page: { protocol: 'https:', host: 'studio.example' }, desktop: false, url: 'wss://studio.example/ws' },
    { page: { protocol: 'http:', host: '[fe80::1]:8080' }, desktop: false, url: 'ws://[fe80::1]:8080/ws' },
    { page: { protocol: 'vlz:', host: 'localhost' }, desktop: true, url: 'ws://localhost:8080/ws' },
    { page: { protocol: 'https:', host: 'elsewhere:9000' }, desktop: true, url: 'ws://localhost:8080/ws' },
  ])('$page.protocol//$page.host (desktop $desktop) → $url', ({ page, desktop, url }) => {
    expect(socketUrlFor(page, desktop)).toBe(url);
  });
});
