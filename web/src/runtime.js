// The game runtime compiled to WebAssembly, through its flat C API (docs/web-api.md).
// Per frame only the snapshot block crosses, read through typed-array views; texts and the
// scene description cross only when they change.
import { LoadError, fetchCounted, readCounted, withDeadline } from './load.js';

// Word offsets of the snapshot block, as web/host/api.h names them.
const HS = {
  VERSION: 0, OBJECT_COUNT: 1, FRAME: 2, TIME: 3, CAMERA: 4, QUIT: 5, PREFS_OK: 6, EPOCH: 7,
  SCREEN_W: 8, SCREEN_H: 9, DRAW_COUNT: 10, DRAWS: 11, BANNER_COUNT: 12, BANNERS: 13,
  OBJECTS: 14, AD_OPEN: 15, AD_SECONDS: 16, REPLAY: 17, MODAL: 18, WALKER: 19,
};
const SNAPSHOT_VERSION = 2;
const HO_WORDS = 13;
const HO = {
  FLAGS: 0, X: 1, Y: 2, Z: 3, FX: 4, FY: 5, FZ: 6, CLIP: 7, TEXT_VERSION: 8, VOLUME: 9, ONE_SHOTS: 10,
  CLIP_FROM: 11, BLEND: 12,
};
const HF = { ACTIVE: 1, SELECTABLE: 2, AUDIO_ENABLED: 4, AUDIO_PLAYING: 8 };
export const HD_WORDS = 10;
const encoder = new TextEncoder();
export const HB_WORDS = 4;

// What the page reads of one stepped frame. Views are made again only when the wasm
// memory has grown, so reading a frame allocates nothing.
export class Frame {
  constructor(M) {
    this.M = M;
    this.buffer = null;
    this.base = 0;
    this.i32 = null;
    this.f32 = null;
  }

  refresh() {
    const buffer = this.M.HEAP32.buffer;
    const ptr = this.M._hospital_snapshot();
    if (buffer !== this.buffer || ptr !== this.base * 4) {
      this.buffer = buffer;
      this.base = ptr >> 2;
      this.i32 = new Int32Array(buffer);
      this.f32 = new Float32Array(buffer);
      if (this.i32[this.base + HS.VERSION] !== SNAPSHOT_VERSION)
        throw new Error(`the runtime's snapshot is version ${this.i32[this.base + HS.VERSION]}, the page reads ${SNAPSHOT_VERSION}`);
    }
    this.objects = this.base + this.i32[this.base + HS.OBJECTS];
  }

  word(k) { return this.i32[this.base + k]; }
  // The snapshot's length in words: its header, objects, draws and banners.
  words() {
    const i32 = this.i32, base = this.base;
    return Math.max(i32[base + HS.OBJECTS] + this.count() * HO_WORDS, i32[base + HS.DRAWS] + this.drawCount() * HD_WORDS,
      i32[base + HS.BANNERS] + this.bannerCount() * HB_WORDS, HS.WALKER + 1);
  }
  count() { return this.i32[this.base + HS.OBJECT_COUNT]; }
  frame() { return this.i32[this.base + HS.FRAME]; }
  time() { return this.f32[this.base + HS.TIME]; }
  camera() { return this.i32[this.base + HS.CAMERA]; }
  quit() { return this.i32[this.base + HS.QUIT] !== 0; }
  prefsOk() { return this.i32[this.base + HS.PREFS_OK] !== 0; }
  epoch() { return this.i32[this.base + HS.EPOCH] >>> 0; }
  screenW() { return this.i32[this.base + HS.SCREEN_W]; }
  screenH() { return this.i32[this.base + HS.SCREEN_H]; }
  adOpen() { return this.i32[this.base + HS.AD_OPEN]; }
  adSeconds() { return this.f32[this.base + HS.AD_SECONDS]; }
  replay() { return this.i32[this.base + HS.REPLAY]; }
  modal() { return this.i32[this.base + HS.MODAL] !== 0; }
  walker() { return this.i32[this.base + HS.WALKER] !== 0; }

