// The page's C API, driven as the page drives it, under node with a stand-in localStorage:
// scene files handed over, errors the page shows, what it draws, input, and a recording
// that the native runner replays to the same trace, byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { replayNatively, runNatively } from './compare.mjs';

const require = createRequire(import.meta.url);
require('./stand_in_storage.js');
const createHospital = require(process.env.HOSPITAL_API);
const scenesDir = new URL('../../scenes/', import.meta.url).pathname;

const H = {
  SNAPSHOT_VERSION: 2, OBJECT_COUNT: 1, FRAME: 2, CAMERA: 4, PREFS_OK: 6, EPOCH: 7,
  OBJECTS: 14, REPLAY: 17, MODAL: 18, WALKER: 19, O_WORDS: 13, O_FLAGS: 0, O_POSITION: 1, ACTIVE: 1, SELECTABLE: 2,
  TIME: 3, O_CLIP: 7, O_CLIP_FROM: 11, O_BLEND: 12,
};

async function hospital() {
  const M = await createHospital();
  const text = (s, f) => {
    const n = M.lengthBytesUTF8(s) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    try { return f(p); } finally { M._free(p); }
  };
  const api = {
    M,
    text,
    put: (path, body) => text(path, (p) => text(body, (b) => M._hospital_put_file(p, b))),
    putScenes(change = (name, body) => body) {
      for (const f of readdirSync(scenesDir).filter((f) => f.endsWith('.json')))
        assert.equal(api.put(f, change(f, readFileSync(join(scenesDir, f), 'utf8'))), 0, f);
    },
    error: () => M.UTF8ToString(M._hospital_error()),
    describe: () => JSON.parse(M.UTF8ToString(M._hospital_describe())),
    words: () => new Int32Array(M.HEAP32.buffer, M._hospital_snapshot()),
    floats: () => new Float32Array(M.HEAP32.buffer, M._hospital_snapshot()),
    object(name) {
      const o = api.describe().objects.find((x) => x.name === name);
      assert.ok(o, `no object ${name}`);
      const w = api.words(), at = w[H.OBJECTS] + o.index * H.O_WORDS;
      const f = api.floats();
      return { ...o, flags: w[at], position: [f[at + 1], f[at + 2], f[at + 3]] };
    },
    press(name) {
      const r = M._hospital_press(api.object(name).index);
      assert.equal(r, 0, `${name}: ${api.error()}`);
    },
    scene: () => M.UTF8ToString(M._hospital_scene()),
  };
  return api;
}

// A game started on this seed, played from the menu into level 1 as a player would.
async function inLevel1(seed, change, interstitialInterval = 0) {
  const h = await hospital();
  h.putScenes(change);
  assert.equal(h.M._hospital_set_interstitial_interval(interstitialInterval), 0, h.error());
  assert.equal(h.M._hospital_start(seed), 0, h.error());
  h.M._hospital_step(70);
  h.press('PlayButton');
  h.M._hospital_step(5);
  h.press('Level1Button');
  for (let i = 0; i < 400 && h.scene() !== 'Level1'; i++) h.M._hospital_step(1);
  assert.equal(h.scene(), 'Level1');
  return h;
}

// The start checks the menu's scene; the levels are checked one a call after it, and a bad
// one is refused with the loader's message there, or when the game loads it before.
test('a bad scene file is refused with the loader message, and bad paths are named', async () => {
  const h = await hospital();
  h.putScenes((name, body) => (name === 'MENUU.json' ? body.replace('"objects"', '"objectz"') : body));
  assert.notEqual(h.M._hospital_start(1), 0);
  assert.match(h.error(), /^scenes\/MENUU\.json: .*objectz/);
  h.putScenes((name, body) => (name === 'Level1.json' ? body.replace('"objects"', '"objectz"') : body));
  assert.equal(h.M._hospital_start(1), 0, h.error());
  assert.equal(h.M._hospital_check_scene(), -1);
  assert.match(h.error(), /^scenes\/Level1\.json: .*objectz/);
  assert.equal(h.M._hospital_check_scene(), -1, 'a bad scene stays bad');
  for (const [path, why] of [['../x.json', /"\.\."/], ['/etc/x.json', /absolute/], ['', /found nothing/]]) {
    assert.notEqual(h.put(path, '{}'), 0, path);
    assert.match(h.error(), why, path);
  }
});

