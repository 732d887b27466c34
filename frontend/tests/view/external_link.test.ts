import { describe, expect, it } from 'vitest';
import { externalLinkTarget } from '../../src/view/external_link';

describe('links that leave the documentation frame', () => {
  it.each([
    ['https://example.com/product', 'https://example.com/product'],
    ['http://example.com', 'http://example.com/'],
    ['HTTPS://Example.COM/Path?q=1', 'https://example.com/Path?q=1'],
    ['Http://EXAMPLE.com', 'http://example.com/'],
    ['  https://example.com/x  ', 'https://example.com/x'],
    ['#mk8-update', null],
    ['troubleshooting.html', null],
    ['/update-procedure/manual_update.html', null],
    ['mailto:support@example.com', null],
    ['javascript:alert(1)', null],
    ['https://', null],
    [null, null],
  ])('%j → %j', (href, expected) => {
    expect(externalLinkTarget(href)).toBe(expected);
  });
});