  active(i) { return (this.i32[this.objects + i * HO_WORDS] & HF.ACTIVE) !== 0; }
  selectable(i) { return (this.i32[this.objects + i * HO_WORDS] & HF.SELECTABLE) !== 0; }
  audioEnabled(i) { return (this.i32[this.objects + i * HO_WORDS] & HF.AUDIO_ENABLED) !== 0; }
  audioPlaying(i) { return (this.i32[this.objects + i * HO_WORDS] & HF.AUDIO_PLAYING) !== 0; }
  x(i) { return this.f32[this.objects + i * HO_WORDS + HO.X]; }
  y(i) { return this.f32[this.objects + i * HO_WORDS + HO.Y]; }
  z(i) { return this.f32[this.objects + i * HO_WORDS + HO.Z]; }
  fx(i) { return this.f32[this.objects + i * HO_WORDS + HO.FX]; }
  fy(i) { return this.f32[this.objects + i * HO_WORDS + HO.FY]; }
  fz(i) { return this.f32[this.objects + i * HO_WORDS + HO.FZ]; }
  clip(i) { return this.i32[this.objects + i * HO_WORDS + HO.CLIP]; }
  textVersion(i) { return this.i32[this.objects + i * HO_WORDS + HO.TEXT_VERSION]; }
  volume(i) { return this.f32[this.objects + i * HO_WORDS + HO.VOLUME]; }
  oneShots(i) { return this.i32[this.objects + i * HO_WORDS + HO.ONE_SHOTS]; }
  // The clip being faded from (-1 none) and how far the fade towards clip(i) has come, 0..1.
  clipFrom(i) { return this.i32[this.objects + i * HO_WORDS + HO.CLIP_FROM]; }
  blend(i) { return this.f32[this.objects + i * HO_WORDS + HO.BLEND]; }

  drawCount() { return this.i32[this.base + HS.DRAW_COUNT]; }
  // Word index (into i32/f32) of draw k; fields as HD_* in api.h.
  draw(k) { return this.base + this.i32[this.base + HS.DRAWS] + k * HD_WORDS; }
  bannerCount() { return this.i32[this.base + HS.BANNER_COUNT]; }
  banner(k) { return this.base + this.i32[this.base + HS.BANNERS] + k * HB_WORDS; }
}

export class Runtime {
  constructor(M) {
    this.M = M;
    this.frame = new Frame(M);
    this.steerX = 0;
    this.steerZ = 0;
  }

  // Starts every file at once: the wasm compiles while it streams, the runtime's JS and the
  // scenes arrive beside it. `files` names them as the build made them (vite.config.js).
  static fetch(base, files, progress, seconds) {
    const url = (f) => new URL(f.name, base).href;
    const compiled = fetchCounted(url(files.wasm), files.wasm.name, files.wasm.size, progress, seconds)
      .then((counted) => readCounted(counted, (r) => WebAssembly.compileStreaming(r),
        (e) => `${files.wasm.name} is no WebAssembly this browser can run: ${e.message}`));
    const scenes = fetchCounted(url(files.scenes), files.scenes.name, files.scenes.size, progress, seconds)
      .then((counted) => readCounted(counted, (r) => r.text(), (e) => `${files.scenes.name} could not be read: ${e.message}`));
    const factory = withDeadline(import(/* @vite-ignore */ url(files.runtime)), files.runtime.name, seconds)
      .catch((e) => {
        throw e instanceof LoadError ? e : new LoadError(`${files.runtime.name} could not be loaded`);
      })
      .then((module) => {
        progress.add(files.runtime.size);
        return module.default;
      });
    compiled.then(() => performance.mark('wasm-compiled'), () => {});
    factory.then(() => performance.mark('runtime-js'), () => {});
    scenes.then(() => performance.mark('scenes-text'), () => {});
    for (const part of [compiled, scenes, factory]) part.catch(() => {}); // told by load()
    return { files, compiled, scenes, factory };
  }

  // The runtime once its files have arrived, with every scene handed over.
  static async load({ files, compiled, scenes, factory }) {
    const M = await new Promise((ok, fail) => {
      compiled.catch(fail);
      scenes.catch(fail);
      factory.then((createHospital) => createHospital({
        instantiateWasm(imports, receive) {
          compiled.then((m) => WebAssembly.instantiate(m, imports)).then((instance) => receive(instance), fail);
          return {};
        },
        onAbort: (what) => fail(new LoadError(`the game's runtime stopped while starting: ${what}`)),
      })).then(ok, fail);
    });
    const runtime = new Runtime(M);
    const text = await scenes;
    performance.mark('bytes-in');
    runtime.putScenes(files.scenes.name, text);
    return runtime;
  }

