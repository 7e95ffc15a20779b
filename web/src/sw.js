// Keeps the game playable offline once loaded. One cache per build, named from the hash of
// every file of that build: a new build fills its own cache and drops the old one, and
// answers come only from the cache of the build this worker belongs to. A new worker waits
// until no page of the old build is open, so one play never mixes two builds.
//
// Files under assets/ are named by their content: the copy the page already fetched (in the
// browser's HTTP cache) is that file, so the worker takes it from there and the first visit
// downloads nothing twice. Every other file (the page, the manifest, the icons) is asked of
// the server anew, which answers "not modified" when the copy held is current: a stale copy
// of an earlier build never reaches this build's cache. A file under assets/ that only some
// browsers ask for is kept once it has been fetched.
const CACHE = '__CACHE_NAME__';
const FILES = __FILES__;

const request = (name) => new Request(name, { cache: name.startsWith('assets/') ? 'default' : 'no-cache' });

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(CACHE).then((cache) => cache.addAll(FILES.map(request))),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n)))),
  );
});

self.addEventListener('fetch', (event) => {
  const asked = event.request;
  const url = new URL(asked.url);
  if (asked.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(asked, { ignoreSearch: true }).then((hit) => hit ?? fetch(asked).then((answer) => {
        // A file of this build that only some browsers fetch is kept once one has.
        if (answer.ok && url.pathname.includes('/assets/')) cache.put(asked, answer.clone());
        return answer;
      })),
    ),
  );
});