test('a bad level opened before it is checked stops the game with the loader message', async () => {
  const h = await hospital();
  h.putScenes((name, body) => (name === 'Level1.json' ? body.replace('"objects"', '"objectz"') : body));
  assert.equal(h.M._hospital_start(1), 0, h.error());
  h.M._hospital_step(70);
  h.press('PlayButton');
  h.M._hospital_step(5);
  let stopped = h.M._hospital_press(h.object('Level1Button').index);
  for (let i = 0; i < 400 && stopped === 0; i++) stopped = h.M._hospital_step(1);
  assert.notEqual(stopped, 0, 'the game went on into a bad scene');
  assert.match(h.error(), /^scenes\/Level1\.json: .*objectz/);
  const said = h.error();
  assert.notEqual(h.M._hospital_step(1), 0, 'a stopped game takes no more frames');
  assert.equal(h.error(), said);
  assert.equal(h.M._hospital_start(1), 0, 'a new start begins again');
  assert.equal(h.M._hospital_step(1), 0, h.error());
});

test('the menu is described once, drawn from the snapshot, and its buttons press', async () => {
  standInStorage.items.set('hospital.pref.unlock1', '1');
  const h = await hospital();
  h.putScenes();
  assert.equal(h.M._hospital_start(7), 0, h.error());
  const d = h.describe();
  assert.equal(d.scene, 'MENUU');
  assert.equal(h.words()[0], H.SNAPSHOT_VERSION);
  assert.equal(h.words()[H.OBJECT_COUNT], d.objects.length);
  const camera = d.objects[h.words()[H.CAMERA]];
  assert.equal(camera.camera, true);
  const epoch = h.M._hospital_scene_epoch();
  h.M._hospital_step(10);
  assert.equal(h.words()[H.FRAME], 10);
  assert.equal(h.M._hospital_scene_epoch(), epoch, 'frames that change no object keep the epoch');
  assert.equal(h.words()[H.PREFS_OK], 1);
  assert.equal(h.words()[H.WALKER], 0, 'no one to walk on the menu');
  h.press('QuitButton');
  h.M._hospital_step(1);
  assert.equal(h.describe().objects.find((o) => o.name === 'QuitPage').modal, true);
  assert.equal(h.words()[H.MODAL], 1, 'the quit question is modal');
  h.press('NoButton');
  h.M._hospital_step(1);
  assert.equal(h.words()[H.MODAL], 0);
  h.press('PlayButton');
  h.M._hospital_step(2);
  assert.ok(h.object('LevelPage').flags & H.ACTIVE, 'the level page shows');
  assert.ok(h.object('Level2Button').flags & H.SELECTABLE, 'level 2 is open: unlock1 was stored');
  assert.ok(!(h.object('Level3Button').flags & H.SELECTABLE), 'level 3 is not');
  assert.notEqual(h.M._hospital_press(h.object('Level3Button').index), 0);
  assert.match(h.error(), /selectable|cannot|not/);
  standInStorage.items.clear();
});

