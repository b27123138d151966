'use strict';
// Keeps the page's own few files, so that a page once opened from a web host opens and runs
// again without the network. The network comes first while it answers, so a newer build is
// taken as soon as it is there; the kept copy answers when it does not. The module itself,
// kormix-http.wasm, the page keeps as it fetches it, so that it is not fetched twice.
const CACHE = 'kormix-page';
const FILES = ['./', 'index.html', 'kormix-page.js', 'kormix-page.css', 'kormix-http.js', 'favicon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
