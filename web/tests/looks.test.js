// How persons and the set are drawn. Without a browser: every person of every scene, in
// every pose kind, stays inside the boxes docs/scenes.md gives that pose. In the browser:
// a figure's pose follows the runtime's fade, the still set costs few draw calls, smoothed
// edges keep the picture's colours, and nothing the view does makes WebGL complain.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { BufferAttribute, BufferGeometry, Matrix4, MeshBasicMaterial, Scene, Vector3 } from 'three';
import { Figure, JOINTS } from '../src/figures.js';
import { People } from '../src/people.js';
import { launchBrowser, openPage, pixelsOf, sleep, startServer, topDir, until } from './harness.js';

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

// All persons are drawn as one: each vertex follows its own person's joints, a person put
// somewhere stands there in their pose, and a hidden one shrinks to nothing.
test('every person of the view is drawn where they stand, and a hidden one not at all', () => {
  const scene = new Scene();
  const shade = new BufferGeometry();
  shade.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 0, 1]), 3));
  shade.setAttribute('color', new BufferAttribute(new Float32Array(12), 4));
  shade.setIndex([0, 1, 2]);
  const people = new People(scene, shade, new MeshBasicMaterial());
  const a = new Figure('doctor', '#f4f4f4', 'Doctor', 'player');
  const b = new Figure('patient', '#9cc79a', 'Patient', 'p');
  for (const f of [a, b]) f.pose('idle', 'idle', 1, 0, 0.45);
  people.build([{ figure: a, shade: [0.75, 0.62] }, { figure: b, shade: [0.75, 0.62] }]);
  const table = () => people.skeleton.boneMatrices;
  assert.ok(table().every((v) => v === 0), 'nobody is drawn before they are placed');
  people.place(0, new Matrix4().makeTranslation(2, 0, -3), a);
  people.place(1, new Matrix4().makeTranslation(-1, 0, 4), b);
  // Vertex 0 of each body, drawn through the shared table, stands where its own figure says.
  const skinned = people.bodies.geometry.attributes;
  const first = [0, a.geometry.attributes.position.count];
  [[a, first[0], [2, 0, -3]], [b, first[1], [-1, 0, 4]]].forEach(([figure, v, [x, y, z]], slot) => {
    const joint = skinned.skinIndex.getX(v);
    assert.ok(joint >= slot * (JOINTS + 1) && joint < slot * (JOINTS + 1) + JOINTS, `vertex ${v} follows person ${slot}`);
    const drawn = new Vector3().fromBufferAttribute(skinned.position, v).applyMatrix4(new Matrix4().fromArray(table(), joint * 16));
    const own = figure.vertex(0, new Vector3()).add(new Vector3(x, y, z));
    assert.ok(drawn.distanceTo(own) < 1e-5, `person ${slot} is drawn at ${drawn.toArray()}, not ${own.toArray()}`);
  });
  people.hide(1);
  const stride = (JOINTS + 1) * 16;
  assert.ok(table().subarray(stride, 2 * stride).every((v) => v === 0), 'the hidden person shrinks to a point');
  assert.ok(table().subarray(0, stride).some((v) => v !== 0), 'the other stays drawn');
  assert.equal(scene.children.length, 2, 'one mesh of bodies and one of shades');
});

