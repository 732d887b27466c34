// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isDesktopShell } from '../../src/platform/desktop_ipc';
import { openExternal } from '../../src/platform/open_external';
import { removeServiceWorkersAndCaches } from '../../src/platform/service_worker';

afterEach(() => {
  delete window.__VLZ_IPC__;
  vi.restoreAllMocks();
});

describe('desktop window detection and external links', () => {
  it('is a browser without the injected object, the desktop window with it', () => {
    expect(isDesktopShell()).toBe(false);
    window.__VLZ_IPC__ = { invoke: async () => null };
    expect(isDesktopShell()).toBe(true);
    (window as unknown as { __VLZ_IPC__: unknown }).__VLZ_IPC__ = { invoke: 'not a function' };
    expect(isDesktopShell()).toBe(false);
  });

  it('opens links in a new window without opener or referrer in a browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://example.org/x');
    expect(open).toHaveBeenCalledWith('https://example.org/x', '_blank', 'noopener,noreferrer');
  });

  it('asks the desktop window to open links, and reports a refusal on the console only', async () => {
    const invoke = vi.fn().mockRejectedValue('refusing to open non-http(s) URL: mailto:x');
    window.__VLZ_IPC__ = { invoke };
    const open = vi.spyOn(window, 'open');
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await openExternal('mailto:x');
    expect(invoke).toHaveBeenCalledWith('cmd_open_external', { url: 'mailto:x' });
    expect(error).toHaveBeenCalledWith('openExternal failed', 'mailto:x', 'refusing to open non-http(s) URL: mailto:x');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('removeServiceWorkersAndCaches', () => {
  it('unregisters every worker and deletes every cache, even when one step fails', async () => {
    const unregistered: string[] = [];
    const registration = (scope: string) => ({ unregister: async () => unregistered.push(scope) });
    const nav = {
      serviceWorker: { getRegistrations: async () => [registration('/'), registration('/help/')] },
    } as unknown as Navigator;
    const deleted: string[] = [];
    const caches = {
      keys: async () => ['workbox-precache-v2-http://127.0.0.1/', 'other'],
      delete: async (name: string) => (deleted.push(name), true),
    } as unknown as CacheStorage;
    await removeServiceWorkersAndCaches(nav, caches);
    expect(unregistered).toEqual(['/', '/help/']);
    expect(deleted).toEqual(['workbox-precache-v2-http://127.0.0.1/', 'other']);

    const failingNav = { serviceWorker: { getRegistrations: async () => Promise.reject(new Error('no')) } } as unknown as Navigator;
    deleted.length = 0;
    await expect(removeServiceWorkersAndCaches(failingNav, caches)).resolves.toBeUndefined();
    expect(deleted).toHaveLength(2);
  });
});