test('a play in the page replays natively to the same trace, and plays back in the page', async () => {
  const fresh = await hospital();
  for (const bad of [-1, NaN, 1e9]) {
    assert.notEqual(fresh.M._hospital_set_interstitial_interval(bad), 0, String(bad));
    assert.match(fresh.error(), /interstitial interval: expected seconds from 0 to 86400/);
  }
  const h = await inLevel1(3, undefined, 120);
  const epoch = h.M._hospital_scene_epoch();
  h.M._hospital_step(120);
  const doctor = { name: 'player' };
  const start = h.object(doctor.name).position;
  for (let i = 0; i < 90; i++) {
    h.M._hospital_steer(0.7, 0.3 + i / 300); // held, turning slowly: quantised as it goes
    h.M._hospital_step(1);
  }
  h.M._hospital_steer(0, 0);
  h.M._hospital_step(30);
  const moved = h.object(doctor.name).position;
  assert.ok(Math.hypot(moved[0] - start[0], moved[2] - start[2]) > 1, 'the doctor walked');

  assert.equal(h.words()[H.WALKER], 1, 'the doctor walks in a level');
  const recording = h.M.UTF8ToString(h.M._hospital_recording());
  assert.equal(JSON.parse(recording).ads.interstitial_min_interval, 120, 'the recording keeps the cap');
  const trace = h.M.UTF8ToString(h.M._hospital_trace());
  assert.equal(h.M._hospital_trace_size(), Buffer.byteLength(trace));
  assert.match(trace, /"ev":"load","name":"Level1"/);
  assert.equal(replayNatively('the page play', recording, trace), null);

  // Played back in the page: the same frames give the same events.
  const frames = h.words()[H.FRAME];
  const again = await hospital();
  again.putScenes();
  assert.equal(again.text(recording, (p) => again.M._hospital_start_replay(p)), 0, again.error());
  assert.equal(again.words()[H.REPLAY], 1);
  again.M._hospital_step(frames - 1);
  assert.equal(again.words()[H.REPLAY], 1, 'the last frame of the recording is still to play');
  again.M._hospital_step(1);
  assert.equal(again.words()[H.REPLAY], 2, 'the recording has played out');
  assert.equal(again.M.UTF8ToString(again.M._hospital_trace()), trace);
  assert.deepEqual(again.object('player').position, h.object('player').position);
});

test('a recording with steps the page cannot play back is refused, naming the step', async () => {
  const h = await hospital();
  h.putScenes();
  const bad = JSON.stringify({ steps: [{ frames: 3 }, { walk_to: 'Desk' }] });
  assert.notEqual(h.text(bad, (p) => h.M._hospital_start_replay(p)), 0);
  assert.match(h.error(), /steps\[1\]: expected frames, steer, press or device, found walk_to/);
  const unknown = JSON.stringify({ scene: 'Roof', steps: [] });
  assert.notEqual(h.text(unknown, (p) => h.M._hospital_start_replay(p)), 0);
  assert.match(h.error(), /recording: scene: expected a scene of the build, found "Roof"/);
});

test('starting again begins a fresh game; scene files that fail keep the game that runs', async () => {
  const h = await hospital();
  h.putScenes();
  assert.equal(h.M._hospital_start(1), 0, h.error());
  h.M._hospital_step(30);
  const epoch = h.M._hospital_scene_epoch();
  assert.equal(h.M._hospital_start(1), 0, h.error());
  assert.equal(h.words()[H.FRAME], 0);
  assert.notEqual(h.M._hospital_scene_epoch(), epoch);
  h.M._hospital_step(5);
  assert.equal(h.put('MENUU.json', '{"name": "MENUU", "objects": 3}'), 0);
  assert.notEqual(h.M._hospital_start(1), 0);
  assert.match(h.error(), /^scenes\/MENUU\.json: objects: expected/);
  h.M._hospital_step(5);
  assert.equal(h.words()[H.FRAME], 10, 'the game that ran goes on');
  assert.equal(h.scene(), 'MENUU');
});

// Every clip change the trace records (the trace the native runner replays byte for byte)
// shows in the page's snapshot as a fade from the clip before: its progress 0 on the frame
// of the change, rising by one frame's share of the fade length, 1 once the length has run.
test('a cross-fade runs its progress from 0 to 1 over its length in game time', async () => {
  const h = await inLevel1(5);
  h.M._hospital_step(60);
  const player = h.describe().objects.find((o) => o.name === 'player');
  assert.deepEqual(player.poses.slice(0, 2), ['idle', 'walk'], 'describe poses each clip');
  const seen = [];
  const at = () => h.words()[H.OBJECTS] + player.index * H.O_WORDS;
  const sample = () => {
    const w = h.words(), f = h.floats();
    seen.push({ frame: w[H.FRAME], time: f[H.TIME], clip: w[at() + H.O_CLIP],
                from: w[at() + H.O_CLIP_FROM], blend: f[at() + H.O_BLEND] });
  };
  sample();
  for (let i = 0; i < 240; i++) {
    h.M._hospital_steer(i < 120 ? 0.8 : 0, i < 120 ? 0.6 : 0); // walks, then stops
    h.M._hospital_step(1);
    sample();
  }
  const trace = h.M.UTF8ToString(h.M._hospital_trace()).trim().split('\n').map((l) => JSON.parse(l));
  const fades = trace.filter((e) => e.ev === 'anim' && e.object === 'player' && e.frame > seen[0].frame);
  assert.ok(fades.length >= 2, 'the doctor starts and stops walking');
  for (const fade of fades) {
    const start = seen.findIndex((s) => s.frame === fade.frame);
    const clip = player.clips.indexOf(fade.clip);
    assert.equal(seen[start].clip, clip, `${fade.clip} plays from frame ${fade.frame}`);
    assert.equal(seen[start].blend, 0);
    assert.equal(seen[start].from, seen[start - 1].clip, 'faded from the clip before');
    const frames = Math.ceil(fade.fade * 60 - 1e-3);
    for (let k = 1; k <= frames + 5 && start + k < seen.length && seen[start + k].clip === clip; k++) {
      const s = seen[start + k];
      const expected = Math.min(1, (s.time - seen[start].time) / fade.fade);
      assert.ok(Math.abs(s.blend - expected) < 1e-3, `frame +${k}: ${s.blend}, expected ${expected}`);
      if (k >= frames) assert.equal(s.blend, 1, `settled ${k} frames after the change`);
    }
  }
  const recording = h.M.UTF8ToString(h.M._hospital_recording());
  assert.equal(replayNatively('the fading play', recording, h.M.UTF8ToString(h.M._hospital_trace())), null);
});

