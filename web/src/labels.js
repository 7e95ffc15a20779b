// The names that stand over things in the view (a room's sign, a door's tag), written by
// the view itself on a canvas of their own over its picture, upright, at a fixed size and
// at the screen's full resolution however far the thing is and however few pixels the
// picture has: a name moved over the page's words each frame would cost the page's thread
// a style, paint and layer pass every frame the camera moves. Each is painted once (again
// when its text changes) and placed with its foot over the point it names. A name a panel
// would cut is left out while the panel stands over it: the panel is nearer than the wall,
// and a name moved elsewhere would stand over people. The page keeps the same words in its
// own tree for screen readers, unseen.
import { Vector3 } from 'three';
import { newCanvas } from './textures.js';

const EDGE = 8; // the room a name keeps from a panel, as the page's words keep
const FONT_FAMILY = 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';
// How each kind looks, in CSS pixels: dark words on a light face for signs, light words on
// a dark one for tags; both read at well above 4.5:1.
const STYLES = {
  sign: { font: 700, size: 14, padX: 10, padY: 3, border: 2, radius: 6, face: '#f4f4f4', edge: '#1b4f72', words: '#1b4f72' },
  tag: { font: 600, size: 13, padX: 6, padY: 2, border: 0, radius: 6, face: 'rgba(11, 42, 63, 0.88)', edge: null, words: '#ffffff' },
};
// How high over its object's point a name stands, in metres.
const LIFTS = { sign: 0.3, tag: 2.4 };

export class Labels {
  // canvas: where the names are written, over the view's own (a canvas of the page's, or
  // one handed over with it).
  constructor(canvas) {
    this.canvas = canvas;
    this.g = canvas.getContext('2d');
    this.items = [];
    this.panels = [];
    this.width = 1;
    this.height = 1;
    this.ratio = 1;
    this.point = new Vector3();
    this.dirty = true; // whether the canvas differs from what it should show
  }

  // list: [{ index, kind: 'sign' | 'tag', text }] (a sign's text may come later, as written).
  build(list) {
    this.items = list.map(({ index, kind, text }) => ({
      index, kind, lift: LIFTS[kind], text: null, fixed: text ?? null, face: null, w: 0, h: 0, x: NaN, y: NaN, shown: false,
    }));
    this.dirty = true;
  }

  resize(width, height, ratio) {
    this.width = width;
    this.height = height;
    if (ratio !== this.ratio) for (const item of this.items) item.text = null;
    this.ratio = ratio;
    this.canvas.width = Math.max(1, Math.round(width * ratio));
    this.canvas.height = Math.max(1, Math.round(height * ratio));
    this.dirty = true;
  }

  // The page's panels shown, as [left, top, right, bottom] on the stage.
  setPanels(boxes) {
    this.panels = boxes;
  }

  // Places every name for the frame seen through camera (none while nothing is seen);
  // whether any changed on screen.
  place(frame, camera, texts, seeing) {
    let changed = false;
    for (const item of this.items) {
      const i = item.index;
      let shown = seeing && frame.active(i);
      if (shown) {
        const text = item.fixed ?? texts.text(i);
        if (text !== item.text) {
          this.paint(item, text);
          changed = true;
        }
        const p = this.point.set(frame.x(i), frame.y(i) + item.lift, -frame.z(i)).project(camera);
        const x = Math.round(((p.x + 1) / 2) * this.width);
        const y = Math.round(((1 - p.y) / 2) * this.height);
        shown = p.z >= -1 && p.z <= 1 && item.w > 0 && !this.covered(x, y, item.w, item.h);
        if (shown && (x !== item.x || y !== item.y)) {
          item.x = x;
          item.y = y;
          changed = true;
        }
      }
      if (shown !== item.shown) {
        item.shown = shown;
        changed = true;
      }
    }
    if (changed) this.dirty = true;
    return changed;
  }

  // Whether a panel stands over a name whose foot is at (x, y).
  covered(x, y, w, h) {
    const p = this.panels;
    for (let k = 0; k < p.length; k += 4) {
      const overColumns = p[k + 2] + EDGE > x - w / 2 && p[k] - EDGE < x + w / 2;
      if (overColumns && p[k + 3] > y - h - EDGE) return true;
    }
    return false;
  }

  // Writes the shown names on their canvas, with the view's picture (all of them, or none
  // while the view shows nothing).
  draw(showing) {
    if (!this.dirty) return;
    this.dirty = false;
    const g = this.g;
    const r = this.ratio;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, this.canvas.width, this.canvas.height);
    if (!showing) return;
    for (const item of this.items) {
      if (!item.shown) continue;
      const left = Math.round((item.x - item.w / 2) * r);
      const top = Math.round((item.y - item.h) * r);
      g.drawImage(item.face, left, top);
    }
  }

  // Paints a name's face at the screen's resolution.
  paint(item, text) {
    const s = STYLES[item.kind];
    const font = `${s.font} ${s.size}px ${FONT_FAMILY}`;
    const g0 = this.g;
    g0.font = font;
    const line = Math.ceil(s.size * 1.25);
    const w = Math.ceil(g0.measureText(text).width) + 2 * (s.padX + s.border);
    const h = line + 2 * (s.padY + s.border);
    const r = this.ratio;
    const face = newCanvas(Math.ceil(w * r), Math.ceil(h * r));
    const g = face.getContext('2d');
    g.scale(face.width / w, face.height / h);
    g.beginPath();
    g.roundRect(s.border / 2, s.border / 2, w - s.border, h - s.border, s.radius);
    g.fillStyle = s.face;
    g.fill();
    if (s.edge) {
      g.lineWidth = s.border;
      g.strokeStyle = s.edge;
      g.stroke();
    }
    g.font = font;
    g.fillStyle = s.words;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText(text, w / 2, h / 2 + 0.5);
    item.face = face;
    item.text = text;
    item.w = w;
    item.h = h;
    item.x = NaN;
  }

  // What is drawn, for tests: each shown name's text and box on the stage.
  drawn() {
    return this.items.filter((it) => it.shown).map((it) => ({
      index: it.index, text: it.text, left: Math.round(it.x - it.w / 2), top: it.y - it.h, width: it.w, height: it.h,
    }));
  }
}
