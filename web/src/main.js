// The browser player: starts the runtime that boot.js is loading, steps the world with
// fixed frames from requestAnimationFrame, sends the movement input and button presses,
// and draws what the snapshot says. No rule of the game lives here.
import './style.css';
import { fail, loading, plain } from './boot.js';
import { Ui } from './ui.js';
import { Ads, RECT } from './ads.js';
import { Sound } from './audio.js';
import { MovementInput, toWorld } from './input.js';
import { Saves } from './saves.js';
import { LoadError } from './load.js';
import { Helps } from './helps.js';

const DT = 1 / 60;
const MAX_STEPS = 5;
const $ = (id) => document.getElementById(id);

function show(id, text) {
  const el = $(id);
  if (text !== undefined) el.textContent = text;
  el.hidden = false;
}

// Says "Keeping your progress…" while a write waits for the lasting store, then "Progress
// kept" once it is committed: only then may the player close the browser without loss.
const kept = {
  timer: 0,
  update(pending, ok, keeping) {
    if (pending > 0 && !keeping) {
      clearTimeout(this.timer);
      show('kept', 'Keeping your progress…');
      $('kept').classList.remove('done');
      return true;
    }
    if (pending === 0 && keeping) {
      if (!ok) {
        $('kept').hidden = true;
        return false;
      }
      show('kept', 'Progress kept');
      $('kept').classList.add('done');
      this.timer = setTimeout(() => ($('kept').hidden = true), 2500);
      return false;
    }
    return keeping;
  },
};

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

