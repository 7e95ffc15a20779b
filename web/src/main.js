// The browser player: loads the runtime and the scenes, steps the world with fixed frames
// from requestAnimationFrame, sends the movement input and button presses, and draws what
// the snapshot says. No rule of the game lives here.
import './style.css';
import { Runtime } from './runtime.js';
import { View } from './view.js';
import { Ui } from './ui.js';
import { Ads } from './ads.js';
import { Sound } from './audio.js';
import { MovementInput, toWorld } from './input.js';
import { Saves } from './saves.js';

const DT = 1 / 60;
const MAX_STEPS = 5;
const PIXEL_RATIO_CAP = 1.5;
const base = new URL('./', document.baseURI).href;
const $ = (id) => document.getElementById(id);

function show(id, text) {
  const el = $(id);
  if (text !== undefined) el.textContent = text;
  el.hidden = false;
}

function fail(title, detail) {
  $('message').replaceChildren();
  const h = document.createElement('strong');
  h.textContent = title;
  const p = document.createElement('pre');
  p.textContent = detail;
  $('message').append(h, p);
  $('message').className = 'message error';
  $('message').hidden = false;
  $('loading').hidden = true;
}

async function fetchText(path) {
  const response = await fetch(new URL(path, base));
  if (!response.ok) throw new Error(`${path}: the server answered ${response.status} ${response.statusText}`);
  return response.text();
}

async function loadScenes(runtime) {
  const list = await fetchText('scenes/build.json');
  runtime.putFile('build.json', list);
  let files;
  try {
    files = JSON.parse(list).scenes;
  } catch (e) {
    throw new Error(`scenes/build.json: ${e.message}`);
  }
  if (!Array.isArray(files)) throw new Error('scenes/build.json: scenes: expected a list of scene files');
  const texts = await Promise.all(files.map((f) => (typeof f === 'string' ? fetchText(`scenes/${f}`) : '')));
  files.forEach((f, k) => {
    if (typeof f === 'string') runtime.putFile(f, texts[k]);
  });
}

// Private modes refuse storage writes; saying so at once spares a player a lost day.
function storageRefuses() {
  try {
    localStorage.setItem('hospital.probe', '1');
    localStorage.removeItem('hospital.probe');
    return false;
  } catch {
    return true;
  }
}

function seed() {
  const words = new Uint32Array(1);
  crypto.getRandomValues(words);
  return words[0] || 1;
}

