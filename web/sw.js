// The site's service worker: it keeps every file of this build in a cache
// named for the build, so a reload with no network still starts the editor.
// The page itself comes from the network when it answers, so a new build is
// picked up at the next load; the files it names with this build's name
// (name?build=...) come from the cache, which holds exactly those. The build
// writes the build's name and files into this file, so a new build's worker
// replaces this one and removes this cache.
'use strict';

const build = '@SITEHASH@';
const buildcache = `spritedit-${build}`;
const buildfiles = [@BUILDFILES@];
const sitefiles = [@SITEFILES@];

// A URL naming this build names one content, so the copy the page has just
// loaded into the HTTP cache serves, however stale, and a first visit does
// not load the build twice.
self.addEventListener('install', (event) => {
  const requests = [
    ...sitefiles.map((name) => new Request(`./${name}`)),
    ...buildfiles.map((name) => new Request(`./${name}?build=${build}`, {cache: 'force-cache'})),
  ];
  event.waitUntil(caches.open(buildcache)
                      .then((cache) => cache.addAll(requests))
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

// This build's copy, or the network's answer when there is none.
async function cachefirst(request) {
  return (await caches.match(request, {cacheName: buildcache})) ?? fetch(request);
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin)
    return;
  event.respondWith(url.searchParams.get('build') === build ? cachefirst(event.request)
                                                            : networkfirst(event.request));
});