// The picture check's question, asked of the page's own world: who is inside furniture now.
test('the page names the figures inside furniture, and none in the scenes as they are', async () => {
  const clashes = (h) => JSON.parse(h.M.UTF8ToString(h.M._hospital_figure_clashes()));
  const h = await inLevel1(2);
  h.M._hospital_step(30);
  assert.deepEqual(clashes(h), []);
  const sunk = await inLevel1(2, (name, body) =>
    name === 'Level1.json' ? body.replace('"rest": 0.45,\n        "shape": "person"', '"rest": 0.2,\n        "shape": "person"') : body);
  sunk.M._hospital_step(30);
  assert.deepEqual(clashes(sunk), [
    'Nurse (sit) at (0.00, 0.00, 3.25) is inside nurse_chair1',
    'Nurse (sit) rests on nothing at the height 0.20',
  ]);
});

test('a replay stops where `hospital run` stops, with its message', async () => {
  const stops = [
    { frames: 3 }, { press: 'Nope' }, // no such button
    { frames: 3 }, { press: 'Level1Button' }, // a button not shown yet
    { frames: 3 }, { steer: [1, 0, 0] }, // no doctor in the menu
  ];
  for (let k = 0; k < stops.length; k += 2) {
    const recording = JSON.stringify({ steps: [stops[k], stops[k + 1], { frames: 10 }] });
    const native = runNatively(recording);
    assert.equal(native.status, 1, native.out);
    const h = await hospital();
    h.putScenes();
    assert.equal(h.text(recording, (p) => h.M._hospital_start_replay(p)), 0, h.error());
    h.M._hospital_step(20);
    assert.equal(h.words()[H.REPLAY], 3, `${recording} stopped`);
    assert.equal(h.words()[H.FRAME], 3, 'no frame is played after the stop');
    assert.ok(native.out.includes(h.error()), `page: ${h.error()}\nnative: ${native.out}`);
  }
});

test('store items a scenario cannot name are left out and told; the recording stays a scenario', async () => {
  standInStorage.items.clear();
  standInStorage.items.set('hospital.pref.', '3');
  standInStorage.items.set('hospital.pref.bad\ud800', '1');
  standInStorage.items.set('hospital.pref.unlock1', 'yes');
  standInStorage.items.set('hospital.pref.unlock2', '1');
  try {
    const h = await hospital();
    h.putScenes();
    assert.equal(h.M._hospital_start(5), 0, h.error());
    const problems = JSON.parse(h.M.UTF8ToString(h.M._hospital_store_problems()));
    assert.equal(problems.length, 3, problems.join('\n'));
    assert.match(problems.join('\n'), /"hospital\.pref\.unlock1": expected a 32-bit integer, found "yes"/);
    const recording = JSON.parse(h.M.UTF8ToString(h.M._hospital_recording()));
    assert.deepEqual(recording.prefs, { unlock2: 1 });
  } finally {
    standInStorage.items.clear();
  }
});
