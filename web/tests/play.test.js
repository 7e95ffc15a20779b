// Level 1 played in the browser from the menu to the completion panel through real input:
// keys for the first walk, a touch joystick drag for the second, clicks on buttons found by
// their visible text. Positions are read through window.hospital only to decide where to
// steer. The play's recording is then replayed natively and in the page, and both must
// give the page's trace.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { hospitalBin, openPage, outDir, pixelsOf, servedGame, sleep, topDir, until, viewDirection, walkWithKeys } from './harness.js';

const PHONE = { width: 844, height: 390 };
let context;
let page;
let errors;
const site = servedGame(async ({ browser, server }) => {
  context = await browser.newContext({ viewport: PHONE, hasTouch: true, acceptDownloads: true });
  ({ page, errors } = await openPage(context, `${server.url}?dev`));
});

const button = (text) => page.getByRole('button', { name: text, exact: true });
const hook = (f, arg) => page.evaluate(f, arg);
const where = (name) => hook((n) => window.hospital.object(n), name);
const cameraName = () => hook(() => window.hospital.camera()?.name ?? null);

// Holds a finger on the joystick and drags it toward the target until done() holds.
async function walkWithTouch(target, done) {
  const cdp = await context.newCDPSession(page);
  const origin = { x: 160, y: PHONE.height - 120 };
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  await touch('touchStart', [origin]);
  try {
    await until(`the doctor to reach ${target} by the joystick`, async () => {
      if (await done()) return true;
      const v = await viewDirection(page, target);
      await touch('touchMove', [{ x: origin.x + v.right * 50, y: origin.y - v.ahead * 50 }]);
      return false;
    }, 40);
  } finally {
    await touch('touchEnd', []);
    await cdp.detach();
  }
}

// A PNG's compressed size says little; the colours the browser decodes from it tell.
async function pixelsVary(png) {
  const colours = new Set();
  for (const [r, g, b] of await pixelsOf(page, png, 97)) colours.add((r << 16) | (g << 8) | b);
  return colours.size;
}

test('the page loads with WebGL 2 and shows the menu with the first day to play', async () => {
  await button('Play').waitFor({ state: 'visible' });
  await page.waitForFunction(() => window.hospital.view().opened, null, { timeout: 10000 });
  assert.deepEqual(await hook(() => window.hospital.view()), { opened: true, ownThread: true, sharedFrames: true },
    'the view draws with WebGL 2, on a thread of its own, taking its frames from memory shared with the page');
  assert.equal(await hook(() => window.hospital.scene()), 'MENUU');
  await button('Play').click();
  await button('1. Reception').waitFor({ state: 'visible' });
  assert.equal(await button('1. Reception').isEnabled(), true);
  assert.equal(await button("2. The maid's report").isDisabled(), true, 'level 2 is closed before level 1 is done');
  assert.deepEqual(errors, []);
});

test('level 1 is played from the menu to the completion panel through real input', async () => {
  await button('1. Reception').click();
  await until('level 1 to load', async () => (await hook(() => window.hospital.scene())) === 'Level1');
  await until('the doctor to be seen', async () => (await cameraName()) === 'player_camera');
  await page.locator('.ad-full').waitFor({ state: 'hidden', timeout: 10000 });
  await sleep(300);
  const before = await page.screenshot({ path: resolve(outDir, 'level1-start.png') });
  assert.ok((await pixelsVary(before)) > 20, 'the first view of level 1 is not blank');

  await walkWithKeys(page, 'place_1', async () => (await cameraName()) === 'Talking_Camera');
  await sleep(300);
  const cut = await page.screenshot({ path: resolve(outDir, 'level1-talking.png') });
  assert.ok((await pixelsVary(cut)) > 20, 'the conversation view is not blank');
  assert.notDeepEqual(cut, before, 'the camera cut changes the picture');

  await until('the ward door to be shown', async () => (await where('place_2'))?.active, 40);
  await walkWithTouch('place_2', async () => !(await where('place_2')).active);

  await page.getByText('Level complete').waitFor({ state: 'visible', timeout: 40000 });
  // The level's first ad came less than the frequency cap's two minutes ago: none now.
  await sleep(2500);
  assert.equal(await page.locator('.ad-full').isVisible(), false, 'no second interstitial within the cap');
  await page.screenshot({ path: resolve(outDir, 'level1-complete.png') });
  assert.deepEqual(errors, []);
});

