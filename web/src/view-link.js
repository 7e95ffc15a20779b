// The page's side of the view: sends what the view must draw to the view's own thread
// (view-worker.js, drawing on the canvas handed over to it), or, where a browser cannot
// draw off the page's thread, to the same code on the page's. Each frame goes as a copy of
// the runtime's snapshot: written into memory both threads share where the browser allows
// it (shared-frame.js), else handed over (not copied again) in a message. The view answers
// only now and then: a message per frame back would cost the page's thread more than the
// copy. The messages are listed in docs/web-api.md.
import { LoadError } from './load.js';
import { Sight } from './sight.js';
import { SharedFrame, canShare } from './shared-frame.js';
import viewScript from './view-worker.js?worker&url';

// The browser offers WebGL 2 on no thread: the game cannot be shown.
export class NoWebGL2 extends Error {
  constructor() {
    super('no WebGL 2');
  }
}

export class ViewLink {
  // Starts the view on the canvas, with the names over things on the canvas over it;
  // `failed(error)` is told when it cannot draw at all.
  constructor(canvas, names, { pixelRatioCap, rung }, failed) {
    this.failed = failed;
    this.settings = { pixelRatioCap, rung };
    this.sight = new Sight();
    this.told = { calls: 0, drawn: 0, things: 0 }; // what the view last said it drew
    // The frame block shared with the view's thread, once it paces its own drawing.
    this.shared = null;
    this.sharing = false;
    this.asks = new Map();
    this.asked = 0;
    this.held = { resize: null, build: null, panels: null }; // what a view started again must be told
    // The texts the view writes (a clock's face, a sign): their objects, and the version last sent.
    this.written = [];
    this.sent = [];
    this.pending = [];
    this.send = null;
    this.worker = null;
    this.opened = false;
    this.canvas = canvas;
    this.names = names;
    const off = typeof Worker !== 'undefined' && 'transferControlToOffscreen' in canvas;
    if (off) this.startWorker();
    else this.startHere();
  }

  startWorker() {
    const offscreen = this.canvas.transferControlToOffscreen();
    const names = this.names.transferControlToOffscreen();
    const worker = new Worker(viewScript, { type: 'module', name: 'view' });
    worker.addEventListener('message', (e) => this.heard(e.data));
    worker.addEventListener('error', (e) => {
      e.preventDefault();
      this.failed(this.opened ? new Error(`the view stopped: ${e.message}`) : new LoadError("the view's script could not be loaded"));
    });
    this.worker = worker;
    this.send = (m, transfer) => worker.postMessage(m, transfer ?? []);
    this.send({ kind: 'open', canvas: offscreen, names, ...this.settings }, [offscreen, names]);
  }

  // On the page's thread: on a fresh canvas when the one handed over could not draw.
  startHere() {
    // Asked for at once, as the view will ask: the browser readies it meanwhile.
    if (!this.canvas.getContext('webgl2', { antialias: false, alpha: false, powerPreference: 'high-performance' })) {
      this.failed(new NoWebGL2());
      return;
    }
    this.send = (m) => this.pending.push(m);
    import('./view-host.js').then(({ ViewHost }) => {
      const host = new ViewHost((m) => this.heard(m));
      const queued = this.pending;
      this.pending = [];
      this.send = (m) => host.receive(m);
      host.receive({ kind: 'open', canvas: this.canvas, names: this.names, ...this.settings });
      for (const m of queued) host.receive(m);
    }, () => this.failed(new LoadError("the view's script could not be loaded")));
  }

  heard(m) {
    switch (m.kind) {
      case 'opened':
        this.opened = m.ok;
        this.sharing = m.ok && m.paced && this.worker !== null && canShare();
        if (!m.ok && this.worker) this.again();
        else if (!m.ok) this.failed(new NoWebGL2());
        return;
      case 'drawn':
        if (m.drawn > 0 && this.told.drawn === 0) performance.mark('view-drawn');
        this.told = m;
        return;
      case 'told': {
        const ok = this.asks.get(m.ask);
        this.asks.delete(m.ask);
        ok?.(m.value);
        return;
      }
    }
  }

