// Loading on a bad network: a file that stalls, fails or never comes ends in a message that
// names it, with a "Try again" that works once the network does; the loading bar counts
// real bytes; and a deploy of a new build never shows one build's files under another's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pageDir, servedGame, startServer, topDir, webDir } from './harness.js';

const site = servedGame();

const play = (page) => page.getByRole('button', { name: 'Play', exact: true });

// Each: which file goes wrong, how, and what the player is told.
const failures = [
  { what: 'the scenes stall', files: '**/assets/scenes-*.json', go: () => {}, told: /assets\/scenes-[\w-]+\.json did not arrive in 2 s/ },
  { what: 'the wasm is missing', files: '**/assets/hospital-*.wasm', go: (route) => route.fulfill({ status: 404, body: 'not found' }), told: /assets\/hospital-[\w-]+\.wasm: the server answered 404/ },
  { what: 'the runtime script fails', files: '**/assets/hospital-*.js', go: (route) => route.abort('connectionreset'), told: /assets\/hospital-[\w-]+\.js could not be loaded/ },
  { what: "the page's first script fails", files: '**/assets/index-*.js', go: (route) => route.abort('connectionreset'), told: /assets\/index-[\w-]+\.js could not be loaded/ },
  { what: "the player's script fails", files: '**/assets/main-*.js', go: (route) => route.abort('connectionreset'), told: /assets\/main-[\w-]+\.js could not be loaded/ },
];

for (const f of failures) {
  test(`when ${f.what}, the page names the file and "Try again" loads the game`, async () => {
    const context = await site.browser.newContext({ serviceWorkers: 'block' });
    const page = await context.newPage();
    let broken = true;
    await page.route(f.files, (route) => (broken ? f.go(route) : route.continue()));
    await page.goto(`${site.server.url}?deadline=2`);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible', timeout: 30000 });
    const text = await message.innerText();
    assert.match(text, f.told);
    assert.doesNotMatch(text, /Aborted|ASSERTIONS|Failed to fetch/);
    assert.equal(await page.locator('#loading').isVisible(), false);
    broken = false;
    await page.getByRole('button', { name: 'Try again', exact: true }).click();
    await play(page).waitFor({ state: 'visible', timeout: 30000 });
    await context.close();
  });
}

test('the loading bar shows the bytes that arrived while the scenes are still on their way', async () => {
  const context = await site.browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  let release;
  const held = new Promise((ok) => (release = ok));
  await page.route('**/assets/scenes-*.json', async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(site.server.url);
  const bar = page.locator('#loading-bar');
  await page.waitForFunction(() => Number(document.querySelector('[role=progressbar]').getAttribute('aria-valuenow')) > 50);
  const part = Number(await bar.getAttribute('aria-valuenow'));
  assert.ok(part > 50 && part < 100, `the runtime has arrived, the scenes not: ${part} %`);
  release();
  await play(page).waitFor({ state: 'visible', timeout: 30000 });
  assert.equal(await bar.getAttribute('aria-valuenow'), '100');
  await context.close();
});

// Build B: another scene text and another runtime script, made as the build makes A.
function buildB(work) {
  const scenes = join(work, 'scenes');
  const runtime = join(work, 'runtime');
  cpSync(join(topDir, 'scenes'), scenes, { recursive: true });
  cpSync(join(webDir, 'runtime'), runtime, { recursive: true });
  const menu = join(scenes, 'MENUU.json');
  writeFileSync(menu, readFileSync(menu, 'utf8').replace('Ten days in the life of a new doctor', 'Build B: ten days'));
  appendFileSync(join(runtime, 'hospital.js'), '\n// build B\n');
  execFileSync(process.execPath, [join(webDir, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn'], {
    cwd: webDir,
    env: { ...process.env, HOSPITAL_SCENES: scenes, HOSPITAL_RUNTIME: runtime, HOSPITAL_PAGE_OUT: join(work, 'B') },
  });
  return join(work, 'B');
}

function deploy(from, to) {
  for (const name of readdirSync(to)) rmSync(join(to, name), { recursive: true, force: true });
  cpSync(from, to, { recursive: true });
}

test('a new deploy never mixes the files of two builds, and its own shows once the old page is gone', async () => {
  const work = mkdtempSync(join(tmpdir(), 'hospital-deploy-'));
  const served = join(work, 'site');
  cpSync(pageDir, served, { recursive: true });
  const b = buildB(work);
  const builds = {
    A: { bundle: readdirSync(join(pageDir, 'assets')).find((n) => /^index-.*\.js$/.test(n)), words: 'Ten days in the life of a new doctor' },
    B: { bundle: readdirSync(join(b, 'assets')).find((n) => /^index-.*\.js$/.test(n)), words: 'Build B: ten days' },
  };
  const own = await startServer(served);
  const context = await site.browser.newContext();
  // What one visit shows: the build its page and script belong to, and the scene text.
  const visit = async () => {
    const page = await context.newPage();
    await page.goto(own.url);
    await play(page).waitFor({ state: 'visible', timeout: 30000 });
    const seen = await page.evaluate(() => ({
      bundle: document.querySelector('script[type=module][src]').getAttribute('src').replace('./assets/', ''),
      runtime: performance.getEntriesByType('resource').map((e) => e.name).filter((n) => /hospital-.*\.js$/.test(n)),
      text: document.getElementById('ui').innerText,
    }));
    const build = Object.keys(builds).find((k) => builds[k].bundle === seen.bundle);
    assert.ok(build, `the page's script ${seen.bundle} is of neither build`);
    const other = build === 'A' ? 'B' : 'A';
    assert.ok(seen.text.includes(builds[build].words) && !seen.text.includes(builds[other].words),
      `build ${build}'s page shows its own scene text`);
    // A worker of a newer build, if the server has one, is installed before the page goes.
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      await registration.update();
      const worker = registration.installing;
      if (worker) await new Promise((ok) => worker.addEventListener('statechange', () => worker.state !== 'installing' && ok()));
    });
    await page.close();
    return build;
  };
  try {
    assert.equal(await visit(), 'A');
    deploy(b, served);
    const seen = [];
    for (let k = 0; k < 5 && seen.at(-1) !== 'B'; k++) seen.push(await visit());
    assert.equal(seen.at(-1), 'B', `visits after the deploy showed ${seen.join(', ')}`);
    context.setOffline(true);
    assert.equal(await visit(), 'B', 'offline, the new build opens from its own cache');
  } finally {
    await context.close();
    await own.stop();
    rmSync(work, { recursive: true, force: true });
  }
});
