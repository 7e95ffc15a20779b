// Benchmark of the browser player (figures, not a test): bytes the whole game transfers,
// time from navigation to an interactive menu, and the page's own cost per frame (runtime
// step, snapshot, words and bubbles, sending the frame) and the view's on its own thread
// while the doctor walks in level 1, in headless Chromium. Then, at 1x, 4x and 6x CPU
// throttling, the main thread's time per frame of the game against a bare three.js page
// drawing as many boxes as the game has things in its view, measured in the same run, and
// the frame intervals the game holds (BENCH_THROTTLES=1,4 chooses the throttles,
// BENCH_ROUNDS the rounds of each), where the main thread's time goes, and how busy the
// view's thread is.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { launchBrowser, sleep, startServer, webDir } from './tests/harness.js';

const THROTTLES = (process.env.BENCH_THROTTLES ?? '1,4,6').split(',').map(Number);
const WINDOW_MS = 4000;
const TRACE_MS = 2000;
const ROUNDS = Math.max(1, Number(process.env.BENCH_ROUNDS) || 3);

// The bare page: one lit box per thing, one material, the camera turning slowly.
const BARE_PAGE = `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;height:100%;overflow:hidden}canvas{width:100%;height:100%;display:block}</style>
<script type="importmap">{"imports":{"three":"./bare/three.module.js"}}</script></head>
<body><canvas id="c"></canvas><script type="module">
import * as THREE from 'three';
const boxes = Number(new URLSearchParams(location.search).get('boxes')) || 100;
const canvas = document.getElementById('c');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
renderer.setPixelRatio(Math.min(devicePixelRatio || 1, 1.5));
renderer.setSize(innerWidth, innerHeight, false);
const scene = new THREE.Scene();
scene.background = new THREE.Color('#c9dbe6');
scene.add(new THREE.HemisphereLight('#ffffff', '#8a8478', 2));
const sun = new THREE.DirectionalLight('#ffffff', 1.6);
sun.position.set(-6, 12, -4);
scene.add(sun);
const camera = new THREE.PerspectiveCamera(55, innerWidth / innerHeight, 0.1, 200);
const geometry = new THREE.BoxGeometry(1, 1, 1);
const material = new THREE.MeshLambertMaterial({ color: '#b0a898' });
const side = Math.ceil(Math.sqrt(boxes));
for (let k = 0; k < boxes; k++) {
  const m = new THREE.Mesh(geometry, material);
  m.position.set((k % side - side / 2) * 2, 0.5, (Math.floor(k / side) - side / 2) * 2);
  scene.add(m);
}
const cost = new Float64Array(600);
let n = 0;
const tick = (now) => {
  requestAnimationFrame(tick);
  const t0 = performance.now();
  const a = now / 4000;
  camera.position.set(Math.sin(a) * 14, 10, Math.cos(a) * 14);
  camera.lookAt(0, 0, 0);
  renderer.render(scene, camera);
  cost[n++ % cost.length] = performance.now() - t0;
};
window.bareCost = () => {
  const k = Math.min(n, cost.length);
  const v = Array.from(cost.subarray(0, k)).sort((x, y) => x - y)[k >> 1];
  n = 0;
  return v;
};
requestAnimationFrame(tick);
</script></body></html>`;

// Frame intervals, recorded the same way in both pages.
const RECORD_INTERVALS = () => {
  const times = new Float64Array(4000);
  let n = 0;
  const f = (t) => {
    if (n < times.length) times[n++] = t;
    requestAnimationFrame(f);
  };
  requestAnimationFrame(f);
  window.benchIntervals = (reset) => {
    const d = [];
    for (let k = 1; k < n; k++) d.push(times[k] - times[k - 1]);
    if (reset) n = 0;
    return d;
  };
};

const pct = (list, q) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Main-thread time per frame over a window: the browser's own task time divided by the
// frames drawn, and the frame intervals.
async function window_(page, cdp, during) {
  await page.evaluate(() => window.benchIntervals(true));
  const before = await taskSeconds(cdp);
  await during();
  const after = await taskSeconds(cdp);
  const intervals = await page.evaluate(() => window.benchIntervals(true));
  return { frames: intervals.length, perFrame: ((after - before) * 1000) / Math.max(1, intervals.length), median: pct(intervals, 0.5), p95: pct(intervals, 0.95) };
}