  // The view's thread could not draw (a browser that offers WebGL 2 only on the page's
  // thread): a new canvas takes the place of the one handed over, and the view is told
  // again what it was told so far (questions it left unanswered are answered with null).
  again() {
    this.worker.terminate();
    this.worker = null;
    this.shared = null;
    this.sharing = false;
    const fresh = this.canvas.cloneNode(false);
    this.canvas.replaceWith(fresh);
    this.canvas = fresh;
    const names = this.names.cloneNode(false);
    this.names.replaceWith(names);
    this.names = names;
    for (const ok of this.asks.values()) ok(null);
    this.asks.clear();
    this.sent.fill(NaN);
    this.startHere();
    for (const m of Object.values(this.held)) if (m) this.send(m);
  }

  resize(width, height) {
    this.sight.resize(width, height);
    this.held.resize = { kind: 'resize', width, height, ratio: window.devicePixelRatio || 1 };
    this.send(this.held.resize);
  }

  // The scene's objects as the runtime describes them; stride is how far a walk's cycle goes.
  // Epoch is the runtime's count of scene loads: the view draws no frame of another scene
  // than the one it has built. Labels are the names it writes over things (signs, tags), as
  // the page's words name them: [{ index, kind, text }]; one without a text shows its
  // object's, as it changes.
  build(objects, stride, epoch, labels) {
    const written = new Set(objects.filter((o) => o.look && !o.camera && o.text !== undefined).map((o) => o.index));
    for (const { index, text } of labels) if (text === undefined) written.add(index);
    this.written = [...written];
    this.sent = this.written.map(() => NaN);
    this.held.build = { kind: 'build', objects, stride, epoch, labels };
    this.send(this.held.build);
  }

  // Where the page's panels stand now, [left, top, right, bottom, ...] on the stage.
  panels(boxes) {
    this.held.panels = { kind: 'panels', boxes };
    this.send(this.held.panels);
  }

  // The set is merged as the frame places it and its programs are made while the page
  // goes on: only the programs it is drawn with.
  prepare(frame, runtime) {
    this.frame(frame, runtime, true);
  }

  // Aims the page's sight as the view will aim its camera.
  aim(frame) {
    this.sight.aim(frame);
  }

  // Sends the frame just stepped, with the texts the view writes that changed since the
  // last frame sent.
  frame(frame, runtime, prepare = false) {
    let texts = null;
    for (let k = 0; k < this.written.length; k++) {
      const index = this.written[k];
      const version = frame.textVersion(index);
      if (version === this.sent[k]) continue;
      this.sent[k] = version;
      (texts ??= []).push([index, version, runtime.text(index)]);
    }
    const words = frame.words();
    if (this.sharing && !prepare) {
      if (texts) this.send({ kind: 'texts', texts });
      if (!this.shared || words > this.shared.capacity) this.share(Math.max(2 * words, 8192));
      this.shared.write(frame.i32, frame.base);
      return;
    }
    const block = new Int32Array(words);
    block.set(frame.i32.subarray(frame.base, frame.base + words));
    // When it was sent: a frame that waited longer than frames usually do has newer ones
    // behind it, and is not drawn.
    this.send({ kind: 'frame', block: block.buffer, sent: performance.timeOrigin + performance.now(), texts, prepare }, [block.buffer]);
  }

  // A larger block for frames that outgrew the last: the view takes its frames from it
  // as soon as it hears of it.
  share(words) {
    const next = new SharedFrame(words);
    const { drawn, calls, things } = this;
    next.drew(drawn, calls, things);
    this.shared = next;
    this.send({ kind: 'share', buffer: next.buffer });
  }

  // What the view last drew: read from the shared block where there is one.
  get drawn() { return this.shared?.drawn ?? this.told.drawn; }
  get calls() { return this.shared?.calls ?? this.told.calls; }
  get things() { return this.shared?.things ?? this.told.things; }

  project(x, y, z, width, height, out) {
    return this.sight.project(x, y, z, width, height, out);
  }

  // What the view drew, for tools and tests: 'figure' (a person's pose, by object index)
  // or 'cost' (the view's own work per frame drawn, reset after it when asked).
  ask(what, index = -1, reset = false) {
    const ask = ++this.asked;
    return new Promise((ok) => {
      this.asks.set(ask, ok);
      this.send({ kind: 'ask', ask, what, index, reset });
    });
  }
}
