// The view's side of the page: it draws each frame the page sends, on the view's own
// thread (view-worker.js), or on the page's where a browser cannot draw anywhere else.
// It hears the messages view-link.js sends and answers with messages (docs/web-api.md).
// Each frame is a copy of the runtime's snapshot, read as the page reads the runtime's:
// sent in a message, or taken at the view's own pace from memory the page shares.
import { View } from './view.js';
import { Frame } from './runtime.js';
import { Resolution } from './resolution.js';
import { SharedFrame } from './shared-frame.js';

const COSTS = 600;
// A frame that waited this much longer than frames usually take to reach the view was
// followed by newer ones: the view, behind, draws those instead, so that what it shows
// stays as recent as it can draw.
const STALE_MS = 25;
// The page hears what was drawn at most this often, and once more after the last change.
const TELL_MS = 100;

export class ViewHost {
  // answer(message, transfer) sends a message back to the page.
  constructor(answer) {
    this.answer = answer;
    this.view = null;
    this.resolution = null;
    // The frame copy stands where the runtime's memory would: the snapshot at its start.
    this.copy = { HEAP32: { buffer: null }, _hospital_snapshot: () => 0 };
    this.frame = new Frame(this.copy);
    // The texts the view writes (a clock's face, a sign), by object: [version, text].
    this.texts = new Map();
    this.written = {
      version: (i) => this.texts.get(i)?.[0] ?? -1,
      text: (i) => this.texts.get(i)?.[1] ?? '',
    };
    // When the last frame was drawn, and the shortest time a frame took to arrive (the two
    // threads' clocks may differ by a constant).
    this.clock = new Float64Array([-1, Infinity]);
    this.costs = new Float64Array(COSTS);
    this.costCount = 0;
    this.told = new Float64Array([-Infinity, 0]); // when the page was last told, and of how many frames
    this.telling = 0;
    this.shared = null;
    this.built = -1; // the epoch of the scene built
    this.paced = () => this.drawShared();
  }

  receive(m) {
    switch (m.kind) {
      case 'open': return this.open(m);
      case 'resize': return this.view?.resize(m.width, m.height, m.ratio);
      case 'build':
        this.built = m.epoch;
        this.view?.build(m.objects, this.written, m.stride);
        return this.view?.label(m.labels);
      case 'frame': return this.draw(m);
      case 'panels': return this.view?.setPanels(m.boxes);
      case 'texts': return this.keep(m.texts);
      case 'share': return this.share(m.buffer);
      case 'ask': return this.answer({ kind: 'told', ask: m.ask, value: this.value(m.what, m.index, m.reset) });
      default: throw new Error(`the view was sent a message it does not know: ${m.kind}`);
    }
  }

  open({ canvas, names, pixelRatioCap, rung }) {
    const gl = canvas.getContext('webgl2', { antialias: false, alpha: false, powerPreference: 'high-performance' });
    if (!gl) {
      this.answer({ kind: 'opened', ok: false });
      return;
    }
    this.view = new View(canvas, gl, pixelRatioCap, names);
    this.resolution = new Resolution((r) => this.view.setQuality(r), rung);
    // A view that can time its own frames may take them from shared memory.
    this.answer({ kind: 'opened', ok: true, paced: typeof requestAnimationFrame === 'function' && typeof self.WorkerGlobalScope === 'function' });
  }

  keep(texts) {
    if (texts) for (const [index, version, text] of texts) this.texts.set(index, [version, text]);
  }

  share(buffer) {
    const first = this.shared === null;
    this.shared = new SharedFrame(buffer);
    if (first) requestAnimationFrame(this.paced);
  }

  // Each time the display is ready for one: the newest frame the page wrote, if it is new
  // and of the scene built.
  drawShared() {
    requestAnimationFrame(this.paced);
    const t0 = performance.now();
    const shared = this.shared;
    if (!shared.take()) return;
    this.copy.HEAP32.buffer = shared.copy.buffer;
    this.frame.refresh();
    if (this.frame.epoch() !== this.built) return;
    this.show(t0, false);
  }

  // Shows the frame the page sent, unless newer ones wait behind it. The first frame of the
  // page has the view's programs made while the page goes on (prepare).
  draw({ block, sent, texts, prepare }) {
    const t0 = performance.now();
    this.keep(texts);
    const waited = performance.timeOrigin + t0 - sent;
    if (waited < this.clock[1]) this.clock[1] = waited;
    if (!prepare && waited - this.clock[1] > STALE_MS) return;
    this.copy.HEAP32.buffer = block;
    this.frame.refresh();
    this.show(t0, prepare);
  }

  show(t0, prepare) {
    let drew = false;
    if (this.view) {
      // Gestures follow the game's time: they stop with it, and every host draws them alike.
      this.view.update(this.frame, this.frame.time());
      if (prepare) this.view.prepare();
      drew = this.view.render();
    }
    const t1 = performance.now();
    const last = this.clock[0];
    if (drew && last >= 0) this.resolution.frame(t0 - last, t1 - t0, t0);
    this.clock[0] = drew ? t0 : -1;
    if (drew) this.costs[this.costCount++ % COSTS] = t1 - t0;
    if (this.shared && this.view) this.shared.drew(this.view.framesDrawn(), this.view.drawCalls(), this.view.items.length);
    this.tell(t1);
  }

  // Tells the page what was drawn, now or once TELL_MS have passed since it was last told.
  tell(now, late = false) {
    const drawn = this.view?.framesDrawn() ?? 0;
    if (drawn === this.told[1] && this.told[0] > -Infinity) return;
    // With a shared block the page reads what was drawn there: it hears only of the first.
    if (this.shared && this.told[1] > 0) return;
    if (!late && now - this.told[0] < TELL_MS) {
      this.telling ||= setTimeout(() => {
        this.telling = 0;
        this.tell(performance.now(), true);
      }, TELL_MS);
      return;
    }
    this.told[0] = now;
    this.told[1] = drawn;
    this.answer({ kind: 'drawn', calls: this.view?.drawCalls() ?? 0, drawn, things: this.view?.items.length ?? 0 });
  }

  value(what, index, reset) {
    if (what === 'figure') return this.view?.figureState(index) ?? null;
    if (what === 'labels') return this.view?.labels.drawn() ?? [];
    if (what === 'cost') {
      const n = Math.min(this.costCount, COSTS);
      const sorted = Array.from(this.costs.subarray(0, n)).sort((x, y) => x - y);
      if (reset) this.costCount = 0;
      return { frames: n, median: n ? sorted[n >> 1] : null };
    }
    throw new Error(`the view cannot tell ${what}`);
  }
}