async function boot() {
  performance.mark('player-runs');
  const params = new URLSearchParams(location.search);
  // Developer tools (saving a play) only with ?dev in the address.
  const developer = params.has('dev');
  let runtime;
  try {
    runtime = await loading.game;
  } catch (e) {
    fail('The hospital could not open.', plain(e), e instanceof LoadError);
    return;
  }
  const unreadable = runtime.storeProblems();
  if (unreadable.length) show('unreadable', `Some stored progress could not be read and counts as not done: ${unreadable.join('; ')}`);
  if (!navigator.onLine) runtime.setReach(0);
  window.addEventListener('online', () => runtime.setReach(2));
  window.addEventListener('offline', () => runtime.setReach(0));

  const view = loading.view;
  const sound = new Sound();
  const helps = new Helps(sound);
  const ui = new Ui($('ui'), $('anchors'), (index) => {
    sound.unlock();
    const error = runtime.press(index);
    if (error) console.warn(`button press refused: ${error}`);
    else afterInput();
  }, (text, dialogue) => helps.say(text, dialogue));
  const ads = new Ads($('ads'), $('fade'), () => resize());
  const input = new MovementInput($('joystick'), () => sound.unlock());
  const saves = new Saves(runtime);
  const touch = 'ontouchstart' in window || navigator.maxTouchPoints > 0;
  if (touch) document.body.classList.add('touch');
  // Long presses and pinches on the play area do not open menus or zoom the page.
  for (const id of ['view', 'joystick', 'anchors']) $(id).addEventListener('contextmenu', (e) => e.preventDefault());

  // The stage is where the view and its bubbles stand: the whole window, or beside the
  // rectangle banner while one is shown (to its left sideways, below it upright).
  let width = 0;
  let height = 0;
  let stageTop = 0;
  let upright = false; // kept from the last resize: window sizes read per frame would force a style pass
  const root = document.documentElement.style;
  const resize = () => {
    const w = window.innerWidth;
    const h = window.innerHeight;
    const sideways = w > h;
    upright = h > w;
    const right = ads.rectShown && sideways ? RECT.width + RECT.gap : 0;
    const top = ads.rectShown && !sideways ? RECT.height + RECT.gap : 0;
    root.setProperty('--stage-right', `${right}px`);
    root.setProperty('--stage-top', `${top}px`);
    width = w - right;
    height = h - top;
    stageTop = top;
    view.resize(width, height);
    ui.resized();
  };
  window.addEventListener('resize', resize);
  document.fonts?.addEventListener('loadingdone', () => ui.resized());
  resize();

  let objects = [];
  const byName = new Map();
  let epoch = -1;
  let sceneName = '';
  let stride = 0;
  let viewBuilt = false;
  const buildView = () => {
    view.build(objects, stride, epoch, ui.labels);
    viewBuilt = true;
  };
  // withView false: the scene's words and buttons now, its set in the view later.
  const rebuild = (withView = true) => {
    const description = runtime.describe();
    epoch = runtime.frame.epoch();
    objects = description.objects;
    stride = description.stride;
    byName.clear();
    for (const o of objects) if (!byName.has(o.name)) byName.set(o.name, o.index);
    viewBuilt = false;
    ui.build(objects);
    if (withView) buildView();
    sound.build(objects);
    if (developer) saves.attach($('ui'));
    if (description.scene !== sceneName) {
      sceneName = description.scene;
      helps.scene(runtime.frame.walker());
    }
    focusTo = true;
  };

  const frame = runtime.frame;
  const deflection = { x: 0, y: 0 };
  const world = { x: 0, z: 0 };
  let closed = false;
  let keeping = false;
  let stopSaid = false;
  let movable = false;
  let storageSaid = storageRefuses();
  if (storageSaid) show('storage');
  const update = (now) => {
    if (frame.epoch() !== epoch) rebuild();
    view.aim(frame);
    ui.update(frame, runtime, view, width, height);
    if (ui.newPanel) {
      focusIn = ui.newPanel;
      ui.newPanel = null;
      focusTo = true;
    }
    ads.update(frame, runtime);
    sound.update(frame);
    const canMove = frame.walker() && !frame.modal() && frame.adOpen() === 0;
    // Nothing under a full-screen ad can be reached by Tab or pressed.
    const covered = frame.adOpen() !== 0;
    if (covered !== $('ui').inert) {
      $('ui').inert = covered;
      $('anchors').inert = covered;
      helps.cover(covered);
      if (!covered) focusTo = true;
    }
    focusFirst();
    helps.update(canMove, deflection.x !== 0 || deflection.y !== 0, touch, upright);
    if (canMove !== movable) {
      movable = canMove;
      document.body.classList.toggle('can-move', canMove);
    }
    if (!storageSaid && !frame.prefsOk()) {
      storageSaid = true;
      show('storage');
    }
    keeping = kept.update(runtime.prefsPending(), frame.prefsOk(), keeping);
    if (!stopSaid && frame.replay() === 3) {
      stopSaid = true;
      fail('The replay stopped.', runtime.error());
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
  const afterInput = () => {
    update(performance.now());
    focusTo = true;
  };
  // After a screen change the keyboard's focus goes to the first button shown, not to the
  // page's body; Escape presses the shown Back, No, Resume or Pause button.
  let focusTo = false;
  let focusIn = null; // the panel that appeared last
  const firstButton = (box) => [...box.querySelectorAll('.button')].find((b) => b.offsetParent !== null && !b.disabled && !b.closest('[inert]'));
  const focusFirst = () => {
    if (!focusTo) return;
    focusTo = false;
    const active = document.activeElement;
    if (active && active !== document.body && active.offsetParent !== null) return;
    const inPanel = focusIn?.isConnected ? firstButton(focusIn) : null;
    focusIn = null;
    (inPanel ?? firstButton($('ui')))?.focus({ preventScroll: true });
  };
  const ESCAPE_LABELS = ['Back', 'No', 'Resume', 'Pause'];
  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || frame.adOpen() !== 0 || helps.optionsOpen) return;
    const shown = [...$('ui').querySelectorAll('.button')].filter((b) => b.offsetParent !== null && !b.disabled);
    for (const label of ESCAPE_LABELS) {
      const b = shown.find((x) => x.textContent.trim() === label);
      if (b) {
        e.preventDefault();
        b.click();
        return;
      }
    }
  });

  const steer = () => {
    input.deflection(deflection);
    const cam = frame.camera();
    if (cam >= 0) toWorld(deflection.x, deflection.y, frame.fx(cam), frame.fz(cam), world);
    else world.x = world.z = 0;
    runtime.steer(Math.fround(world.x), Math.fround(world.z));
  };

  // The page's own cost per frame, kept for the benchmark: step, snapshot, words and
  // bubbles, and apart from it sending the frame to the view.
  // A replay may be watched faster (?speed=2 to 5): more fixed frames per second, each the same.
  // Once it has played out the world goes on as if the player had let go.
  const speed = frame.replay() !== 0 ? Math.min(MAX_STEPS, Math.max(1, Math.floor(Number(params.get('speed')) || 1))) : 1;
  let replayed = false;
  const cost = new Float64Array(600);
  const sendCost = new Float64Array(600);
  let costCount = 0;
  // The last frame's time and the time not yet stepped, in a typed array: numbers kept in
  // closure variables would be boxed afresh every frame.
  const clock = new Float64Array([-1, 0]);
  const LAST = 0;
  const PENDING = 1;
  const tick = (now) => {
    if (closed || loading.viewFailed) return;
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
      fail('The game stopped.', plain(e));
      console.error(e);
      return;
    }
    const t1 = performance.now();
    view.frame(frame, runtime);
    cost[costCount % cost.length] = t1 - t0;
    sendCost[costCount++ % cost.length] = performance.now() - t1;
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
    // The page's and, apart, the view's own work per frame.
    frameCost: async (reset) => {
      const n = Math.min(costCount, cost.length);
      const median = (a) => (n ? Array.from(a.subarray(0, n)).sort((x, y) => x - y)[n >> 1] : null);
      let sum = 0;
      const whole = new Float64Array(n);
      for (let k = 0; k < n; k++) {
        sum += cost[k];
        whole[k] = cost[k] + sendCost[k];
      }
      const result = { frames: n, median: median(cost), mean: n ? sum / n : null, send: median(sendCost), whole: median(whole) };
      if (reset) costCount = 0;
      return { ...result, view: await view.ask('cost', -1, reset) };
    },
    // Where a shown person stands on the page: a box from their feet to their head.
    screenBox: (name) => {
      const i = byName.get(name);
      if (i === undefined || !frame.active(i)) return null;
      const tall = objects.find((o) => o.index === i)?.look?.size?.[1] || 1.8;
      const feet = {};
      const head = {};
      if (!view.project(frame.x(i), frame.y(i), frame.z(i), width, height, feet)) return null;
      if (!view.project(frame.x(i), frame.y(i) + tall, frame.z(i), width, height, head)) return null;
      const h = feet.y - head.y;
      return { x: feet.x - h * 0.25, y: head.y + stageTop, width: h * 0.5, height: h };
    },
    persons: () => objects.filter((o) => o.look?.shape === 'person' && frame.active(o.index)).map((o) => o.name),
    figure: (name) => {
      const i = byName.get(name);
      return i === undefined ? null : view.ask('figure', i);
    },
    // The names the view has drawn over things (signs, tags): text and box on the stage.
    labels: () => view.ask('labels'),
    // Whether the view has WebGL 2, and whether it draws on a thread of its own.
    view: () => ({ opened: view.opened, ownThread: view.worker !== null, sharedFrames: view.shared !== null }),
    drawCalls: () => view.calls,
    thingsInView: () => view.things,
    recording: () => runtime.recording(),
    trace: () => runtime.trace(),
    figureClashes: () => runtime.figureClashes(),
    framesDrawn: () => view.drawn,
  });

  if (frame.replay() !== 0) document.body.classList.add('replaying');
  // The menu answers first; the set behind it is built, its programs made and the touch
  // joystick put in, in the next frame, so that a player's first press does not wait.
  rebuild(false);
  update(performance.now());
  document.body.classList.add('ready');
  performance.mark('menu-interactive');
  requestAnimationFrame((now) => {
    if (!viewBuilt && !closed) {
      buildView();
      view.prepare(frame, runtime);
    }
    input.attachStick();
    tick(now);
  });
}

// The worker is asked for once the menu shows, so that it fills its cache from what the
// page has fetched instead of competing with it for the network.
function keepOffline() {
  if (!('serviceWorker' in navigator) || location.protocol === 'file:' || import.meta.env.DEV) return;
  navigator.serviceWorker.register('./sw.js', { updateViaCache: 'none' })
    .catch((e) => console.warn(`offline play unavailable: ${e.message}`));
}

boot().finally(keepOffline);