async function boot() {
  const canvas = $('view');
  const gl = canvas.getContext('webgl2', { antialias: true, alpha: false });
  if (!gl) {
    fail('This browser cannot show the hospital.',
      'The game draws with WebGL 2, which this browser does not offer or has turned off. ' +
      'Try an up-to-date browser, or turn on hardware acceleration in its settings.');
    return;
  }
  const params = new URLSearchParams(location.search);
  let runtime;
  try {
    runtime = await Runtime.load(base);
    await loadScenes(runtime);
    const replay = params.get('replay');
    if (replay) runtime.startReplay(await fetchText(replay));
    else runtime.start(seed());
  } catch (e) {
    fail('The hospital could not open.', String(e?.message ?? e));
    return;
  }
  if (!navigator.onLine) runtime.setReach(0);
  window.addEventListener('online', () => runtime.setReach(2));
  window.addEventListener('offline', () => runtime.setReach(0));

  const view = new View(canvas, gl, PIXEL_RATIO_CAP);
  const sound = new Sound();
  const ui = new Ui($('ui'), $('anchors'), (index) => {
    sound.unlock();
    const error = runtime.press(index);
    if (error) console.warn(`button press refused: ${error}`);
    else afterInput();
  });
  const ads = new Ads($('ads'), $('fade'));
  const input = new MovementInput($('joystick'), () => sound.unlock());
  const saves = new Saves(runtime);
  if ('ontouchstart' in window || navigator.maxTouchPoints > 0) document.body.classList.add('touch');

  let width = 0;
  let height = 0;
  const resize = () => {
    width = window.innerWidth;
    height = window.innerHeight;
    view.resize(width, height);
  };
  window.addEventListener('resize', resize);
  resize();

  let objects = [];
  const byName = new Map();
  let epoch = -1;
  const rebuild = () => {
    const description = runtime.describe();
    objects = description.objects;
    byName.clear();
    for (const o of objects) if (!byName.has(o.name)) byName.set(o.name, o.index);
    view.build(objects, (i) => runtime.text(i), description.stride);
    ui.build(objects);
    sound.build(objects);
    saves.attach($('ui'));
    epoch = runtime.frame.epoch();
  };

  const frame = runtime.frame;
  const deflection = { x: 0, y: 0 };
  const world = { x: 0, z: 0 };
  let closed = false;
  let storageSaid = storageRefuses();
  if (storageSaid) show('storage');
  const update = (now) => {
    if (frame.epoch() !== epoch) rebuild();
    view.update(frame, now / 1000);
    ui.update(frame, runtime, view, width, height);
    ads.update(frame, runtime);
    sound.update(frame);
    if (!storageSaid && !frame.prefsOk()) {
      storageSaid = true;
      show('storage');
    }
    if (!replayed && frame.replay() === 2) {
      replayed = true;
      document.body.classList.add('replayed');
    }
    if (frame.quit() && !closed) {
      closed = true;
      show('closing');
    }
  };
  // A press may load a scene or show a panel: the page shows it without waiting a frame.
  const afterInput = () => update(performance.now());

  const steer = () => {
    input.deflection(deflection);
    const cam = frame.camera();
    if (cam >= 0) toWorld(deflection.x, deflection.y, frame.fx(cam), frame.fz(cam), world);
    else world.x = world.z = 0;
    runtime.steer(Math.fround(world.x), Math.fround(world.z));
  };

  // The page's own cost per frame, kept for the benchmark: step, snapshot and scene update,
  // and apart from it the render call.
  // A replay may be watched faster (?speed=2 to 5): more fixed frames per second, each the same.
  // Once it has played out the world goes on as if the player had let go.
  const speed = frame.replay() !== 0 ? Math.min(MAX_STEPS, Math.max(1, Math.floor(Number(params.get('speed')) || 1))) : 1;
  let replayed = false;
  const cost = new Float64Array(600);
  const renderCost = new Float64Array(600);
  let costCount = 0;
  // The last frame's time and the time not yet stepped, in a typed array: numbers kept in
  // closure variables would be boxed afresh every frame.
  const clock = new Float64Array([-1, 0]);
  const LAST = 0;
  const PENDING = 1;
  const tick = (now) => {
    if (closed) return;
    requestAnimationFrame(tick);
    if (document.hidden) {
      clock[LAST] = -1;
      return;
    }
    const elapsed = clock[LAST] < 0 ? 0 : Math.min((now - clock[LAST]) / 1000, 1);
    clock[LAST] = now;
    clock[PENDING] += elapsed * speed;
    let steps = Math.floor(clock[PENDING] / DT);
    if (steps > MAX_STEPS * speed) {
      steps = MAX_STEPS * speed;
      clock[PENDING] = 0;
    } else {
      clock[PENDING] -= steps * DT;
    }
    const t0 = performance.now();
    try {
      if (frame.replay() === 0) steer();
      if (steps > 0) runtime.step(steps);
      update(now);
    } catch (e) {
      closed = true;
      fail('The game stopped.', String(e?.stack ?? e));
      return;
    }
    const t1 = performance.now();
    view.render();
    cost[costCount % cost.length] = t1 - t0;
    renderCost[costCount++ % cost.length] = performance.now() - t1;
  };
  document.addEventListener('visibilitychange', () => {
    clock[LAST] = -1;
    clock[PENDING] = 0;
  });

  window.hospital = Object.freeze({
    scene: () => runtime.scene(),
    camera: () => {
      const i = frame.camera();
      if (i < 0) return null;
      const o = objects.find((x) => x.index === i);
      return { name: o?.name ?? null, position: [frame.x(i), frame.y(i), frame.z(i)], forward: [frame.fx(i), frame.fy(i), frame.fz(i)] };
    },
    object: (name) => {
      const i = byName.get(name);
      if (i === undefined) return null;
      return { active: frame.active(i), position: [frame.x(i), frame.y(i), frame.z(i)] };
    },
    frameCost: (reset) => {
      const n = Math.min(costCount, cost.length);
      const median = (a) => (n ? Array.from(a.subarray(0, n)).sort((x, y) => x - y)[n >> 1] : null);
      let sum = 0;
      const whole = new Float64Array(n);
      for (let k = 0; k < n; k++) {
        sum += cost[k];
        whole[k] = cost[k] + renderCost[k];
      }
      const result = { frames: n, median: median(cost), mean: n ? sum / n : null, render: median(renderCost), whole: median(whole) };
      if (reset) costCount = 0;
      return result;
    },
    figure: (name) => {
      const i = byName.get(name);
      return i === undefined ? null : view.figureState(i);
    },
    drawCalls: () => view.drawCalls(),
    thingsInView: () => view.items.length,
    recording: () => runtime.recording(),
    trace: () => runtime.trace(),
    figureClashes: () => runtime.figureClashes(),
  });

  if (frame.replay() !== 0) document.body.classList.add('replaying');
  update(performance.now());
  view.render();
  document.body.classList.add('ready');
  performance.mark('menu-interactive');
  requestAnimationFrame(tick);
}

if ('serviceWorker' in navigator && location.protocol !== 'file:' && !import.meta.env.DEV) {
  navigator.serviceWorker.register('./sw.js').catch((e) => console.warn(`offline play unavailable: ${e.message}`));
}
boot();
