// Renders the moments each level's walkthrough passes (its start, each camera cut, the
// completion panel) through the browser player in headless Chromium, as PNG files.
//
//   node pictures.js [--page DIR] [--hospital BIN] [--out DIR] [--levels 1,2,...]
//                    [--starts-only] [--check] [--size WxH] [--sheet FILE]
//
// The autopilot plays each level natively with `hospital play --record`; the page then
// replays that recording (?replay=FILE), so what it draws is the very walkthrough that
// `hospital check` proves. --check fails unless every level's start differs from every
// other level's, no picture is blank and no figure is inside furniture as it is taken (the
// runtime's own check of posed figures, read through the page's test hook just before and
// just after the picture). --sheet writes one small picture of them all: the
// menu's title set and, per level, the last picture of the camera its story is about.
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const topDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

function options(argv) {
  const o = {
    page: resolve(topDir, 'web/dist'),
    hospital: resolve(topDir, 'build/release/hospital'),
    out: resolve(topDir, 'build/pictures'),
    levels: null,
    startsOnly: false,
    check: false,
    size: { width: 640, height: 360 },
  };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a}: expected a value, found nothing`);
      return argv[++i];
    };
    if (a === '--page') o.page = resolve(value());
    else if (a === '--hospital') o.hospital = resolve(value());
    else if (a === '--out') o.out = resolve(value());
    else if (a === '--levels') {
      const v = value();
      o.levels = v.split(',').map((s) => {
        if (!/^[0-9]+$/.test(s)) throw new Error(`--levels: expected level numbers such as 1,2,3, found "${v}"`);
        return Number(s);
      });
    } else if (a === '--sheet') o.sheet = resolve(value());
    else if (a === '--starts-only') o.startsOnly = true;
    else if (a === '--check') o.check = true;
    else if (a === '--size') {
      const v = value();
      const m = /^([0-9]{2,4})x([0-9]{2,4})$/.exec(v);
      if (!m) throw new Error(`--size: expected WIDTHxHEIGHT such as 640x360, found "${v}"`);
      o.size = { width: Number(m[1]), height: Number(m[2]) };
    } else throw new Error(`${a}: not an option (--page, --hospital, --out, --levels, --starts-only, --check, --size, --sheet)`);
  }
  for (const [what, path] of [['the built page', join(o.page, 'index.html')], ['the hospital command', o.hospital]])
    if (!existsSync(path)) throw new Error(`${path}: ${what} is missing (build it first; see README)`);
  return o;
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
const MENU_FRAMES = 540; // 9 s
const AD_NOTICE_MS = 1300; // the ad network's loading notice, up for 1 s

// The page's own copy of the scenes is the one the recordings are made on: the build's
// bundle of them (assets/scenes-HASH.json, file name to text), laid out as a scenes folder.
function unpackScenes(site) {
  const bundle = readdirSync(join(site, 'assets')).find((n) => /^scenes-.*\.json$/.test(n));
  if (!bundle) throw new Error(`${join(site, 'assets')}: the page holds no scenes bundle (scenes-HASH.json)`);
  const dir = join(site, 'scenes');
  mkdirSync(dir, { recursive: true });
  for (const [name, text] of Object.entries(JSON.parse(readFileSync(join(site, 'assets', bundle), 'utf8'))))
    writeFileSync(join(dir, name), text);
}

function levelCount(site) {
  const build = JSON.parse(readFileSync(join(site, 'scenes', 'build.json'), 'utf8'));
  return build.scenes.length - 1;
}

// Each level played natively from the menu, the ones before it completed, as a recording.
function record(o, site, levels) {
  const dir = join(site, 'recordings');
  mkdirSync(dir, { recursive: true });
  const prefs = join(dir, 'prefs.db');
  const last = Math.max(...levels);
  for (let k = 1; k <= last; ++k) {
    const file = join(dir, `level${k}.json`);
    execFileSync(o.hospital, ['play', '--level', String(k), '--prefs', prefs, '--scenes', join(site, 'scenes'),
      '--record', file], { stdio: 'ignore' });
    const play = JSON.parse(readFileSync(file, 'utf8'));
    // The autopilot leaves the completion panel by one of its buttons as soon as the day is
    // recorded; the player of the pictures stays on it, as a player reading it would.
    const leaving = play.steps.findLastIndex((step) => String(step.press ?? '').startsWith('Panel3'));
    if (leaving >= 0) play.steps.splice(leaving);
    // The player lingers on the menu until its fade from black has cleared, so that its
    // title set can be seen; nothing of the level depends on how long that takes.
    if (k === 1) play.steps.unshift({ frames: MENU_FRAMES });
    writeFileSync(file, JSON.stringify(play));
  }
  rmSync(prefs);
}

async function serve(o, site) {
  const child = spawn(o.hospital, ['serve', '--port', '0', '--dir', site], { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`hospital serve said nothing of its address in 10 s:\n${said}`)), 10000);
    const listen = (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:\d+/);
      if (found) {
        clearTimeout(timer);
        ok(`${found[0]}/`);
      }
    };
    child.stdout.on('data', listen);
    child.stderr.on('data', listen);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`hospital serve ended with status ${code}:\n${said}`));
    });
  });
  return { url, stop: () => new Promise((ok) => (child.exitCode !== null ? ok() : (child.once('exit', ok), child.kill('SIGTERM')))) };
}

// What the page shows now, read through its test hook.
const state = (page) => page.evaluate(() => {
  const h = window.hospital;
  if (!h) return null;
  const panel = h.object('Panel3');
  return { scene: h.scene(), camera: h.camera()?.name ?? null, complete: !!(panel && panel.active) };
});

const figureClashes = (page) => page.evaluate(() => window.hospital?.figureClashes() ?? []);

// A full-screen ad (the interstitial at a level's start or its end) is waited out first;
// one that comes as the picture is taken has it taken again once the ad is gone.
async function shoot(page, file, shots, clashes) {
  const ad = page.locator('.ad-full');
  for (let tries = 0; tries < 5; tries++) {
    await ad.waitFor({ state: 'hidden', timeout: 20000 });
    await sleep(300);
    const before = await figureClashes(page);
    if (await ad.isVisible()) continue;
    await page.screenshot({ path: file });
    if (await ad.isVisible()) continue;
    const after = await figureClashes(page);
    shots.push(file);
    for (const c of new Set([...before, ...after])) clashes.push(`${file}: ${c}`);
    return;
  }
  throw new Error(`${file}: a full-screen ad covered the view at every try`);
}

// Replays one level's recording and photographs its moments as they come.
async function level(browser, o, url, k, shots, clashes) {
  const context = await browser.newContext({ viewport: o.size, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${url}?replay=recordings/level${k}.json&rung=0`); // every picture smooth, at the full resolution
  const name = `Level${k}`;
  let camera = null;
  let menu = k !== 1; // the title set is photographed once, on the way to level 1
  let cut = 0;
  const end = Date.now() + 240000;
  try {
    for (;;) {
      if (Date.now() > end) throw new Error(`level ${k}: the replay did not reach the completion panel in 4 minutes`);
      if (errors.length) throw new Error(`level ${k}: the page failed: ${errors[0]}`);
      const s = await state(page);
      if (!menu && s && s.scene === 'MENUU') {
        menu = true;
        await sleep((MENU_FRAMES / 60) * 1000 - 500); // the replay keeps the page's 60 frames a second
        await shoot(page, join(o.out, 'menu.png'), shots, clashes);
      }
      if (s && s.scene === name) {
        if (camera === null) {
          await sleep(800); // the fade from the loading page
          camera = (await state(page)).camera;
          await shoot(page, join(o.out, `level${k}-start.png`), shots, clashes);
          if (o.startsOnly) return;
        } else if (s.complete) {
          // The game asks for an interstitial as it shows the panel: its loading notice
          // stands for a second, then the ad, and the view the player stays on is under it.
          await sleep(AD_NOTICE_MS);
          await shoot(page, join(o.out, `level${k}-complete.png`), shots, clashes);
          return;
        } else if (s.camera && s.camera !== camera) {
          camera = s.camera;
          cut += 1;
          await sleep(400);
          await shoot(page, join(o.out, `level${k}-cut${cut}-${camera}.png`), shots, clashes);
        }
      }
      await sleep(50);
    }
  } finally {
    await context.close();
  }
}

