// The page as a phone game, by real input: modal panels hold the doctor still, the
// rectangle banner leaves the action and the buttons in view, bubbles point at their
// speakers, and the network's frequency cap keeps full-screen ads apart.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { speakersOf } from '../src/speakers.js';
import { bannerProblems, openPage, outDir, servedGame, sleep, topDir, until, walkWithKeys } from './harness.js';

const SIDEWAYS = { width: 844, height: 390 };
const SIZES = [SIDEWAYS, { width: 640, height: 360 }, { width: 390, height: 844 }];
const site = servedGame();

async function phone(viewport = SIDEWAYS, query = '', prefs = {}) {
  const context = await site.browser.newContext({ viewport, hasTouch: true, serviceWorkers: 'block' });
  await context.addInitScript((p) => {
    for (const [k, v] of Object.entries(p)) localStorage.setItem(`hospital.pref.${k}`, String(v));
  }, prefs);
  const { page, errors } = await openPage(context, `${site.server.url}${query}`);
  const button = (text) => page.getByRole('button', { name: text, exact: true });
  const hook = (f, arg) => page.evaluate(f, arg);
  return { context, page, errors, button, hook };
}

async function openLevel(p, day) {
  await p.button('Play').click();
  await p.page.getByRole('button', { name: new RegExp(`^${day}\\. `) }).click();
  await until(`level ${day} to load`, async () => (await p.hook(() => window.hospital.scene())) === `Level${day}`);
  await p.page.locator('.ad-full').waitFor({ state: 'hidden', timeout: 15000 });
}

const doctorAt = (p) => p.hook(() => window.hospital.object('player').position);
const moved = (a, b) => Math.hypot(a[0] - b[0], a[2] - b[2]);

// Holds a key for a while and says how far the doctor went meanwhile.
async function walkFor(p, key, ms) {
  const from = await doctorAt(p);
  await p.page.keyboard.down(key);
  await sleep(ms);
  await p.page.keyboard.up(key);
  await sleep(100);
  return moved(from, await doctorAt(p));
}

async function expectBannerClear(p, what, shot = null) {
  for (const size of SIZES) {
    await p.page.setViewportSize(size);
    await sleep(400);
    assert.deepEqual(await bannerProblems(p.page), [], `${what} at ${size.width}x${size.height}`);
    if (shot && size.height > size.width) await p.page.screenshot({ path: resolve(outDir, shot) });
  }
  await p.page.setViewportSize(SIDEWAYS);
}

test('a still view is not drawn again; the doctor stands still while the pause panel is up and walks again after Resume', async () => {
  const p = await phone();
  await openLevel(p, 1);
  assert.equal(await p.hook(() => document.body.classList.contains('can-move')), true, 'the joystick is offered in play');
  const hint = p.page.getByText('Touch the left half of the screen and drag to walk the doctor.');
  await hint.waitFor({ state: 'visible', timeout: 5000 });
  await p.page.screenshot({ path: resolve(outDir, 'phone-hint-touch.png') });
  // Once the fade is over nothing in the view moves (the nurse sits, the doctor waits).
  await sleep(1500);
  const drawn = await p.hook(() => window.hospital.framesDrawn());
  await sleep(600);
  assert.equal(await p.hook(() => window.hospital.framesDrawn()), drawn, 'a still view is not drawn again');
  assert.ok((await walkFor(p, 'ArrowUp', 600)) > 0.5, 'the doctor walks');
  assert.ok((await p.hook(() => window.hospital.framesDrawn())) > drawn + 10, 'and the view is drawn as he walks');
  await walkWithKeys(p.page, 'place_1', async () => (await p.hook(() => window.hospital.camera()?.name)) === 'Talking_Camera');
  assert.equal(await hint.isVisible(), false, 'the hint goes once the doctor has walked');
  await p.button('Pause').waitFor({ state: 'visible', timeout: 30000 });
  await p.button('Pause').click();
  await p.button('Resume').waitFor({ state: 'visible' });
  assert.equal(await p.page.locator('#joystick').isVisible(), false, 'no joystick on the pause panel');
  assert.ok((await walkFor(p, 'ArrowUp', 1500)) < 1e-6, 'the arrow keys do not walk the doctor while paused');
  assert.ok((await walkFor(p, 'ArrowDown', 1000)) < 1e-6, 'nor the other way');
  await expectBannerClear(p, 'the pause panel', 'phone-pause-upright.png');
  await p.page.screenshot({ path: resolve(outDir, 'phone-pause.png') });
  assert.equal(await p.hook(() => document.activeElement?.textContent), 'Resume', 'the keyboard\'s focus is on the panel\'s first button');
  assert.equal(await p.button('Save this play').count(), 0, 'the developer\'s tool needs ?dev');
  await p.page.keyboard.press('Escape');
  await p.button('Pause').waitFor({ state: 'visible' });
  assert.equal(await p.page.locator('#joystick').isVisible(), true, 'Escape resumed: the joystick is back');
  assert.ok((await walkFor(p, 'ArrowDown', 1000)) > 1, 'after Resume the doctor walks');
  assert.deepEqual(p.errors, []);
  await p.context.close();
});

