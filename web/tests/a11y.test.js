// The page for everyone: axe-core's WCAG 2.2 AA rules on the menu, a level with its panel,
// the pause panel, a completion panel and an open ad; the contrast of words standing over
// the 3D view measured against the view's real pixels; level 1 played by keyboard alone
// from the menu to its completion panel and back; every button in reach at 200 % zoom.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { bannerProblems, openPage, outDir, pixelsOf, servedGame, sleep, until, walkWithKeys } from './harness.js';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const SIDEWAYS = { width: 844, height: 390 };
const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
let context;
let page;
let errors;
const site = servedGame(async ({ browser, server }) => {
  context = await browser.newContext({ viewport: SIDEWAYS, serviceWorkers: 'block' });
  ({ page, errors } = await openPage(context, server.url));
});

const hook = (f, arg) => page.evaluate(f, arg);
const scene = () => hook(() => window.hospital.scene());
const focused = () => hook(() => document.activeElement?.textContent?.trim() ?? null);

// axe-core's violations of the WCAG A and AA rules, one line each.
async function axeViolations() {
  if (!(await hook(() => 'axe' in window))) await page.addScriptTag({ path: axePath });
  const found = await hook((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } })
    .then((r) => r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)), WCAG);
  return found;
}

function luminance([r, g, b]) {
  const lin = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};

