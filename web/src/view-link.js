// The page's side of the view: sends what the view must draw to the view's own thread
// (view-worker.js, drawing on the canvas handed over to it), or, where a browser cannot
// draw off the page's thread, to the same code on the page's. Each frame goes as a copy of
// the runtime's snapshot, handed over (not copied again) to the view, which answers only
// now and then: a message per frame back would cost the page's thread more than the copy.
// The messages are listed in docs/web-api.md.
import { LoadError } from './load.js';
import { Sight } from './sight.js';
import viewScript from './view-worker.js?worker&url';

// The browser offers WebGL 2 on no thread: the game cannot be shown.
export class NoWebGL2 extends Error {
  constructor() {
    super('no WebGL 2');
  }
}

export class ViewLink {
  // Starts the view on the canvas; `failed(error)` is told when it cannot draw at all.
  constructor(canvas, { pixelRatioCap, rung }, failed) {
    this.failed = failed;
    this.settings = { pixelRatioCap, rung };
    this.sight = new Sight();
    this.calls = 0;
    this.drawn = 0;
    this.things = 0;
    this.asks = new Map();
    this.asked = 0;
    this.held = { resize: null, build: null }; // what a view started again must be told
    // The texts the view writes (a clock's face): their objects, and the version last sent.
    this.written = [];
    this.sent = [];
    this.pending = [];
    this.send = null;
    this.worker = null;
    this.opened = false;
    this.canvas = canvas;
    const off = typeof Worker !== 'undefined' && 'transferControlToOffscreen' in canvas;
    if (off) this.startWorker();
    else this.startHere();
  }

  startWorker() {
    const offscreen = this.canvas.transferControlToOffscreen();
    const worker = new Worker(viewScript, { type: 'module', name: 'view' });
    worker.addEventListener('message', (e) => this.heard(e.data));
    worker.addEventListener('error', (e) => {
      e.preventDefault();
      this.failed(this.opened ? new Error(`the view stopped: ${e.message}`) : new LoadError("the view's script could not be loaded"));
    });
    this.worker = worker;
    this.send = (m, transfer) => worker.postMessage(m, transfer ?? []);
    this.send({ kind: 'open', canvas: offscreen, ...this.settings }, [offscreen]);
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
      host.receive({ kind: 'open', canvas: this.canvas, ...this.settings });
      for (const m of queued) host.receive(m);
    }, () => this.failed(new LoadError("the view's script could not be loaded")));
  }

  heard(m) {
    switch (m.kind) {
      case 'opened':
        this.opened = m.ok;
        if (!m.ok && this.worker) this.again();
        else if (!m.ok) this.failed(new NoWebGL2());
        return;
      case 'drawn':
        if (m.drawn > 0 && this.drawn === 0) performance.mark('view-drawn');
        this.calls = m.calls;
        this.drawn = m.drawn;
        this.things = m.things;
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
    const fresh = this.canvas.cloneNode(false);
    this.canvas.replaceWith(fresh);
    this.canvas = fresh;
    for (const ok of this.asks.values()) ok(null);
    this.asks.clear();
    this.sent.fill(NaN);
    this.startHere();
    if (this.held.resize) this.send(this.held.resize);
    if (this.held.build) this.send(this.held.build);
  }

  resize(width, height) {
    this.sight.resize(width, height);
    this.held.resize = { kind: 'resize', width, height, ratio: window.devicePixelRatio || 1 };
    this.send(this.held.resize);
  }

  // The scene's objects as the runtime describes them; stride is how far a walk's cycle goes.
  build(objects, stride) {
    this.written = objects.filter((o) => o.look && !o.camera && o.text !== undefined).map((o) => o.index);
    this.sent = this.written.map(() => NaN);
    this.held.build = { kind: 'build', objects, stride };
    this.send(this.held.build);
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
      (texts ??= []).push([index, runtime.text(index)]);
    }
    const words = frame.words();
    const block = new Int32Array(words);
    block.set(frame.i32.subarray(frame.base, frame.base + words));
    // When it was sent: a frame that waited longer than frames usually do has newer ones
    // behind it, and is not drawn.
    this.send({ kind: 'frame', block: block.buffer, sent: performance.timeOrigin + performance.now(), texts, prepare }, [block.buffer]);
  }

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