test('a bubble stands over its speaker with its tail pointing at them', async () => {
  const p = await phone(SIDEWAYS, '', { unlock1: 1, unlock2: 1, unlock3: 1, unlock4: 1 });
  await openLevel(p, 5);
  const bubble = p.page.locator('.bubble:not(.edge):not([hidden])').first();
  await bubble.waitFor({ state: 'visible', timeout: 40000 });
  await sleep(500);
  const seen = await p.hook(() => {
    const el = [...document.querySelectorAll('.bubble:not(.edge)')].find((b) => !b.hidden);
    const r = el.getBoundingClientRect();
    const tail = parseFloat(getComputedStyle(el).getPropertyValue('--tail-x'));
    return { speaker: el.dataset.speaker, tip: { x: r.left + tail, y: r.bottom + 9 }, rect: { left: r.left, right: r.right, top: r.top, bottom: r.bottom }, box: window.hospital.screenBox(el.dataset.speaker) };
  });
  await p.page.screenshot({ path: resolve(outDir, 'phone-bubble.png') });
  assert.ok(seen.speaker && seen.box, `the bubble names a speaker in view (${seen.speaker})`);
  const { tip, box, rect } = seen;
  assert.ok(tip.x >= box.x - 12 && tip.x <= box.x + box.width + 12, `the tail (x ${tip.x}) points at ${seen.speaker} (${box.x}..${box.x + box.width})`);
  assert.ok(tip.y <= box.y + box.height * 0.25, `the tail ends at the head, not below it: ${JSON.stringify(seen)}`);
  assert.ok(rect.bottom <= box.y + 12, 'the bubble leaves the face free');
  assert.ok(rect.left >= 0 && rect.top >= 0 && rect.right <= SIDEWAYS.width && rect.bottom <= SIDEWAYS.height, 'the bubble stays on the screen');

  // The line is kept in the level's dialogue so far, under Options, with the sound settings.
  await p.button('Options').click();
  const said = await p.page.locator('.lines li').allTextContents();
  assert.ok(said.some((line) => line.includes('Good morning')), `the dialogue so far holds the line: ${said}`);
  assert.equal(await p.button('Full screen').isVisible(), await p.hook(() => document.fullscreenEnabled), 'full screen where the browser offers it');
  await p.page.getByLabel('Mute all sound').check();
  await p.button('Back to the game').click();

  // The phone turned upright: the speaker, far to the right, is out of the narrower view and
  // the bubble moves to the edge on their side, named.
  await p.page.setViewportSize({ width: 390, height: 844 });
  await until('an edge marker', async () => p.hook(() => document.querySelector('.bubble.edge:not([hidden])')?.dataset.name), 8);
  const edge = await p.hook(() => {
    const el = document.querySelector('.bubble.edge:not([hidden])');
    const r = el.getBoundingClientRect();
    return { name: el.dataset.name, marker: getComputedStyle(el, '::before').content, box: window.hospital.screenBox(el.dataset.speaker), r: { left: r.left, right: r.right, top: r.top, bottom: r.bottom } };
  });
  assert.ok(edge.marker.includes(edge.name), `the marker names the speaker (${edge.marker})`);
  assert.ok(edge.r.left >= 0 && edge.r.right <= 390 && edge.r.top >= 0 && edge.r.bottom <= 844, 'the marker stays on the screen');
  assert.ok(edge.box === null || edge.box.x > 390 || edge.box.x + edge.box.width < 0, 'the speaker is indeed out of view');
  await p.page.screenshot({ path: resolve(outDir, 'phone-edge-marker.png') });
  await p.page.setViewportSize(SIDEWAYS);

  // Leaving the level by a reload is asked first; the sound settings stay.
  const asked = [];
  p.page.on('dialog', (d) => {
    asked.push(d.type());
    d.accept();
  });
  await p.page.reload();
  assert.deepEqual(asked, ['beforeunload']);
  await p.button('Options').click();
  assert.equal(await p.page.getByLabel('Mute all sound').isChecked(), true, 'mute is kept across the reload');
  assert.deepEqual(p.errors, []);
  await p.context.close();
});

