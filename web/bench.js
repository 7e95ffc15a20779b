// Benchmark of the browser player (figures, not a test): bytes the whole game transfers,
// time from navigation to an interactive menu, and the page's own cost per frame (runtime
// step, snapshot and scene update) while the doctor walks in level 1, in headless Chromium.
import { launchBrowser, sleep, startServer } from './tests/harness.js';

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

  let total = 0;
  const byKind = {};
  for (const [id, bytes] of sizes) {
    total += bytes;
    const url = urls.get(id) ?? '';
    const kind = url.endsWith('.wasm') ? 'wasm' : url.endsWith('.js') ? 'js' : url.includes('/scenes/') ? 'scenes' : 'other';
    byKind[kind] = (byKind[kind] ?? 0) + bytes;
  }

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

  const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
  console.log(`bytes transferred for the whole game: ${kb(total)} (${Object.entries(byKind).map(([k, v]) => `${k} ${kb(v)}`).join(', ')}) against a budget of 1024 KiB`);
  console.log(`navigation to interactive menu: ${interactive} ms (page's own mark: ${inPage === null ? 'none' : `${inPage.toFixed(0)} ms`})`);
  console.log(`page cost per frame (step + snapshot + scene update), median of ${cost.frames} frames: ${cost.median.toFixed(3)} ms (mean ${cost.mean.toFixed(3)} ms; timer steps of 0.1 ms); render call median ${cost.render.toFixed(3)} ms`);
} finally {
  await browser.close();
  await server.stop();
}
