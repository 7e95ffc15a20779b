// How persons and the set are drawn. Without a browser: every person of every scene, in
// every pose kind, stays inside the boxes docs/scenes.md gives that pose. In the browser:
// a figure's pose follows the runtime's fade, the still set costs few draw calls, and
// nothing the view does makes WebGL complain.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { Vector3 } from 'three';
import { Figure } from '../src/figures.js';
import { launchBrowser, openPage, sleep, startServer, topDir } from './harness.js';

const TOLERANCE = 0.02;

function persons() {
  const dir = resolve(topDir, 'scenes');
  const list = JSON.parse(readFileSync(resolve(dir, 'build.json'), 'utf8')).scenes;
  const found = [];
  const walk = (objects) => {
    for (const o of objects ?? []) {
      if (o.look?.shape === 'person') found.push({ name: o.name, look: o.look });
      walk(o.children);
    }
  };
  for (const f of list) walk(JSON.parse(readFileSync(resolve(dir, f), 'utf8')).objects);
  return found;
}

// The boxes of each pose kind: [x half-width, z from, z to, height from, height to], heights
// from the feet (f) or from the rest (r), as docs/scenes.md gives them.
const SEATED = [[0.25, -0.2, 0.3, 'r', 0, 'r', 0.9], [0.22, 0, 0.5, 'r', 0, 'r', 0.2], [0.2, 0.3, 0.55, 'f', 0, 'r', 0]];
const VOLUMES = {
  idle: [[0.25, -0.25, 0.25, 'f', 0, 'f', 1.8]],
  walk: [[0.3, -0.3, 0.3, 'f', 0, 'f', 1.8]],
  sit: SEATED,
  lie: [[0.3, -0.95, 0.95, 'r', 0, 'r', 0.35]],
};
for (const kind of ['talk', 'wave', 'check']) VOLUMES[kind] = VOLUMES.idle;
for (const kind of ['sit_talk', 'write']) VOLUMES[kind] = SEATED;

const inside = (boxes, p, rest) => boxes.some(([x, z0, z1, b0, h0, b1, h1]) => {
  const y0 = (b0 === 'r' ? rest : 0) + h0, y1 = (b1 === 'r' ? rest : 0) + h1;
  return Math.abs(p.x) <= x + TOLERANCE && p.z >= z0 - TOLERANCE && p.z <= z1 + TOLERANCE &&
    p.y >= y0 - TOLERANCE && p.y <= y1 + TOLERANCE;
});

test('every person stays inside the boxes of each pose kind', () => {
  const seen = new Set();
  const v = new Vector3();
  for (const { name, look } of persons()) {
    const figure = new Figure(look.role, look.colour, look.label, name);
    const key = `${figure.scale}|${look.role}|${look.colour}`;
    if (seen.has(key)) continue;
    seen.add(key);
    for (const [kind, boxes] of Object.entries(VOLUMES)) {
      const lying = kind === 'lie';
      const rest = lying ? 0.6 : 0.45;
      // A walk is checked round its whole cycle; the others at several moments of their gesture.
      for (let k = 0; k < 12; k++) {
        figure.stride(figure.cycle / 12);
        figure.pose(kind, kind, 1, k * 0.37, rest);
        const count = figure.geometry.attributes.position.count;
        for (let i = 0; i < count; i++) {
          figure.vertex(i, v);
          assert.ok(inside(boxes, v, rest),
            `${name} (${look.role}) in pose ${kind}: a point at x ${v.x.toFixed(2)}, y ${v.y.toFixed(2)}, z ${v.z.toFixed(2)} is outside the pose's boxes`);
        }
      }
    }
  }
});

let server;
let browser;
let page;
let errors;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, serviceWorkers: 'block' });
  ({ page, errors } = await openPage(context, server.url));
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('button', { name: '1. Reception', exact: true }).click();
  await page.waitForFunction(() => window.hospital.camera()?.name === 'player_camera', null, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Level 1 opens with its panel over the reception's sign: no sign shows cut by a panel.
test('no sign in the view is cut by a panel', async () => {
  await sleep(500);
  const { panels, cut } = await page.evaluate(() => {
    const shown = (el) => el.offsetParent !== null && getComputedStyle(el).visibility !== 'hidden';
    const boxes = (sel) => [...document.querySelectorAll(sel)].filter(shown).map((el) => ({ text: el.textContent, r: el.getBoundingClientRect() }));
    const meet = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
    const panels = boxes('#ui .panel');
    const cut = boxes('.sign').filter((s) => panels.some((p) => meet(s.r, p.r))).map((s) => s.text);
    return { panels: panels.length, cut };
  });
  assert.ok(panels > 0, 'level 1 starts with its panel shown');
  assert.deepEqual(cut, []);
});

// Samples the doctor's drawn pose on every animation frame for a while.
const sample = (ms) => page.evaluate((ms) => new Promise((done) => {
  const out = [];
  const end = performance.now() + ms;
  const f = () => {
    out.push(window.hospital.figure('player'));
    if (performance.now() < end) requestAnimationFrame(f);
    else done(out);
  };
  requestAnimationFrame(f);
}), ms);

test('a doctor who stops walking settles into standing as the fade runs, not at once', async () => {
  await page.keyboard.down('KeyW');
  await sleep(1200);
  const walking = await sample(400);
  await page.keyboard.up('KeyW');
  const stopping = await sample(1500);
  const swing = Math.max(...walking.map((s) => Math.abs(s.hipL)));
  assert.ok(swing > 0.05, `the walking doctor's legs swing (largest hip angle ${swing.toFixed(3)})`);
  const fading = stopping.filter((s) => s.blend > 0 && s.blend < 1);
  assert.ok(fading.length >= 3, `the fade into standing is drawn over several frames (${fading.length})`);
  // The legs' swing is the walk's share of the pose: at most (1 - blend) of its full swing.
  for (const s of fading) assert.ok(Math.abs(s.hipL) <= (1 - s.blend) * swing + 1e-3, `hip ${s.hipL} at blend ${s.blend}`);
  const settled = stopping[stopping.length - 1];
  assert.equal(settled.blend, 1);
  assert.equal(settled.hipL, 0, 'once settled the doctor stands straight');
});

test('the still set is merged into few draw calls, and WebGL reports no error', async () => {
  const { calls, things } = await page.evaluate(() => ({ calls: window.hospital.drawCalls(), things: window.hospital.thingsInView() }));
  assert.ok(things > 20, `level 1 has its set in the view (${things} things)`);
  assert.ok(calls <= 30 && calls < things, `${calls} draw calls for ${things} things`);
  assert.deepEqual(errors, []);
});