test('the play is saved from the menu and replays natively to the same trace', async () => {
  await button('Main menu').click();
  await until('the menu', async () => (await hook(() => window.hospital.scene())) === 'MENUU', 20);
  await button('Save this play').waitFor({ state: 'visible' });
  const saved = [];
  page.on('download', (d) => saved.push(d));
  await button('Save this play').click();
  await until('both files of the play', async () => saved.length === 2, 10);
  const recording = resolve(outDir, 'level1.recording.json');
  const pageTrace = resolve(outDir, 'level1.page-trace.jsonl');
  const nativeTrace = resolve(outDir, 'level1.native-trace.jsonl');
  for (const d of saved) await d.saveAs(d.suggestedFilename().endsWith('.jsonl') ? pageTrace : recording);
  const scenario = JSON.parse(readFileSync(recording, 'utf8'));
  assert.ok(Array.isArray(scenario.steps) && scenario.steps.some((s) => 'steer' in s), 'the recording holds the walks');

  await promisify(execFile)(hospitalBin, ['run', recording, '--trace', nativeTrace], { cwd: topDir });
  const a = readFileSync(pageTrace, 'utf8');
  const b = readFileSync(nativeTrace, 'utf8');
  if (a !== b) {
    const x = a.split('\n');
    const y = b.split('\n');
    const k = x.findIndex((line, n) => line !== y[n]);
    assert.fail(`the native replay differs at line ${k + 1}:\n page:   ${x[k]}\n native: ${y[k]}`);
  }
  assert.ok(a.includes('"ev":"pref"'), 'the trace records the completion');
});

// The page plays under the network's frequency cap of 120 s; the recording carries it, so
// the native replay above was under the cap too. Without it the same inputs see more ads.
test('under the frequency cap a whole level shows at most the interstitials the cap allows', async () => {
  const recording = resolve(outDir, 'level1.recording.json');
  const cap = JSON.parse(readFileSync(recording, 'utf8')).ads?.interstitial_min_interval;
  assert.equal(cap, 120, 'the recording carries the page\'s cap');
  const shows = (trace) => trace.split('\n').filter((l) => l.includes('"call":"show_interstitial"')).map((l) => JSON.parse(l).t);
  const capped = shows(readFileSync(resolve(outDir, 'level1.page-trace.jsonl'), 'utf8'));
  const lines = readFileSync(resolve(outDir, 'level1.page-trace.jsonl'), 'utf8').trimEnd().split('\n');
  const seconds = JSON.parse(lines.at(-1)).t;
  assert.ok(capped.length >= 1 && capped.length <= 1 + Math.floor(seconds / cap), `${capped.length} interstitials in ${seconds} s`);
  capped.forEach((t, k) => k > 0 && assert.ok(t - capped[k - 1] >= cap, 'shown at least the cap apart'));
  const uncapped = resolve(outDir, 'level1.uncapped-trace.jsonl');
  await promisify(execFile)(hospitalBin, ['run', recording, '--interstitial-interval', '0', '--trace', uncapped], { cwd: topDir });
  assert.ok(shows(readFileSync(uncapped, 'utf8')).length > capped.length, 'without the cap the same play sees more ads');
});

test('the saved play plays back in the page (?replay) to the same trace', async () => {
  const recording = readFileSync(resolve(outDir, 'level1.recording.json'), 'utf8');
  const played = readFileSync(resolve(outDir, 'level1.page-trace.jsonl'), 'utf8');
  const watcher = await site.browser.newContext({ viewport: PHONE, serviceWorkers: 'block' });
  const replay = await watcher.newPage();
  const replayErrors = [];
  replay.on('pageerror', (e) => replayErrors.push(String(e)));
  replay.on('console', (m) => m.type() === 'error' && replayErrors.push(m.text()));
  await replay.route('**/replays/level1.json', (route) => route.fulfill({ contentType: 'application/json', body: recording }));
  await replay.goto(`${site.server.url}?replay=replays/level1.json&speed=5`);
  await replay.waitForFunction(() => window.hospital?.scene() === 'Level1', null, { timeout: 30000 });
  // The world goes on after the recording ends: its frames are those the recording holds.
  const frames = JSON.parse(recording).steps.reduce((n, s) => n + (s.frames ?? 0), 0);
  const lastLine = played.trimEnd().split('\n').at(-1);
  await replay.waitForFunction((line) => window.hospital.trace().includes(line), lastLine, { timeout: 60000 });
  await replay.waitForFunction(() => document.body.classList.contains('replayed'), null, { timeout: 10000 });
  const replayed = (await replay.evaluate(() => window.hospital.trace()))
    .split('\n').filter((line) => line && JSON.parse(line).frame <= frames).map((line) => `${line}\n`).join('');
  assert.equal(replayed, played, 'the replay gives the trace of the play');
  assert.deepEqual(replayErrors, []);
  await watcher.close();
});

test('after a reload the menu offers level 2', async () => {
  await page.reload();
  await button('Play').click();
  await button("2. The maid's report").waitFor({ state: 'visible' });
  assert.equal(await button("2. The maid's report").isEnabled(), true);
  assert.deepEqual(errors, []);
});
