// Benchmark of the first and second visit (figures, not a test), side by side in one run:
// the game and a bare three.js page of the same three.js version, in headless Chromium with
// the network emulated as a slow phone connection (400 ms round trip, 1.6 Mbps down) and
// the CPU slowed 4 times. A first visit starts with an empty profile; the second is the
// next visit of the same profile (the game from its service worker, the bare page from the
// HTTP cache). Times run from navigation to the page's own mark of an interactive first
// screen (for the game also to its 3D view's first frame, which follows the menu). The byte
// floor is the first visit's bytes (the view's too) at the emulated bandwidth plus two round
// trips. Rounds take the two pages in turns; medians are reported.
import { mkdtempSync, rmSync, writeFileSync, readdirSync, readFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { build } from 'vite';
import { launchBrowser, startServer } from './tests/harness.js';

const ROUNDS = Number(process.argv[2]) || 3;
const RTT_MS = 400;
const DOWN_BYTES_PER_S = 1.6e6 / 8;
const UP_BYTES_PER_S = 0.75e6 / 8;
const CPU_SLOWDOWN = 4;

// The bare page: all of three.js (no part left out), a lit box drawn once, a button.
const BARE_HTML = `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>bare three.js</title><script type="module" src="./main.js"></script></head>
<body style="margin:0"><canvas id="c" style="width:100vw;height:100vh;display:block"></canvas></body></html>`;
const BARE_MAIN = `import * as THREE from 'three';
window.THREE = THREE;
const canvas = document.getElementById('c');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
renderer.setSize(innerWidth, innerHeight, false);
const scene = new THREE.Scene();
scene.add(new THREE.HemisphereLight('#ffffff', '#808080', 2));
const camera = new THREE.PerspectiveCamera(55, innerWidth / innerHeight, 0.1, 100);
camera.position.set(2, 2, 3);
camera.lookAt(0, 0, 0);
scene.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshLambertMaterial({ color: '#b0a898' })));
renderer.render(scene, camera);
const b = document.createElement('button');
b.textContent = 'Play';
b.style.cssText = 'position:fixed;left:50%;top:50%';
document.body.append(b);
performance.mark('menu-interactive');
`;

async function buildBarePage(work) {
  const src = join(work, 'src');
  const out = join(work, 'dist');
  mkdirSync(src);
  writeFileSync(join(src, 'index.html'), BARE_HTML);
  writeFileSync(join(src, 'main.js'), BARE_MAIN);
  await build({
    root: src, base: './', logLevel: 'warn', configFile: false,
    resolve: { alias: { three: join(import.meta.dirname, 'node_modules/three/build/three.module.js') } },
    build: { outDir: out, target: 'es2022', modulePreload: { polyfill: false } },
  });
  // Compressed copies as the game's build makes them, so both are sent alike.
  const files = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)]));
  for (const f of files(out)) {
    const data = readFileSync(f);
    writeFileSync(`${f}.br`, brotliCompressSync(data));
    writeFileSync(`${f}.gz`, gzipSync(data, { level: 9 }));
  }
  return out;
}

async function visit(context, url, game) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: RTT_MS, downloadThroughput: DOWN_BYTES_PER_S, uploadThroughput: UP_BYTES_PER_S,
  });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
  let bytes = 0;
  let requests = 0;
  const seen = new Set();
  cdp.on('Network.responseReceived', (e) => seen.add(e.response.url));
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    requests += 1;
  });
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('menu-interactive').length > 0, null, { timeout: 120000 });
  const ms = await page.evaluate(() => performance.getEntriesByName('menu-interactive')[0].startTime);
  // The game's view arrives after the menu, on its own thread: its script is fetched by the
  // page but not seen by the page's protocol session, so it is counted from the page's own
  // resource timing.
  let viewMs = null;
  if (game) {
    await page.waitForFunction(() => performance.getEntriesByName('view-drawn').length > 0, null, { timeout: 120000 });
    viewMs = await page.evaluate(() => performance.getEntriesByName('view-drawn')[0].startTime);
    const unseen = await page.evaluate((known) => performance.getEntriesByType('resource')
      .filter((r) => !known.includes(r.name)).map((r) => r.transferSize), [...seen]);
    for (const size of unseen) {
      bytes += size;
      if (size > 0) requests += 1;
    }
  }
  // BENCH_MARKS=1 shows each visit's own marks and when each file began and finished arriving.
  if (process.env.BENCH_MARKS) {
    console.log(await page.evaluate(() => [
      ...performance.getEntriesByType('mark').map((m) => `${m.name} ${m.startTime.toFixed(0)}`),
      ...performance.getEntriesByType('resource').map((r) => `${r.name.split('/').pop()} ${r.startTime.toFixed(0)}-${r.responseEnd.toFixed(0)}`),
    ].join(', ')));
  }
  // The worker fills its cache after the menu shows; the next visit comes once it has.
  if (game) await page.evaluate(() => navigator.serviceWorker.ready);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await page.close();
  return { ms, viewMs, bytes, requests };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const work = mkdtempSync(join(tmpdir(), 'hospital-bench-'));
const bareDir = await buildBarePage(work);
const gameServer = await startServer();
const bareServer = await startServer(bareDir);
const browser = await launchBrowser();
const runs = { game: [], bare: [] };
try {
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, server] of [['game', gameServer], ['bare', bareServer]]) {
      const context = await browser.newContext({ viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
      const first = await visit(context, server.url, name === 'game');
      const second = await visit(context, server.url, name === 'game');
      runs[name].push({ first, second });
      await context.close();
    }
  }
} finally {
  await browser.close();
  await gameServer.stop();
  await bareServer.stop();
  rmSync(work, { recursive: true, force: true });
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const figures = {};
for (const [name, list] of Object.entries(runs)) {
  const first = median(list.map((r) => r.first.ms));
  const second = median(list.map((r) => r.second.ms));
  const bytes = median(list.map((r) => r.first.bytes));
  const floor = (bytes / DOWN_BYTES_PER_S) * 1000 + 2 * RTT_MS;
  figures[name] = { first, second, bytes, floor };
  console.log(`${name}: first visit ${s(first)} (${list.map((r) => s(r.first.ms)).join(', ')}; ${kib(bytes)} in ${list[0].first.requests} requests, byte floor ${s(floor)}), ` +
    `second visit ${s(second)} (${list.map((r) => s(r.second.ms)).join(', ')}; ${kib(median(list.map((r) => r.second.bytes)))} from the network)` +
    (name === 'game' ? `; the 3D view first drawn at ${s(median(list.map((r) => r.first.viewMs)))} on the first visit, ${s(median(list.map((r) => r.second.viewMs)))} on the second` : ''));
}
const { game, bare } = figures;
console.log(`network ${RTT_MS} ms round trip, ${DOWN_BYTES_PER_S * 8 / 1e6} Mbps down; CPU ${CPU_SLOWDOWN}x slower; medians of ${ROUNDS} rounds`);
console.log(`game first visit: ${(game.first / game.floor).toFixed(2)}x its byte floor (goal 1.3x), ${(game.first / bare.first).toFixed(2)}x the bare page (goal 1.6x)`);
console.log(`game second visit: ${(game.second / bare.second).toFixed(2)}x the bare page (goal 1.2x)`);
console.log(`game first load: ${kib(game.bytes)} compressed (goal 300 KiB)`);