// Small grey thumbnails of the pictures, made in a page of their own: how much each varies
// and how far apart two are, on a scale of 0 to 255.
async function measure(browser, files) {
  const page = await browser.newPage();
  const prints = [];
  for (const f of files) {
    const b64 = readFileSync(f).toString('base64');
    prints.push(await page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      // The lower part of the picture: the top is where the page puts its panels, the
      // same in every level. Whether anything stands in it is read at 128 x 64, where a
      // figure on a plain floor still shows; the comparison of levels at 32 x 16, their
      // broad colours.
      const shrink = (w, h) => {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const g = c.getContext('2d');
        g.drawImage(img, 0, img.height * 0.45, img.width, img.height * 0.55, 0, 0, w, h);
        return g.getImageData(0, 0, w, h).data;
      };
      const greys = (px) => {
        const out = [];
        for (let i = 0; i < px.length; i += 4) out.push(0.3 * px[i] + 0.59 * px[i + 1] + 0.11 * px[i + 2]);
        return out;
      };
      const fine = greys(shrink(128, 64));
      const fineMean = fine.reduce((a, b) => a + b, 0) / fine.length;
      const spread = Math.sqrt(fine.reduce((a, b) => a + (b - fineMean) ** 2, 0) / fine.length);
      const range = Math.max(...fine) - Math.min(...fine);
      const px = shrink(32, 16);
      const grey = greys(px), rgb = [];
      for (let i = 0; i < px.length; i += 4) rgb.push(px[i], px[i + 1], px[i + 2]);
      const mean = grey.reduce((a, b) => a + b, 0) / grey.length;
      return { rgb, mean, spread, range };
    }, b64));
  }
  await page.close();
  // Colours are divided by the picture's mean brightness first, so that the fade at a
  // level's start, which dims the whole picture, neither makes two levels alike nor apart.
  // The same start photographed twice differs by less than 0.01; two levels should differ
  // by more than 0.05.
  const apart = (a, b) => {
    const ka = 1 / Math.max(a.mean, 1), kb = 1 / Math.max(b.mean, 1);
    return a.rgb.reduce((s, v, i) => s + Math.abs(v * ka - b.rgb[i] * kb), 0) / a.rgb.length;
  };
  return { prints, apart };
}

