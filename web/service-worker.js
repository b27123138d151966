'use strict';
// Keeps the page's own files and the module, fetched as the worker is installed, so that a page
// once opened from a web host opens and runs again without the network, even if no driver was
// put in on that first visit. The network comes first while it answers, so a newer build is
// taken as soon as it is there; the kept copy answers when it does not.
const CACHE = 'kormix-page';
const FILES = ['./', 'index.html', 'kormix-page.js', 'kormix-page.css', 'kormix-http.js', 'kormix-http.wasm', 'favicon.svg'];
// Kept too where the site has it; the manuals are kept once they are read, as any file fetched.
const EXTRAS = ['manifest.webmanifest'];
// What a disk image needs, kept once the page asks (when it has started), so that the first load
// waits for none of it and an image put in offline works all the same. Each is checked with the
// host, which sends it again only when it changed; offline the copy kept stays. The page is
// answered on the port it sends once they are kept.
const FOR_IMAGES = ['kormix-page-image.js', 'kormix-image-http.js', 'kormix-image-http.wasm'];
self.addEventListener('message', (event) => {
  if (event.data !== 'keep-for-images') return;
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all(FOR_IMAGES.map((file) =>
    fetch(file, { cache: 'no-cache' }).then((response) => response.ok && cache.put(file, response)).catch(() => {}))))
    .finally(() => event.ports[0] && event.ports[0].postMessage('kept')));
});

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => Promise.all([cache.addAll(FILES),
    ...EXTRAS.map((file) => cache.add(file).catch(() => {}))])).then(() => self.skipWaiting()));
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
