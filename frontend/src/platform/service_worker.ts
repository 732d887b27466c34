// Service-worker handling at start-up. A browser registers the precaching worker; the desktop
// window has its own copy of the front-end and removes any worker and cache left by an earlier
// version, so it never shows a stale build. Both run in the background. Main thread only.

export async function removeServiceWorkersAndCaches(nav: Navigator = navigator, caches?: CacheStorage): Promise<void> {
  const jobs: Promise<unknown>[] = [];
  if ('serviceWorker' in nav) {
    jobs.push(nav.serviceWorker.getRegistrations().then((all) => Promise.all(all.map((r) => r.unregister()))));
  }
  const storage = caches ?? (typeof globalThis.caches === 'undefined' ? undefined : globalThis.caches);
  if (storage) {
    jobs.push(storage.keys().then((names) => Promise.all(names.map((name) => storage.delete(name)))));
  }
  await Promise.allSettled(jobs);
}

export async function registerServiceWorker(): Promise<void> {
  if (!('serviceWorker' in navigator)) return;
  const { registerSW } = await import('virtual:pwa-register');
  registerSW({ immediate: true });
}

export function setUpServiceWorker(inDesktopShell: boolean): void {
  const job = inDesktopShell ? removeServiceWorkersAndCaches() : registerServiceWorker();
  job.catch(() => undefined);
}