// Where the main thread's time goes, from a trace of one more window: the self time of
// the renderer's main-thread events, by kind, per frame drawn.
const KINDS = [
  ['scripting', /^(FunctionCall|EvaluateScript|FireAnimationFrame|EventDispatch|TimerFire|RunMicrotasks|v8\.|V8\.|MinorGC|MajorGC|BlinkScheduler_PerformMicrotaskCheckpoint|PageAnimator::serviceScriptedAnimations)/],
  ['style/layout', /^(UpdateLayoutTree|Document::(recalcStyle|updateStyle)|Layout|RecalculateStyles|InvalidateLayout|ScheduleStyleRecalculation|LocalFrameView::RunStyleAndLayout)/],
  ['paint/commit', /^(Paint|PrePaint|Blink\.(Paint|PrePaint|CompositingInputs|Animate)|PaintArtifactCompositor|Commit|ProxyMain::|LayerTreeHost::|Layerize|UpdateLayer|LocalFrameView::RunPaint|WebFrameWidgetImpl::UpdateLifecycle)/],
  ['gpu flush/sync', /^(CommandBuffer|GpuChannelHost|GLES2Implementation|SharedImage|ClientSharedImage)/],
];
async function traceWindow(browser, measure) {
  const cdp = await browser.newBrowserCDPSession();
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
  await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'gpu', 'cc', 'toplevel'] }, transferMode: 'ReportEvents' });
  const { frames: drawn } = await measure();
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  const named = (name) => new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === name).map((e) => `${e.pid}:${e.tid}`));
  const main = named('CrRendererMain');
  // The view's own thread, where the page draws on one: its busy time, apart.
  const view = named('DedicatedWorker thread');
  let viewMs = 0;
  const byThread = new Map();
  for (const e of events) {
    const key = `${e.pid}:${e.tid}`;
    if (e.ph === 'X' && e.dur !== undefined && view.has(key) && e.name === 'ThreadControllerImpl::RunTask') viewMs += e.dur / 1000;
    if (e.ph !== 'X' || e.dur === undefined || !main.has(key)) continue;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  const ms = Object.fromEntries([...KINDS.map(([k]) => [k, 0]), ['other', 0]]);
  for (const list of byThread.values()) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const open = [];
    const inner = new Map();
    for (const e of list) {
      while (open.length && open.at(-1).ts + open.at(-1).dur <= e.ts) open.pop();
      if (open.length) inner.set(open.at(-1), (inner.get(open.at(-1)) ?? 0) + e.dur);
      open.push(e);
    }
    for (const e of list) {
      const kind = KINDS.find(([, re]) => re.test(e.name))?.[0] ?? 'other';
      ms[kind] += (e.dur - (inner.get(e) ?? 0)) / 1000;
    }
  }
  for (const k of Object.keys(ms)) ms[k] /= Math.max(1, drawn);
  return { kinds: ms, view: viewMs / Math.max(1, drawn) };
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, serviceWorkers: 'block' });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  const sizes = new Map();
  const urls = new Map();
  cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
  cdp.on('Network.loadingFinished', (e) => sizes.set(e.requestId, e.encodedDataLength));

  const t0 = Date.now();
  await page.goto(server.url);
  await page.getByRole('button', { name: 'Play', exact: true }).waitFor({ state: 'visible' });
  const interactive = Date.now() - t0;
  const inPage = await page.evaluate(() => performance.getEntriesByName('menu-interactive')[0]?.startTime ?? null);
  await sleep(500);

  // The view's script is fetched for its own thread, out of this protocol session's sight:
  // it is counted from the page's resource timing, once the view has drawn.
  await page.waitForFunction(() => window.hospital.framesDrawn() > 0, null, { timeout: 20000 });
  const known = [...urls.values()];
  const unseen = await page.evaluate((known) => performance.getEntriesByType('resource')
    .filter((r) => !known.includes(r.name)).map((r) => [r.name, r.transferSize]), known);
  let total = 0;
  const byKind = {};
  const count = (url, bytes) => {
    total += bytes;
    const kind = url.endsWith('.wasm') ? 'wasm' : url.endsWith('.js') ? 'js' : url.includes('/scenes') ? 'scenes' : 'other';
    byKind[kind] = (byKind[kind] ?? 0) + bytes;
  };
  for (const [id, bytes] of sizes) count(urls.get(id) ?? '', bytes);
  for (const [url, bytes] of unseen) count(url, bytes);

  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('button', { name: '1. Reception', exact: true }).click();
  await page.waitForFunction(() => window.hospital.scene() === 'Level1', null, { timeout: 20000 });
  await page.waitForFunction(() => window.hospital.camera()?.name === 'player_camera', null, { timeout: 20000 });
  await page.evaluate(() => window.hospital.frameCost(true));
  await page.keyboard.down('KeyW');
  await sleep(2000);
  await page.keyboard.up('KeyW');
  await sleep(3000);
  const cost = await page.evaluate(() => window.hospital.frameCost());

  const things = await page.evaluate(() => window.hospital.thingsInView());
  const calls = await page.evaluate(() => window.hospital.drawCalls());
  await page.evaluate(RECORD_INTERVALS);
  await cdp.send('Performance.enable');

  const bare = await context.newPage();
  await context.route('**/bare.html*', (route) => route.fulfill({ contentType: 'text/html', body: BARE_PAGE }));
  await context.route('**/bare/*.js', (route) => route.fulfill({
    contentType: 'text/javascript',
    body: readFileSync(resolve(webDir, 'node_modules/three/build', new URL(route.request().url()).pathname.split('/').pop())),
  }));
  await bare.goto(`${server.url}bare.html?boxes=${things}`);
  await bare.evaluate(RECORD_INTERVALS);
  const bareCdp = await context.newCDPSession(bare);
  await bareCdp.send('Performance.enable');

  const only = async (shown) => {
    for (const [p, c] of [[page, cdp], [bare, bareCdp]]) {
      if (p !== shown) await c.send('Page.setWebLifecycleState', { state: 'frozen' });
    }
    await shown.bringToFront();
    await (shown === page ? cdp : bareCdp).send('Page.setWebLifecycleState', { state: 'active' });
  };
  const walkFor = (ms) => async () => {
    const end = Date.now() + ms;
    for (let back = false; Date.now() < end; back = !back) {
      const key = back ? 'KeyS' : 'KeyW';
      await page.keyboard.down(key);
      await sleep(Math.min(1200, end - Date.now()));
      await page.keyboard.up(key);
    }
  };
  const rows = [];
  for (const rate of THROTTLES) {
    // Each page is measured while the other is frozen (a page in the background here goes
    // on drawing, and two pages of one renderer process count each other's tasks), one
    // after the other, in a few rounds: the machine's load drifts, and the round of the
    // middle ratio is told.
    const rounds = [];
    for (let round = 0; round < ROUNDS; round++) {
      await only(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      await sleep(500);
      await page.evaluate(() => window.hospital.frameCost(true));
      const game = await window_(page, cdp, walkFor(WINDOW_MS));
      const own = await page.evaluate(() => window.hospital.frameCost());
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      await only(bare);
      await bareCdp.send('Emulation.setCPUThrottlingRate', { rate });
      await sleep(500);
      await bare.evaluate(() => window.bareCost());
      const plain = await window_(bare, bareCdp, () => sleep(WINDOW_MS));
      const plainOwn = await bare.evaluate(() => window.bareCost());
      await bareCdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      rounds.push({ game, own, plain, plainOwn, ratio: game.perFrame / plain.perFrame });
    }
    rounds.sort((x, y) => x.ratio - y.ratio);
    const { game, own, plain, plainOwn } = rounds[rounds.length >> 1];
    const spread = [rounds[0].ratio, rounds.at(-1).ratio];
    await only(bare);
    await bareCdp.send('Emulation.setCPUThrottlingRate', { rate });
    await sleep(500);
    const plainKinds = await traceWindow(browser, () => window_(bare, bareCdp, () => sleep(TRACE_MS)));
    await bareCdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await only(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await sleep(500);
    const gameKinds = await traceWindow(browser, () => window_(page, cdp, walkFor(TRACE_MS)));
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    rows.push({ rate, game, own: own.whole, view: own.view.median, plain, plainOwn, gameKinds, plainKinds, spread });
  }

  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  console.log(`bytes transferred for the whole game: ${kb(total)} (${Object.entries(byKind).map(([k, v]) => `${k} ${kb(v)}`).join(', ')}) against a budget of 1024 KiB`);
  console.log(`navigation to interactive menu: ${interactive} ms (page's own mark: ${inPage === null ? 'none' : `${inPage.toFixed(0)} ms`})`);
  console.log(`page cost per frame (step, snapshot, words and bubbles), median of ${cost.frames} frames: ${cost.median.toFixed(3)} ms (mean ${cost.mean.toFixed(3)} ms; timer steps of 0.1 ms); sending the frame to the view: median ${cost.send.toFixed(3)} ms; ` +
    `the view's own work (update and render, on its thread) per frame drawn: median ${cost.view.median?.toFixed(3)} ms of ${cost.view.frames} frames`);
  console.log(`level 1, doctor walking: ${things} things in the view, ${calls} draw calls; the bare page draws ${things} boxes (${things} draw calls)`);
  for (const { rate, game, own, view, plain, plainOwn, gameKinds, plainKinds, spread } of rows) {
    console.log(`${rate}x CPU: main thread per frame ${game.perFrame.toFixed(2)} ms against the bare page's ${plain.perFrame.toFixed(2)} ms (${(game.perFrame / plain.perFrame).toFixed(2)}x, ${ROUNDS} rounds from ${spread[0].toFixed(2)}x to ${spread[1].toFixed(2)}x); ` +
      `own frame code median ${own.toFixed(2)} ms against ${plainOwn.toFixed(2)} ms (${(own / plainOwn).toFixed(2)}x), and on the view's thread ${view?.toFixed(2)} ms per frame drawn; ` +
      `frame interval median ${game.median.toFixed(1)} ms, 95th percentile ${game.p95.toFixed(1)} ms (bare: ${plain.median.toFixed(1)} / ${plain.p95.toFixed(1)} ms)`);
    const kinds = (m) => Object.entries(m).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ');
    console.log(`  traced, ms per frame: game ${kinds(gameKinds.kinds)}; bare ${kinds(plainKinds.kinds)}; the game's view thread busy ${gameKinds.view.toFixed(2)} ms per frame`);
  }
} finally {
  await browser.close();
  await server.stop();
}
