// The site's service worker: it keeps every file of this build in a cache
// named for the build, so a reload with no network still starts the editor.
// Pages come from the network when it answers, so a new build is picked up
// at the next load; the cache only stands in when the network fails. The
// build writes this file's build name (a hash of the site's files), so a new
// build's worker replaces this one and removes this cache.
'use strict';

const buildcache = 'spritedit-@SITEHASH@';
const sitefiles = [@SITEFILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(buildcache)
                      .then((cache) => cache.addAll(sitefiles.map((name) => `./${name}`)))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((name) => name !== buildcache)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The network's answer, or this build's copy when there is none.
async function networkfirst(request) {
  try {
    return await fetch(request);
  } catch (error) {
    const copy = await caches.match(request, {cacheName: buildcache, ignoreSearch: true});
    if (copy)
      return copy;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method === 'GET' && url.origin === self.location.origin)
    event.respondWith(networkfirst(event.request));
});
