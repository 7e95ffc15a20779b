// The player's progress in the browser store: a browser killed right after a completion
// was shown as kept still opens level 2 on its next start; stored items that cannot be read
// are told to the player by name and hide nothing else; a localStorage that refuses every
// write hides nothing committed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { launchBrowser, startServer, until, walkWithKeys } from './harness.js';

let server;

before(async () => {
  server = await startServer();
});

after(async () => {
  await server?.stop();
});

// Chromium as its own process on a lasting profile, so that the test can kill exactly it.
async function startChromium(profile) {
  const args = [
    '--headless=new', '--remote-debugging-port=0', `--user-data-dir=${profile}`,
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // In a process group of its own, so that its helpers (renderer, GPU, crash handler) end
  // with it instead of writing on in the profile.
  const child = spawn('/usr/bin/chromium', [...args, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let said = '';
  const endpoint = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`chromium said nothing of its address in 20 s:\n${said}`)), 20000);
    child.stderr.on('data', (chunk) => {
      said += chunk;
      const found = said.match(/DevTools listening on (ws:\/\/\S+)/);
      if (found) {
        clearTimeout(timer);
        ok(found[1]);
      }
    });
    child.once('exit', (code) => fail(new Error(`chromium ended with status ${code}:\n${said}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  return { child, browser, context: browser.contexts()[0] };
}

// Ends the browser's processes with the signal and waits until every one is gone.
async function stopChromium(child, signal) {
  const group = () => {
    try {
      process.kill(-child.pid, 0);
      return true;
    } catch {
      return false;
    }
  };
  if (child.exitCode === null && child.signalCode === null) {
    const gone = new Promise((ok) => child.once('exit', ok));
    process.kill(-child.pid, signal);
    await gone;
  } else if (group()) {
    process.kill(-child.pid, signal);
  }
  for (let tries = 0; tries < 100 && group(); tries++) await new Promise((ok) => setTimeout(ok, 50));
  if (group()) process.kill(-child.pid, 'SIGKILL');
}

const button = (page, text) => page.getByRole('button', { name: text, exact: true });
const cameraName = (page) => page.evaluate(() => window.hospital.camera()?.name ?? null);

test('a browser killed right after a completion shown as kept opens level 2 on its next start', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'hospital-profile-'));
  const browsers = [];
  try {
    const first = await startChromium(profile);
    browsers.push(first);
    const page = await first.context.newPage();
    await page.setViewportSize({ width: 844, height: 390 });
    await page.goto(server.url);
    await button(page, 'Play').click();
    await button(page, '1. Reception').click();
    await until('the doctor to be seen', async () => (await cameraName(page)) === 'player_camera');
    await page.locator('.ad-full').waitFor({ state: 'hidden', timeout: 10000 });
    await walkWithKeys(page, 'place_1', async () => (await cameraName(page)) === 'Talking_Camera');
    await until('the ward door to be shown', () => page.evaluate(() => window.hospital.object('place_2')?.active), 40);
    await walkWithKeys(page, 'place_2', () => page.evaluate(() => !window.hospital.object('place_2').active));
    await page.getByText('Level complete').waitFor({ state: 'visible', timeout: 40000 });
    await page.getByText('Progress kept').waitFor({ state: 'visible', timeout: 10000 });
    await stopChromium(first.child, 'SIGKILL');

    const second = await startChromium(profile);
    browsers.push(second);
    const again = await second.context.newPage();
    await again.goto(server.url);
    await button(again, 'Play').click();
    await button(again, "2. The maid's report").waitFor({ state: 'visible' });
    assert.equal(await button(again, "2. The maid's report").isEnabled(), true, 'level 2 is open');
  } finally {
    for (const b of browsers) await stopChromium(b.child, 'SIGTERM');
    rmSync(profile, { recursive: true, force: true });
  }
});

test('stored items that cannot be read are named to the player and hide no other', async () => {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    await context.addInitScript(() => {
      if (localStorage.getItem('hospital.pref.unlock2') !== null) return;
      localStorage.setItem('hospital.pref.unlock2', ' 1');
      localStorage.setItem('hospital.pref.odd\u0000key', '1');
      localStorage.setItem('hospital.pref.unlock1', '1');
    });
    const page = await context.newPage();
    await page.goto(server.url);
    const note = page.locator('#unreadable');
    await note.waitFor({ state: 'visible' });
    const said = await note.innerText();
    assert.match(said, /"hospital\.pref\.unlock2": expected a 32-bit integer, found " 1"/);
    assert.match(said, /"hospital\.pref\.odd\\x00key": expected a key of printable UTF-8 text/);
    await button(page, 'Play').click();
    assert.equal(await button(page, "2. The maid's report").isEnabled(), true, 'the good item still reads');
    await context.close();
  } finally {
    await browser.close();
  }
});

test('progress committed to IndexedDB opens its level where localStorage refuses every write', async () => {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ serviceWorkers: 'block' });
    const page = await context.newPage();
    await page.goto(server.url);
    await button(page, 'Play').waitFor({ state: 'visible' });
    await page.evaluate(() => new Promise((ok, fail) => {
      const opening = indexedDB.open('hospital', 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore('prefs');
      opening.onerror = () => fail(opening.error);
      opening.onsuccess = () => {
        const tx = opening.result.transaction('prefs', 'readwrite', { durability: 'strict' });
        tx.objectStore('prefs').put('1', 'hospital.pref.unlock1');
        tx.oncomplete = () => ok();
        tx.onerror = () => fail(tx.error);
      };
    }));
    await context.addInitScript(() => {
      localStorage.clear();
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await page.reload();
    await button(page, 'Play').click();
    assert.equal(await button(page, "2. The maid's report").isEnabled(), true, 'the committed unlock reads');
    await context.close();
  } finally {
    await browser.close();
  }
});