// Words that stand on no opaque box of their own are read against what is behind them: the
// view's own pixels, under whatever part-transparent backgrounds lie between.
async function contrastOverTheView() {
  const boxes = await hook(() => {
    const rgba = (c) => (c.match(/[\d.]+/g) ?? []).map(Number);
    const out = [];
    for (const el of document.querySelectorAll('#ui *, #anchors *, .hints > *')) {
      if (el.offsetParent === null || ![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
      // Names the view draws itself, on faces of their own, are here for screen readers only.
      if (el.closest('.visually-hidden')) continue;
      const layers = [];
      let opaque = false;
      for (let up = el; up && up !== document.body; up = up.parentElement) {
        const c = rgba(getComputedStyle(up).backgroundColor);
        if (c.length === 4 && c[3] === 0) continue;
        layers.push(c);
        if (c.length === 3 || c[3] === 1) {
          opaque = true;
          break;
        }
      }
      if (opaque) continue;
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1 || r.right < 0 || r.bottom < 0 || r.left > innerWidth || r.top > innerHeight) continue;
      out.push({ text: el.textContent.trim().slice(0, 30), colour: rgba(getComputedStyle(el).color), layers, box: { x: Math.max(0, r.left), y: Math.max(0, r.top), width: Math.min(r.width, innerWidth - Math.max(0, r.left)), height: Math.min(r.height, innerHeight - Math.max(0, r.top)) } });
    }
    window.focusedBefore = document.activeElement;
    for (const id of ['ui', 'anchors', 'ads']) document.getElementById(id).style.visibility = 'hidden';
    document.querySelectorAll('.hints, .options-button').forEach((e) => (e.style.visibility = 'hidden'));
    return out;
  });
  const worst = [];
  for (const b of boxes) {
    const png = await page.screenshot({ clip: b.box });
    const pixels = await pixelsOf(page, png, 7);
    let least = Infinity;
    for (let p of pixels) {
      for (const [r, g, bl, a = 1] of [...b.layers].reverse()) p = [r * a + p[0] * (1 - a), g * a + p[1] * (1 - a), bl * a + p[2] * (1 - a)];
      least = Math.min(least, contrast(b.colour, p));
    }
    if (least < 4.5) worst.push(`"${b.text}" ${least.toFixed(2)}:1`);
  }
  await hook(() => {
    for (const id of ['ui', 'anchors', 'ads']) document.getElementById(id).style.visibility = '';
    document.querySelectorAll('.hints, .options-button').forEach((e) => (e.style.visibility = ''));
    window.focusedBefore?.focus({ preventScroll: true });
  });
  return { measured: boxes.length, worst };
}

async function checkHere(what) {
  assert.deepEqual(await axeViolations(), [], `axe on ${what}`);
  const seen = await contrastOverTheView();
  assert.deepEqual(seen.worst, [], `words over the view on ${what} (${seen.measured} measured)`);

}

test('keyboard alone plays level 1 from the menu to its completion panel and back, passing axe on the way', async () => {
  await until('the menu', async () => (await focused()) === 'Play', 20);
  await checkHere('the menu');
  await page.keyboard.press('Enter');
  await until('the day buttons', async () => (await focused()) === '1. Reception', 10);
  await page.keyboard.press('Escape');
  await until('Escape back to the first page', async () => (await focused()) === 'Play', 10);
  await page.keyboard.press('Enter');
  await until('the day buttons again', async () => (await focused()) === '1. Reception', 10);
  await page.keyboard.press('Enter');

  await page.locator('.ad-full').waitFor({ state: 'visible', timeout: 10000 });
  assert.equal(await hook(() => document.getElementById('ui').inert), true, 'the game under the ad is inert');
  await page.keyboard.press('Tab');
  assert.equal(await hook(() => document.activeElement.closest('#ui') === null), true, 'Tab reaches nothing under the ad');
  await checkHere('an open ad');
  await until('level 1', async () => (await scene()) === 'Level1', 30);
  await page.locator('.ad-full').waitFor({ state: 'hidden', timeout: 15000 });
  await page.getByText('Walk the doctor with the arrow keys').waitFor({ state: 'visible', timeout: 5000 });
  await page.screenshot({ path: resolve(outDir, 'phone-hint-keys.png') });
  await checkHere('a level with its panel');

  await walkWithKeys(page, 'place_1', async () => (await hook(() => window.hospital.camera()?.name)) === 'Talking_Camera');
  assert.equal(await page.getByText('Walk the doctor with the arrow keys').isVisible(), false, 'the hint is gone once the doctor walked');
  await until('the pause button', async () => (await focused()) === 'Pause', 30);
  await page.keyboard.press('Escape');
  await until('the pause panel', async () => (await focused()) === 'Resume', 10);
  await checkHere('the pause panel');
  await page.keyboard.press('Enter');
  await until('play again', async () => (await focused()) === 'Pause', 10);

  await until('the ward door', async () => (await hook(() => window.hospital.object('place_2').active)), 20);
  await walkWithKeys(page, 'place_2', async () => !(await hook(() => window.hospital.object('place_2').active)));
  await until('the completion panel', async () => (await focused())?.startsWith('Continue'), 40);
  assert.equal(await focused(), 'Continue to the menu', 'the button says where it goes');
  await checkHere('the completion panel');
  for (const size of [SIDEWAYS, { width: 640, height: 360 }, { width: 390, height: 844 }]) {
    await page.setViewportSize(size);
    await sleep(400);
    assert.deepEqual(await bannerProblems(page), [], `the completion panel beside the banner at ${size.width}x${size.height}`);
  }
  await page.screenshot({ path: resolve(outDir, 'phone-complete-upright.png') });
  await page.setViewportSize(SIDEWAYS);
  await sleep(200);
  await page.keyboard.press('Enter');
  await until('the menu again', async () => (await scene()) === 'MENUU' && (await focused()) === 'Play', 20);
  assert.deepEqual(errors, []);
});

test('at 200 % zoom every button of the menu and of a level can be reached', async () => {
  const zoomed = await site.browser.newContext({ viewport: { width: 422, height: 195 }, deviceScaleFactor: 2, serviceWorkers: 'block' });
  const z = await zoomed.newPage();
  await z.goto(site.server.url);
  await z.getByRole('button', { name: 'Play', exact: true }).click();
  await z.getByRole('button', { name: '1. Reception', exact: true }).waitFor({ state: 'visible' });
  const unreachable = await z.evaluate(() => [...document.querySelectorAll('#ui .button')].filter((b) => b.offsetParent !== null).filter((b) => {
    b.scrollIntoView({ block: 'nearest' });
    const r = b.getBoundingClientRect();
    return r.top < 0 || r.bottom > innerHeight + 0.5 || r.left < 0 || r.right > innerWidth + 0.5;
  }).map((b) => b.textContent));
  assert.deepEqual(unreachable, [], 'each day button scrolls into view');
  await z.getByRole('button', { name: '1. Reception', exact: true }).click();
  await until('level 1 at 200 %', async () => (await z.evaluate(() => window.hospital.scene())) === 'Level1', 30);
  await z.locator('.ad-full').waitFor({ state: 'hidden', timeout: 15000 });
  await walkWithKeys(z, 'place_1', async () => (await z.evaluate(() => window.hospital.camera()?.name)) === 'Talking_Camera');
  const pause = z.getByRole('button', { name: 'Pause', exact: true });
  await pause.waitFor({ state: 'visible', timeout: 30000 });
  await pause.scrollIntoViewIfNeeded();
  const r = await pause.boundingBox();
  assert.ok(r.y >= 0 && r.y + r.height <= 195 + 0.5, `the pause button is in reach (${r.y}..${r.y + r.height})`);
  await zoomed.close();
});

test('the page allows zoom and keeps touches on the view out of scrolling and pinching', async () => {
  const viewport = await hook(() => document.querySelector('meta[name=viewport]').content);
  assert.doesNotMatch(viewport, /user-scalable\s*=\s*no|maximum-scale\s*=\s*1(\.0)?\b/);
  const actions = await hook(() => ['view', 'joystick'].map((id) => getComputedStyle(document.getElementById(id)).touchAction));
  assert.deepEqual(actions, ['none', 'none']);
});