// The camera each level's story is about, for the sheet.
const STORY_CAMERA = {
  1: 'Talking_Camera', 2: 'Office_camera', 3: 'Patient_camera', 4: 'Office_camera', 5: 'Common_roon_cam',
  6: 'meeting_room_cam', 7: 'patient_lying_camera', 8: 'Office_Camera', 9: 'medical_Store_Camera', 10: 'teaching_Camera',
};

async function sheet(browser, shots, file) {
  const tiles = shots.filter((f) => f.endsWith('/menu.png')).map((f) => [f, 'Menu']);
  for (const [k, camera] of Object.entries(STORY_CAMERA)) {
    const mine = shots.filter((f) => f.includes(`/level${k}-cut`) && f.endsWith(`-${camera}.png`));
    if (mine.length) tiles.push([mine[mine.length - 1], `Level ${k}`]);
  }
  const page = await browser.newPage();
  const data = await page.evaluate(async (list) => {
    const W = 192, H = 108, cols = 6;
    const c = document.createElement('canvas');
    c.width = W * cols;
    c.height = H * Math.ceil(list.length / cols);
    const g = c.getContext('2d');
    g.fillStyle = '#203040';
    g.fillRect(0, 0, c.width, c.height);
    for (let i = 0; i < list.length; ++i) {
      const img = new Image();
      img.src = `data:image/png;base64,${list[i][0]}`;
      await img.decode();
      const x = (i % cols) * W, y = Math.floor(i / cols) * H;
      g.drawImage(img, x, y, W, H);
      g.fillStyle = 'rgba(0,0,0,0.6)';
      g.fillRect(x, y + H - 16, W, 16);
      g.fillStyle = '#ffffff';
      g.font = '11px sans-serif';
      g.fillText(list[i][1], x + 5, y + H - 4);
    }
    return c.toDataURL('image/png').split(',')[1];
  }, tiles.map(([f, label]) => [readFileSync(f).toString('base64'), label]));
  await page.close();
  writeFileSync(file, Buffer.from(data, 'base64'));
  console.log(`sheet of ${tiles.length} pictures written to ${file}`);
}