let server;
let browser;
let page;
let errors;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, serviceWorkers: 'block' });
  // At the top rung throughout: a loaded machine would have the view draw fewer pixels,
  // and these tests read its picture, not how it keeps time (resolution.test.js does).
  ({ page, errors } = await openPage(context, `${server.url}?rung=0`));
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  await page.getByRole('button', { name: '1. Reception', exact: true }).click();
  await page.waitForFunction(() => window.hospital.camera()?.name === 'player_camera', null, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The names the view has drawn over things, and which of them a shown panel cuts.
const namesCut = () => page.evaluate(async () => {
  const names = await window.hospital.labels();
  const meet = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
  const shown = [...document.querySelectorAll('#ui .panel')].filter((el) => el.offsetParent !== null).map((el) => el.getBoundingClientRect().toJSON());
  const box = (n) => ({ left: n.left, right: n.left + n.width, top: n.top, bottom: n.top + n.height });
  // Speech bubbles stand over names: what is said matters more than where.
  const bubbles = [...document.querySelectorAll('#anchors .bubble')].filter((el) => !el.hidden).map((el) => el.getBoundingClientRect().toJSON());
  return {
    names, panels: shown.length, boxes: shown, bubbles,
    cut: names.filter((n) => shown.some((p) => meet(box(n), p))).map((n) => n.text),
    under: names.filter((n) => bubbles.some((b) => meet(box(n), b))).map((n) => n.text),
  };
});

// Level 1 opens with its panel over the reception's sign: no sign shows cut by a panel.
test('no sign in the view is cut by a panel', async () => {
  await sleep(500);
  const { panels, cut } = await namesCut();
  assert.ok(panels > 0, 'level 1 starts with its panel shown');
  assert.deepEqual(cut, []);
});

// Samples the doctor's drawn pose on every animation frame for a while (each as the view
// has drawn it by then).
const sample = (ms) => page.evaluate((ms) => new Promise((done) => {
  const out = [];
  const end = performance.now() + ms;
  const f = () => {
    out.push(window.hospital.figure('player'));
    if (performance.now() < end) requestAnimationFrame(f);
    else done(Promise.all(out));
  };
  requestAnimationFrame(f);
}), ms);

test('a doctor who stops walking settles into standing as the fade runs, not at once', async () => {
  await page.keyboard.down('KeyW');
  await sleep(600);
  const walking = await sample(1200); // longer than a stride: its largest swing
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

// Level 1's mean colour, as the view draws it once the doctor stands at the start; `prepare`
// may change the browser the page opens in.
async function meanColour(query, prepare = async () => {}) {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, serviceWorkers: 'block' });
  await prepare(context);
  const opened = await openPage(context, `${server.url}${query}`);
  await opened.page.getByRole('button', { name: 'Play', exact: true }).click();
  await opened.page.getByRole('button', { name: '1. Reception', exact: true }).click();
  await opened.page.waitForFunction(() => window.hospital.camera()?.name === 'player_camera', null, { timeout: 30000 });
  await opened.page.locator('.ad-full').waitFor({ state: 'hidden', timeout: 15000 });
  await sleep(1000);
  const pixels = await pixelsOf(opened.page, await opened.page.locator('#view').screenshot(), 7);
  const mean = [0, 1, 2].map((c) => pixels.reduce((sum, p) => sum + p[c], 0) / pixels.length);
  const drawn = await opened.page.evaluate(() => window.hospital.framesDrawn());
  await context.close();
  return { mean, drawn, errors: opened.errors, text: mean.map((v) => v.toFixed(1)).join(', ') };
}

// Smoothed edges are drawn into a buffer of the view's own and copied onto the screen, with
// the programs that draw onto the screen: the picture keeps its light and colours, and only
// its edges change. (Drawn without the screen's tone and colours it would be far darker.)
test('the view draws the same colours with its edges smoothed as without', async () => {
  const smooth = await meanColour('?rung=0');
  const plain = await meanColour('?rung=1');
  for (const [name, m] of [['smoothed', smooth], ['plain', plain]]) assert.deepEqual(m.errors, [], name);
  assert.ok(plain.mean.every((v) => v > 60), `the plain view is lit (mean colour ${plain.text})`);
  assert.ok(smooth.mean.every((v, c) => Math.abs(v - plain.mean[c]) < 3), `mean colour smoothed ${smooth.text}, plain ${plain.text}`);
});

// The view draws on a thread of its own where the browser can hand it the canvas; where it
// cannot, or where that thread has no WebGL 2, the same view draws on the page's thread.
test("a browser that cannot draw off the page's thread gets the same view on it", async () => {
  const own = await meanColour('?rung=0');
  const noHandOver = await meanColour('?rung=0', (context) => context.addInitScript(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  }));
  // A view thread that finds no WebGL 2 says so at once; the canvas it was handed is lost to it.
  const noWebGL = await meanColour('?rung=0', (context) => context.route('**/assets/view-worker-*.js', (route) => route.fulfill({
    contentType: 'text/javascript',
    headers: { 'Cross-Origin-Embedder-Policy': 'require-corp' }, // as the page is
    body: "self.onmessage = (e) => { if (e.data.kind === 'open') self.postMessage({ kind: 'opened', ok: false }); };",
  })));
  // Without memory shared between the threads each frame goes to the view in a message.
  const noSharing = await meanColour('?rung=0', (context) => context.addInitScript(() => {
    delete window.SharedArrayBuffer;
  }));
  const ways = [['no canvas to hand over', noHandOver], ['no WebGL 2 on the view thread', noWebGL], ['no shared memory', noSharing]];
  for (const [name, m] of ways) {
    assert.deepEqual(m.errors, [], name);
    assert.ok(m.drawn > 0, `${name}: the view is drawn (${m.drawn} frames)`);
    assert.ok(m.mean.every((v, c) => Math.abs(v - own.mean[c]) < 3), `${name}: mean colour ${m.text}, on the view's thread ${own.text}`);
  }
});

// The view draws the reception's name over its sign itself, once the nurse has greeted the
// doctor: the picture shows the sign's light face and dark edge where the view says it drew
// it, and no panel cuts it.
test('the reception sign is drawn where the view says, clear of the panels', async () => {
  await page.keyboard.down('KeyW');
  await sleep(4000);
  await page.keyboard.up('KeyW');
  // A picture taken while the view's names, the page's panels and its bubbles stood still
  // (the same on two looks before it and just after), with no bubble over the sign.
  // (The view's picture reaches the screen a moment after it is drawn: the sign must have
  // stood there on the look before too.)
  let last = '';
  const { sign, cut, shot } = await until('the reception sign in the view, still', async () => {
    const before = await namesCut();
    const sign = before.names.find((n) => n.text === 'Reception');
    const was = last;
    last = JSON.stringify(before);
    if (!sign || before.under.includes('Reception') || last !== was) return null;
    const shot = await page.screenshot({ clip: { x: sign.left, y: sign.top, width: sign.width, height: sign.height } });
    const after = await namesCut();
    return JSON.stringify(after) === last && { sign, cut: before.cut, shot };
  }, 20);
  assert.deepEqual(cut, []);
  assert.ok(sign.width > 60 && sign.height > 20, `a sign of readable size (${sign.width} by ${sign.height} px)`);
  const pixels = await pixelsOf(page, shot, 1);
  const near = (p, c) => p.every((v, k) => Math.abs(v - c[k]) < 24);
  const face = pixels.filter((p) => near(p, [244, 244, 244])).length / pixels.length;
  const edge = pixels.filter((p) => near(p, [27, 79, 114])).length / pixels.length;
  assert.ok(face > 0.4, `mostly the sign's light face (${(face * 100).toFixed(0)}%)`);
  assert.ok(edge > 0.08, `with its dark edge and words (${(edge * 100).toFixed(0)}%)`);
});