  // The scenes bundle: one JSON object, file name to text, each handed over as a file.
  putScenes(name, text) {
    let files;
    try {
      files = JSON.parse(text);
    } catch (e) {
      throw new LoadError(`${name}: ${e.message}`);
    }
    if (files === null || typeof files !== 'object' || Array.isArray(files))
      throw new LoadError(`${name}: expected an object of scene files, found ${Array.isArray(files) ? 'a list' : typeof files}`);
    for (const [path, scene] of Object.entries(files)) {
      if (typeof scene !== 'string') throw new LoadError(`${name}: "${path}": expected the text of a scene file`);
      this.putFile(path, scene);
    }
  }

  // The text as NUL-terminated UTF-8 in the runtime's memory while `f` runs. The browser's
  // encoder writes it: the scene files are 160 KiB, which a loop in JS takes long over.
  withText(text, f) {
    const M = this.M;
    const n = text.length * 3 + 1; // the most UTF-8 bytes a JS string of this length needs
    const p = M._malloc(n);
    const { written } = encoder.encodeInto(text, M.HEAPU8.subarray(p, p + n - 1));
    M.HEAPU8[p + written] = 0;
    try {
      return f(p);
    } finally {
      M._free(p);
    }
  }

  error() { return this.M.UTF8ToString(this.M._hospital_error()); }

  putFile(path, text) {
    const status = this.withText(path, (p) => this.withText(text, (t) => this.M._hospital_put_file(p, t)));
    if (status !== 0) throw new Error(this.error());
  }

  start(seed) {
    if (this.M._hospital_start(seed >>> 0) !== 0) throw new Error(this.error());
    this.frame.refresh();
  }

  startReplay(recording) {
    if (this.withText(recording, (p) => this.M._hospital_start_replay(p)) !== 0) throw new Error(this.error());
    this.frame.refresh();
  }

  // A scene the start left unread, read and checked: how many are left unread.
  checkScene() {
    const left = this.M._hospital_check_scene();
    if (left < 0) throw new Error(this.error());
    return left;
  }

  // Throws once the game has stopped (a scene it loaded was bad), with the loader's message.
  step(frames) {
    if (this.M._hospital_step(frames) !== 0) throw new Error(this.error());
    this.frame.refresh();
  }

  // Sends the joystick only when it changed, so that the recording holds one step per change.
  steer(x, z) {
    if (x === this.steerX && z === this.steerZ) return;
    this.steerX = x;
    this.steerZ = z;
    this.M._hospital_steer(x, z);
  }

  press(index) {
    const status = this.M._hospital_press(index);
    this.frame.refresh();
    return status === 0 ? null : this.error();
  }

  setReach(reach) { this.M._hospital_set_reach(reach); }
  // The ad network's frequency cap for the plays started after it; kept in the recording.
  setInterstitialInterval(seconds) {
    if (this.M._hospital_set_interstitial_interval(seconds) !== 0) throw new Error(this.error());
  }
  describe() { return JSON.parse(this.M.UTF8ToString(this.M._hospital_describe())); }
  text(index) { return this.M.UTF8ToString(this.M._hospital_text(index)); }
  texture(id) { return this.M.UTF8ToString(this.M._hospital_texture(id)); }
  // Figures inside furniture now, as the runtime's check finds them (tools only).
  figureClashes() { return JSON.parse(this.M.UTF8ToString(this.M._hospital_figure_clashes())); }
  scene() { return this.M.UTF8ToString(this.M._hospital_scene()); }
  prefsOk() { return this.M._hospital_prefs_ok() !== 0; }
  prefsPending() { return this.M._hospital_prefs_pending(); }
  storeProblems() { return JSON.parse(this.M.UTF8ToString(this.M._hospital_store_problems())); }
  recording() { return this.M.UTF8ToString(this.M._hospital_recording()); }
  trace() { return this.M.UTF8ToString(this.M._hospital_trace(), this.M._hospital_trace_size()); }
}
