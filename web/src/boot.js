// The page's first script: small, so that it runs while the rest is still arriving. It
// starts every file of the game at once (the wasm compiling as it streams), opens the
// stored progress, and then runs the player (main.js, with three.js), which index.html has
// asked the browser for already.
import { DEADLINE_SECONDS, LoadError, Progress, withDeadline } from './load.js';
import { Runtime } from './runtime.js';
import { LastingStore, attachNoLastingStore } from './store.js';
import { NoWebGL2, ViewLink } from './view-link.js';
import { fixedRung } from './resolution.js';

// The inline fallback in index.html waits for this; a script that never ran is told there.
window.hospitalStarted = true;

const base = new URL('./', document.baseURI).href;
// At most one full-screen ad per two minutes: what a player puts up with between rounds.
const INTERSTITIAL_INTERVAL = 120;
const $ = (id) => document.getElementById(id);
// Device pixels drawn per CSS pixel at most: sharper costs more than a phone can draw.
const PIXEL_RATIO_CAP = 1.5;

// The toolchain's own words ("Aborted(...)", "Build with -s ASSERTIONS=1") mean nothing to
// a player; what it was doing stays.
export function plain(e) {
  return String(e?.message ?? e)
    .replace(/^RuntimeError: /, '')
    .replace(/Aborted\((.*)\)/s, '$1')
    .replace(/\.? ?Build with -s ASSERTIONS=1 for more info\.?/, '');
}

export function fail(title, detail, retry = false) {
  $('message').replaceChildren();
  const h = document.createElement('strong');
  h.textContent = title;
  const p = document.createElement('pre');
  p.textContent = detail;
  $('message').append(h, p);
  if (retry) {
    const again = document.createElement('button');
    again.type = 'button';
    again.className = 'button';
    again.textContent = 'Try again';
    again.addEventListener('click', () => location.reload());
    $('message').append(again);
  }
  $('message').className = 'message error';
  $('message').hidden = false;
  $('loading').hidden = true;
}

const asked = Number(new URLSearchParams(location.search).get('deadline'));
const deadline = asked > 0 ? asked : DEADLINE_SECONDS;
const files = __HOSPITAL_FILES__;
const progress = new Progress($('loading-bar'), files.runtime.size + files.wasm.size + files.scenes.size);

async function fetchText(path, seconds) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new LoadError(`${path} did not arrive in ${seconds} s`)), seconds * 1000);
  try {
    const response = await fetch(new URL(path, base), { signal: abort.signal });
    if (!response.ok) throw new LoadError(`${path}: the server answered ${response.status} ${response.statusText}`);
    return await response.text();
  } catch (e) {
    throw abort.signal.aborted ? abort.signal.reason : e instanceof LoadError ? e : new LoadError(`${path} could not be fetched: ${e.message}`);
  } finally {
    clearTimeout(timer);
  }
}

// The start checks only the menu's scene; the levels are checked after it, one in each
// idle moment so that no task is long, and a bad one is named at once as at the start.
// One the player opens before its turn is checked as it loads.
function checkScenesWhenIdle(runtime) {
  const later = (f) => (window.requestIdleCallback ? requestIdleCallback(f, { timeout: 2000 }) : setTimeout(f, 50));
  const next = () => {
    try {
      if (runtime.checkScene() > 0) later(next);
      else performance.mark('scenes-checked');
    } catch (e) {
      fail('The hospital could not open.', plain(e));
      // The menu behind the message is not to be played: the build is broken.
      for (const id of ['view', 'joystick', 'anchors', 'ui', 'ads']) $(id).hidden = true;
    }
  };
  later(next);
}

function seed() {
  const words = new Uint32Array(1);
  crypto.getRandomValues(words);
  return words[0] || 1;
}

// The game started as soon as its files are in, while the player's script may still be
// on its way: the menu is ready when the player draws it.
async function startGame() {
  const parts = Runtime.fetch(base, files, progress, deadline);
  const lasting = withDeadline(LastingStore.open(), 'the stored progress (IndexedDB)', deadline).catch((e) => {
    console.warn(`progress is kept only in localStorage: ${e.message}`);
    return null;
  });
  const runtime = await Runtime.load(parts);
  // The view starts once the game's own files are in, so that its script (three.js, a
  // third of the bytes) does not share the network with them and delay the menu.
  loading.view = new ViewLink($('view'), $('names'), { pixelRatioCap: PIXEL_RATIO_CAP, rung: fixedRung(new URLSearchParams(location.search)) }, viewFailed);
  const store = await lasting;
  if (store) store.attach(runtime.M);
  else attachNoLastingStore(runtime.M);
  performance.mark('runtime-loaded');
  const replay = new URLSearchParams(location.search).get('replay');
  if (replay) runtime.startReplay(await fetchText(replay, deadline));
  else {
    runtime.setInterstitialInterval(INTERSTITIAL_INTERVAL);
    runtime.start(seed());
    checkScenesWhenIdle(runtime);
  }
  performance.mark('game-started');
  return runtime;
}

// The view draws on its own thread where the browser can (view-link.js). ?rung=N keeps
// that rung of resolution.js whatever the frame rate, for pictures that compare.
const viewFailed = (e) => {
  loading.viewFailed = true;
  if (e instanceof LoadError) fail('The hospital could not open.', e.message, true);
  else if (e instanceof NoWebGL2) {
    fail('This browser cannot show the hospital.',
      'The game draws with WebGL 2, which this browser does not offer or has turned off. ' +
      'Try an up-to-date browser, or turn on hardware acceleration in its settings.');
  } else fail('The game stopped.', plain(e));
};
export const loading = { game: null, view: null, viewFailed: false };
loading.game = startGame();
loading.game.catch(() => {}); // told by the player, which waits for it

withDeadline(import('./main.js'), 'the player\'s script', deadline).catch((e) => {
  const file = String(e?.message).match(/assets\/[\w.-]+\.(js|css)/)?.[0] ?? "the player's script";
  fail('The hospital could not open.', e instanceof LoadError ? e.message : `${file} could not be loaded`, true);
});
