// What the page says when things go wrong at its edges: a scene file the loader refuses,
// a browser that refuses to store anything, a browser without WebGL, the network gone once
// the game is loaded; and the closing screen.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launchBrowser, servedGame } from './harness.js';

const site = servedGame();

test('a scene file the loader refuses shows the loader\'s message instead of a blank page', async () => {
  const context = await site.browser.newContext();
  const page = await context.newPage();
  await page.route('**/assets/scenes-*.json', async (route) => {
    const scenes = await (await route.fetch()).json();
    scenes['Level1.json'] = '{ "name": "Level1", "objects": [ { "nam": "x" } ] }';
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify(scenes) });
  });
  await page.goto(site.server.url);
  const message = page.locator('#message');
  await message.waitFor({ state: 'visible' });
  assert.match(await message.innerText(), /Level1\.json: objects\[0\]/);
  assert.equal(await page.getByRole('button', { name: 'Play', exact: true }).count(), 0);
  await context.close();
});

test('a browser that refuses storage plays on and says progress will not be kept', async () => {
  const context = await site.browser.newContext();
  await context.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  const page = await context.newPage();
  await page.goto(site.server.url);
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('button', { name: '1. Reception', exact: true }).waitFor({ state: 'visible' });
  assert.match(await page.locator('#storage').innerText(), /will not be kept/);
  await context.close();
});

test('a browser without WebGL is told so in words', async () => {
  // No graphics at all, on any thread: switching WebGL off for pages alone leaves it to workers.
  const plain = await launchBrowser(['--disable-gpu', '--disable-software-rasterizer']);
  try {
    const page = await plain.newPage();
    await page.goto(site.server.url);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.innerText(), /WebGL 2/);
    assert.equal(await page.locator('#loading').isVisible(), false);
  } finally {
    await plain.close();
  }
});

// The view's thread failing is told in words too: a script that never came lets the player
// try again; a view that stops while drawing says the game stopped, and why.
// A page isolated from other sites takes only workers that are isolated too.
const ISOLATED = { 'Cross-Origin-Embedder-Policy': 'require-corp' };
test('a view whose script does not arrive, or that stops while drawing, is told in words', async () => {
  const CASES = [
    [{ status: 404, body: '' }, /The hospital could not open\.[\s\S]*view's script could not be loaded/, true],
    [{
      contentType: 'text/javascript',
      headers: ISOLATED,
      body: "self.onmessage = (e) => { if (e.data.kind === 'open') self.postMessage({ kind: 'opened', ok: true }); if (e.data.kind === 'frame') throw new Error('the picture broke'); };",
    }, /The game stopped\.[\s\S]*the view stopped: .*the picture broke/, false],
  ];
  for (const [answer, said, again] of CASES) {
    const context = await site.browser.newContext();
    await context.route('**/assets/view-worker-*.js', (route) => route.fulfill(answer));
    const page = await context.newPage();
    await page.goto(site.server.url);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.innerText(), said);
    assert.equal(await page.getByRole('button', { name: 'Try again' }).count(), again ? 1 : 0);
    await context.close();
  }
});

test('leaving the hospital from the menu shows the closing screen', async () => {
  const context = await site.browser.newContext();
  const page = await context.newPage();
  await page.goto(site.server.url);
  await page.getByRole('button', { name: 'Quit', exact: true }).click();
  await page.getByText('Leave the hospital?').waitFor({ state: 'visible' });
  await page.getByRole('button', { name: 'Yes', exact: true }).click();
  await page.locator('#closing').waitFor({ state: 'visible' });
  assert.match(await page.locator('#closing').innerText(), /closed/);
  await context.close();
});

test('once loaded, the game opens again with the network gone, from its own build\'s cache', async () => {
  const context = await site.browser.newContext();
  const page = await context.newPage();
  await page.goto(site.server.url);
  await page.getByRole('button', { name: 'Play', exact: true }).waitFor({ state: 'visible' });
  const cache = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return caches.keys();
  });
  assert.equal(cache.length, 1, `one cache for the one build, found ${cache.join(', ')}`);
  await context.setOffline(true);
  await page.reload();
  await page.getByRole('button', { name: 'Play', exact: true }).waitFor({ state: 'visible' });
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('button', { name: '1. Reception', exact: true }).waitFor({ state: 'visible' });
  await context.close();
});