// Level 6 opens with three at once, their speakers out of view: every bubble stays whole on
// the screen, clear of the panels and of each other, sideways and upright, and none shows
// under the pause panel.
test('bubbles that come at once are all readable: none under a panel or another bubble, none while paused', async () => {
  const p = await phone(SIDEWAYS, '', { unlock1: 1, unlock2: 1, unlock3: 1, unlock4: 1, unlock5: 1 });
  await openLevel(p, 6);
  for (const size of [SIDEWAYS, { width: 390, height: 844 }]) {
    await p.page.setViewportSize(size);
    await until('two bubbles at once', async () => (await p.page.locator('.bubble:not([hidden])').count()) >= 2, 20);
    await sleep(300);
    const problems = await p.hook(({ width, height }) => {
      const box = (el) => el.getBoundingClientRect();
      const meet = (a, b) => a.left < b.right - 1 && a.right > b.left + 1 && a.top < b.bottom - 1 && a.bottom > b.top + 1;
      const bubbles = [...document.querySelectorAll('.bubble:not([hidden])')].map((el) => ({ text: el.textContent.slice(0, 30), r: box(el) }));
      const panels = [...document.querySelectorAll('#ui .panel')].filter((el) => el.offsetParent !== null).map(box);
      const found = [];
      bubbles.forEach((b, k) => {
        if (b.r.left < 0 || b.r.top < 0 || b.r.right > width || b.r.bottom > height) found.push(`${b.text}: off the screen`);
        if (panels.some((r) => meet(r, b.r))) found.push(`${b.text}: under a panel`);
        if (bubbles.slice(k + 1).some((o) => meet(o.r, b.r))) found.push(`${b.text}: over another bubble`);
      });
      return found;
    }, size);
    await p.page.screenshot({ path: resolve(outDir, `phone-bubbles-at-once-${size.width}x${size.height}.png`) });
    assert.deepEqual(problems, [], `at ${size.width}x${size.height}`);
  }
  // Under the pause panel what is said in the scene stands back, though the runtime still
  // holds it, and comes again after it.
  const bubbles = () => p.hook(() => [...document.querySelectorAll('.bubble')].map((el) => ({
    shown: !el.hidden, active: window.hospital.object(el.dataset.object)?.active === true,
  })));
  await p.page.setViewportSize(SIDEWAYS);
  await p.button('Go').click();
  await p.button('Pause').waitFor({ state: 'visible' });
  assert.ok((await bubbles()).some((b) => b.shown), 'bubbles are said on the way to the meeting');
  await p.button('Pause').click();
  await p.button('Resume').waitFor({ state: 'visible' });
  await sleep(200);
  const paused = await bubbles();
  assert.ok(paused.some((b) => b.active) && !paused.some((b) => b.shown), 'no bubble under the pause panel, though the runtime holds them');
  await p.button('Resume').click();
  await p.button('Pause').waitFor({ state: 'visible' });
  await sleep(200);
  const back = await bubbles();
  assert.ok(back.some((b) => b.shown) && back.every((b) => b.shown === b.active), 'after Resume the bubbles the runtime holds are back');
  assert.deepEqual(p.errors, []);
  await p.context.close();
});

// The scene as the runtime describes it: objects in scene order with their parent's index.
function described(file) {
  const objects = [];
  const walk = (o, parent) => {
    const index = objects.length;
    objects.push({ index, name: o.name, parent, look: o.look });
    for (const c of o.children ?? []) walk(c, index);
  };
  for (const o of JSON.parse(readFileSync(resolve(topDir, 'scenes', file), 'utf8')).objects) walk(o, -1);
  return objects;
}

test('every bubble of the levels is said by someone of its scene; level 3\'s "Doctor" by a doctor', () => {
  const cases = [
    { file: 'Level3.json', bubble: 'doctor_talk1', role: 'doctor' },
    { file: 'Level3.json', bubble: 'Doctor_talk2', role: 'doctor' },
    { file: 'Level3.json', bubble: 'patient_talk', role: 'patient' },
    { file: 'Level5.json', bubble: 'SeniorDoctorBubble', only: 'SeniorDoctor' },
  ];
  for (const c of cases) {
    const objects = described(c.file);
    const who = speakersOf(objects.find((o) => o.name === c.bubble), objects).map((s) => objects[s.index]);
    assert.ok(who.length > 0, `${c.file} ${c.bubble}`);
    if (c.role) assert.deepEqual([...new Set(who.map((o) => o.look.role))], [c.role], `${c.file} ${c.bubble}: ${who.map((o) => o.name)}`);
    if (c.only) assert.deepEqual(who.map((o) => o.name), [c.only], `${c.file} ${c.bubble}`);
  }
  for (let day = 1; day <= 10; day++) {
    const objects = described(`Level${day}.json`);
    for (const b of objects.filter((o) => o.look?.shape === 'bubble'))
      assert.ok(speakersOf(b, objects).length > 0, `Level${day} ${b.name} has someone to say it`);
  }
});
