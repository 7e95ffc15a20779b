// What the browser tests share: the game served by `hospital serve` on a free port of
// 127.0.0.1 (it picks one for port 0), and Debian's Chromium driven through playwright-core.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const topDir = resolve(webDir, '..');
export const hospitalBin = resolve(topDir, process.env.HOSPITAL_BIN ?? 'build/release/hospital');
export const pageDir = resolve(webDir, 'dist');
export const outDir = resolve(webDir, 'test-output');

// Starts the server (on the built page, or on `dir`) and resolves with its address once it
// says where it listens; with HOSPITAL_URL set, the tests use a server that is already
// running there instead.
export async function startServer(dir = pageDir) {
  if (process.env.HOSPITAL_URL && dir === pageDir) return { url: new URL('./', process.env.HOSPITAL_URL).href, stop: async () => {} };
  for (const [what, path] of [['the hospital command', hospitalBin], ['the built page', resolve(dir, 'index.html')]]) {
    if (!existsSync(path)) throw new Error(`${path}: ${what} is missing (build it first; see README)`);
  }
  const child = spawn(hospitalBin, ['serve', '--port', '0', '--dir', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`hospital serve said nothing of its address in 10 s:\n${said}`)), 10000);
    const listen = (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:\d+\/?/);
      if (found) {
        clearTimeout(timer);
        ok(found[0].endsWith('/') ? found[0] : `${found[0]}/`);
      }
    };
    child.stdout.on('data', listen);
    child.stderr.on('data', listen);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`hospital serve ended with status ${code}:\n${said}`));
    });
  });
  return {
    url,
    stop: () => new Promise((ok) => {
      if (child.exitCode !== null) return ok();
      child.once('exit', ok);
      child.kill('SIGTERM');
    }),
  };
}

// The built page served and a browser for a file's tests: started before the first, ended
// after the last (`site.server`, `site.browser`); `opened(site)` runs once both are up.
export function servedGame(opened = async () => {}) {
  const site = {};
  before(async () => {
    mkdirSync(outDir, { recursive: true });
    site.server = await startServer();
    site.browser = await launchBrowser();
    await opened(site);
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.stop();
  });
  return site;
}

export function launchBrowser(extra = []) {
  const args = [
    ...extra,
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

// A page that gathers every console error and uncaught exception it meets.
export async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  return { page, errors };
}

// A screenshot's pixels, every step-th, as [r, g, b], decoded by the browser.
export function pixelsOf(page, png, step) {
  return page.evaluate(async ({ b64, step }) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height).data;
    const out = [];
    for (let k = 0; k < d.length; k += 4 * step) out.push([d[k], d[k + 1], d[k + 2]]);
    return out;
  }, { b64: png.toString('base64'), step });
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Asks check() every tenth of a second until it answers something true, and gives that.
export async function until(what, check, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what}`);
    await sleep(100);
  }
}

// The direction from the doctor to a target in the view's terms: x to the right, y ahead.
export async function viewDirection(page, target) {
  return page.evaluate((t) => {
    const me = window.hospital.object('player').position;
    const to = window.hospital.object(t).position;
    const f = window.hospital.camera().forward;
    const n = Math.hypot(f[0], f[2]) || 1;
    const ax = f[0] / n, az = f[2] / n;
    const dx = to[0] - me[0], dz = to[2] - me[2];
    const d = Math.hypot(dx, dz) || 1;
    return { right: (dx * az - dz * ax) / d, ahead: (dx * ax + dz * az) / d, distance: d };
  }, target);
}

// Walks with WASD, choosing the keys again every tenth of a second, until done() holds.
export async function walkWithKeys(page, target, done) {
  const held = new Set();
  const want = async (keys) => {
    for (const k of [...held]) if (!keys.includes(k)) { await page.keyboard.up(k); held.delete(k); }
    for (const k of keys) if (!held.has(k)) { await page.keyboard.down(k); held.add(k); }
  };
  try {
    await until(`the doctor to reach ${target} by keys`, async () => {
      if (await done()) return true;
      const v = await viewDirection(page, target);
      const keys = [];
      if (v.ahead > 0.38) keys.push('KeyW');
      if (v.ahead < -0.38) keys.push('KeyS');
      if (v.right > 0.38) keys.push('KeyD');
      if (v.right < -0.38) keys.push('KeyA');
      await want(keys);
      return false;
    }, 40);
  } finally {
    await want([]);
  }
}

// What the rectangle banner covers, at the window's present size: the persons shown, any
// button, any panel; and panels too narrow to read or buttons off the screen.
export function bannerProblems(page) {
  return page.evaluate(() => {
    const banner = [...document.querySelectorAll('.ad-banner')].find((b) => !b.hidden && b.textContent.includes('rectangle'));
    if (!banner) return ['no rectangle banner shown'];
    const r = banner.getBoundingClientRect();
    const under = (a) => a.x < r.right && a.x + a.width > r.left && a.y < r.bottom && a.y + a.height > r.top;
    const problems = [];
    for (const name of window.hospital.persons()) {
      const box = window.hospital.screenBox(name);
      if (box && under(box)) problems.push(`${name} under the banner`);
    }
    for (const el of document.querySelectorAll('#ui .button, #ui .panel, .options-button')) {
      if (el.offsetParent === null || getComputedStyle(el).display === 'none') continue;
      const b = el.getBoundingClientRect();
      const what = `${el.className.split(' ')[0]} "${el.textContent.slice(0, 20)}"`;
      if (under(b)) problems.push(`${what} under the banner`);
      if (b.left < 0 || b.top < 0 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5) problems.push(`${what} off the screen`);
      if (el.classList.contains('panel') && b.width < 280) problems.push(`${what} only ${Math.round(b.width)} px wide`);
    }
    return problems;
  });
}