// --help: the opening comment above, before anything is loaded or run.
function help() {
  const text = readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n');
  const end = text.findIndex((line) => !line.startsWith('//'));
  console.log(text.slice(0, end).map((line) => line.replace(/^\/\/ ?/, '')).join('\n'));
}

async function main() {
  if (['--help', '-h'].includes(process.argv[2])) return help();
  const o = options(process.argv.slice(2));
  const { chromium } = await import('playwright-core');
  const site = mkdtempSync(join(tmpdir(), 'hospital-pictures-'));
  let server;
  let browser;
  try {
    cpSync(o.page, site, { recursive: true });
    unpackScenes(site);
    const levels = o.levels ?? Array.from({ length: levelCount(site) }, (_, i) => i + 1);
    record(o, site, levels);
    mkdirSync(o.out, { recursive: true });
    server = await serve(o, site);
    const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking', '--no-first-run'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
    const shots = [];
    const clashes = []; // figures inside furniture as pictures were taken
    for (const k of levels) {
      await level(browser, o, server.url, k, shots, clashes);
      console.log(`level ${k}: ${shots.filter((f) => f.includes(`level${k}-`)).length} pictures`);
    }
    if (o.check) {
      const problems = [];
      const { prints, apart } = await measure(browser, shots);
      shots.forEach((f, i) => {
        // A view that drew nothing is one grey; one dimmed by the fade still has its figures.
        const { spread, range } = prints[i];
        if (process.env.PICTURES_DEBUG) console.log(`${f}: grey spread ${spread.toFixed(1)}, range ${range.toFixed(0)}`);
        if (range < 16) problems.push(`${f}: blank (its greys span only ${range.toFixed(0)} of 255)`);
      });
      const starts = shots.map((f, i) => [f, prints[i]]).filter(([f]) => f.endsWith('-start.png'));
      for (let a = 0; a < starts.length; ++a)
        for (let b = a + 1; b < starts.length; ++b) {
          const d = apart(starts[a][1], starts[b][1]);
          if (process.env.PICTURES_DEBUG) console.log(`${starts[a][0]} ${starts[b][0]} ${d.toFixed(3)}`);
          if (d < 0.05) problems.push(`${starts[a][0]} and ${starts[b][0]} look alike (they differ by ${d.toFixed(2)})`);
        }
      problems.push(...clashes);
      if (problems.length) throw new Error(problems.join('\n'));
      console.log(`${shots.length} pictures, none blank, no figure inside furniture; the ${starts.length} level starts all differ`);
    }
    if (o.sheet) await sheet(browser, shots, o.sheet);
    console.log(`written to ${o.out}`);
  } finally {
    await browser?.close();
    await server?.stop();
    rmSync(site, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.message ?? e);
  process.exit(1);
});
