// Panels, texts, buttons, speech bubbles and notices as HTML over the 3D view. Each element
// stands for one object and is shown exactly while that object is active in the hierarchy;
// a button presses through the runtime's own bindings and is disabled while not selectable.
import { LABELLED, NOT_IN_VIEW, WRITTEN_IN_VIEW } from './shape-kinds.js';
import { speakersOf } from './speakers.js';

// A scene's colour behind white words, darkened until the words read at 4.5:1 at least.
function luminance(r, g, b) {
  const lin = (v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r / 255) + 0.7152 * lin(g / 255) + 0.0722 * lin(b / 255);
}
export function readableUnderWhite(colour) {
  const m = /^#([0-9a-f]{6})$/i.exec(colour ?? '');
  if (!m) return colour;
  let [r, g, b] = [0, 2, 4].map((k) => parseInt(m[1].slice(k, k + 2), 16));
  while (1.05 / (luminance(r, g, b) + 0.05) < 4.6) [r, g, b] = [r, g, b].map((v) => Math.floor(v * 0.94));
  return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

// Kinds drawn where their object stands in the view, not in a box of the screen: bubbles
// here, over the view; names (signs, tags) by the view itself (labels.js), and here only
// for screen readers.
const ANCHORED = new Set(['bubble', 'sign', 'tag']);
const NAMES = new Set(['sign', 'tag']);

function kindOf(o) {
  if (o.camera) return null;
  const shape = o.look?.shape;
  if (o.button) return 'button';
  if (shape === 'bubble') return 'bubble';
  if (shape === 'overlay') return 'overlay';
  if (shape === 'panel') return 'panel';
  if (WRITTEN_IN_VIEW.has(shape)) return null;
  const inView = shape !== undefined && !NOT_IN_VIEW.has(shape);
  if (o.text !== undefined) return inView ? 'sign' : 'text';
  if (inView && LABELLED.has(shape) && o.look.label) return 'tag';
  return null;
}

// Writes a text as lines; the first of several is its heading (a title, a speaker). A
// button whose scene label says more than its text ("Continue" that goes "to the menu")
// shows the rest after it, so the player knows where it leads.
function writeText(el, text, label) {
  const lines = text.split('\n');
  el.replaceChildren();
  lines.forEach((line, k) => {
    const span = document.createElement(k === 0 && lines.length > 1 ? 'strong' : 'span');
    span.textContent = line;
    el.append(span);
  });
  if (label && label !== text && label.startsWith(text)) {
    const more = document.createElement('span');
    more.className = 'more';
    more.textContent = label.slice(text.length);
    el.append(more);
  }
  el.classList.toggle('empty', text.trim() === '');
}

// The row at the end of a panel or page where its buttons gather, made with the first.
export function buttonRow(box) {
  let row = box.querySelector(':scope > .row');
  if (!row) {
    row = document.createElement('div');
    row.className = 'row';
    box.append(row);
  }
  return row;
}

const EDGE = 8; // px a marker keeps from the screen's edge

// Whether a panel's box stands over the columns of something w wide centred at x.
const overColumns = (r, x, w) => r.right + EDGE > x - w / 2 && r.left - EDGE < x + w / 2;
const SPOKEN = new Set(['bubble', 'panel', 'overlay', 'text']);

export class Ui {
  constructor(root, anchors, press, announce) {
    this.announce = announce;
    this.root = root;
    this.anchors = anchors;
    this.press = press;
    this.items = [];
    this.bubbles = [];
    this.labels = [];
    this.names = [];
    this.panels = [];
    this.point = { x: 0, y: 0 };
    this.where = { x: 0, y: 0 }; // where apart() puts a bubble, reused every frame
    this.placed = []; // the bubbles already placed this frame, reused every frame
    this.tries = new Float64Array(48); // the places apart() tries for a bubble, x and y
    this.box = { left: 0, right: 0, bottom: 0 };
    // Sizes of the shown bubbles and panels are read only after a text, a shown element or
    // the screen's shape changed, so that a steady frame reads no layout.
    this.measured = false;
    this.clear = 0;
    this.newPanel = null; // a panel, page or notice that appeared: the keyboard's focus moves to it
    this.labels = []; // the names the view writes: [{ index, kind, text }]
    this.names = []; // their items here
    this.boxes = []; // the shown panels' boxes the view was last told, flat
  }

  build(objects) {
    this.root.replaceChildren();
    this.anchors.replaceChildren();
    this.items = [];
    this.bubbles = [];
    this.labels = [];
    this.names = [];
    this.panels = [];
    const byIndex = new Map();
    for (const o of objects) byIndex.set(o.index, o);
    const kind = new Map();
    const uiBelow = new Set();
    const buttonsOnly = new Map();
    // A text stands in the view, like a sign, when nothing of the screen holds it: it is at
    // the top of the scene or belongs to a thing in the view (a clock on a wall).
    const inView = (o) => o?.look?.shape !== undefined && !NOT_IN_VIEW.has(o.look.shape);
    const words = new Set();
    for (const o of objects) {
      let k = kindOf(o);
      if (k === 'text' && (o.parent < 0 || inView(byIndex.get(o.parent)))) k = 'sign';
      kind.set(o.index, k);
      if (k === 'text' || k === 'button') words.add(o.parent);
    }
    for (let k = objects.length - 1; k >= 0; k--) {
      const o = objects[k];
      const own = ANCHORED.has(kind.get(o.index)) ? null : kind.get(o.index);
      const below = uiBelow.has(o.index);
      if (!own && !below) continue;
      if (o.parent < 0) continue;
      uiBelow.add(o.parent);
      const onlyButtons = own === 'button' || (!own && buttonsOnly.get(o.index) === true);
      buttonsOnly.set(o.parent, (buttonsOnly.get(o.parent) ?? true) && onlyButtons);
    }
    const elements = new Map();
    for (const o of objects) {
      let k = kind.get(o.index);
      if (!k && uiBelow.has(o.index) && !inView(o)) k = buttonsOnly.get(o.index) ? 'switch' : words.has(o.index) ? 'page' : 'layer';
      if (!k) continue;
      const el = document.createElement(k === 'button' ? 'button' : 'div');
      el.className = k;
      el.dataset.object = o.name;
      if (o.look?.shape) el.classList.add(`shape-${o.look.shape}`);
      if (o.look?.colour && k === 'panel') el.style.setProperty('--colour', o.look.colour);
      if (o.look?.colour && (k === 'overlay' || k === 'button')) el.style.setProperty('--colour', readableUnderWhite(o.look.colour));
      if (o.modal && (k === 'panel' || k === 'page' || k === 'overlay')) {
        el.setAttribute('role', 'dialog');
        el.setAttribute('aria-modal', 'true');
      }
      el.hidden = true;
      if (k === 'button') {
        el.type = 'button';
        el.addEventListener('click', () => this.press(o.index));
      }
      let textEl = null;
      if (o.text !== undefined) {
        textEl = el;
        if (k === 'overlay' || k === 'panel') {
          textEl = document.createElement('div');
          textEl.className = 'words';
          el.append(textEl);
        }
      } else if (k === 'tag') {
        el.textContent = o.look.label;
      }
      elements.set(o.index, el);
      const anchored = ANCHORED.has(k);
      if (NAMES.has(k)) {
        el.classList.add('visually-hidden');
        this.labels.push(k === 'tag' ? { index: o.index, kind: k, text: o.look.label } : { index: o.index, kind: k });
      }
      if (anchored) {
        this.anchors.append(el);
      } else {
        this.place(el, k, o, byIndex, elements);
      }
      const item = {
        index: o.index, el, textEl, kind: k, shown: false, version: NaN, selectable: null, sx: NaN, sy: NaN, speakers: null, edge: false,
        inScene: k === 'bubble' || el.classList.contains('loose'),
      };
      if (k === 'bubble') {
        item.speakers = speakersOf(o, objects);
        const label = o.look?.label ?? '';
        item.name = label.length <= 24 ? label : ''; // a speaker's name, not a line of theirs
      }
      this.items.push(item);
      if (k === 'bubble') this.bubbles.push(item);
      if (NAMES.has(k)) this.names.push(item);
      if (k === 'panel') this.panels.push(item);
      item.label = k === 'button' ? o.look?.label : undefined;
      if (textEl) writeText(textEl, o.text, item.label);
    }
  }

  // Text and containers in scene order; buttons gather in a row at the end of their box.
  place(el, kind, o, byIndex, elements) {
    let up = o.parent;
    while (up >= 0 && !elements.has(up)) up = byIndex.get(up)?.parent ?? -1;
    const box = up >= 0 ? elements.get(up) : this.root;
    if (box === this.root && kind === 'button') el.classList.add('loose');
    if (box !== this.root && (kind === 'button' || kind === 'switch')) {
      buttonRow(box).append(el);
    } else {
      const row = box.querySelector(':scope > .row');
      if (row) box.insertBefore(el, row);
      else box.append(el);
    }
  }

  // The screen changed shape, or its letters arrived: the sizes are read again.
  resized() {
    this.measured = false;
  }

  update(frame, runtime, view, width, height) {
    // Under a panel that holds the player still (pause, completion, a question) what is said
    // and pressed in the scene stands back until the panel goes, as under a full-screen ad.
    const held = frame.modal();
    for (const item of this.items) {
      const i = item.index;
      const shown = frame.active(i) && !(held && item.inScene);
      const appeared = shown && !item.shown;
      if (shown !== item.shown) {
        item.shown = shown;
        item.el.hidden = !shown;
        this.measured = false;
      }
      if (!shown) continue;
      let said = appeared && item.kind !== 'text';
      if (appeared && (item.kind === 'panel' || item.kind === 'page' || item.kind === 'overlay')) this.newPanel = item.el;
      if (item.textEl) {
        const version = frame.textVersion(i);
        if (version !== item.version) {
          if (item.version === item.version) {
            writeText(item.textEl, runtime.text(i), item.label);
            said = true;
            this.measured = false;
          }
          item.version = version;
        }
      }
      // Dialogue and panels are read out: a screen reader hears what appears or changes.
      if (said && SPOKEN.has(item.kind)) this.announce(item.el.innerText.replace(/\s*\n+\s*/g, '. '), item.kind === 'bubble');
      if (item.kind === 'button') {
        const selectable = frame.selectable(i);
        if (selectable !== item.selectable) item.el.disabled = !(item.selectable = selectable);
      }
    }
    if (!this.measured) this.measure(view);
    // Bubbles stay below the panels at the top of the screen, so that both can be read.
    const clear = this.clear;
    let placed = 0;
    for (const item of this.bubbles) {
      if (!item.shown) continue;
      if (item.speakers.length) {
        placed = this.placeBubble(item, frame, view, width, height, placed);
        continue;
      }
      const i = item.index;
      const seen = view.project(frame.x(i), frame.y(i) + 0.2, frame.z(i), width, height, this.point);
      let x = seen ? Math.round(this.point.x) : -9999;
      let y = seen ? Math.round(this.point.y) : -9999;
      if (seen) {
        // A speaker near the edge keeps the whole of what they say on the screen.
        const w = item.bw;
        const h = item.bh;
        const half = w / 2 + 6;
        x = Math.min(Math.max(x, half), width - half);
        if (clear > 0) y = Math.max(y, clear + h);
        ({ x, y } = this.apart(x, y, w, h, placed, width, height));
        this.placed[placed++] = item;
      }
      if (x !== item.sx || y !== item.sy) {
        item.sx = x;
        item.sy = y;
        item.el.style.transform = `translate(${x}px, ${y}px) translate(-50%, -100%)`;
      }
    }
  }

  // A bubble stands over its speaker's head with its tail pointing down at them, inside the
  // screen and below the panels; a speaker out of view gets it at the screen's edge on
  // their side, marked with an arrow (their name heads the bubble).
  placeBubble(item, frame, view, width, height, placed) {
    const bx = frame.x(item.index);
    const bz = frame.z(item.index);
    let who = null;
    let best = Infinity;
    for (const s of item.speakers) {
      if (!frame.active(s.index)) continue;
      const d = Math.hypot(frame.x(s.index) - bx, frame.z(s.index) - bz);
      if (d < best) {
        best = d;
        who = s;
      }
    }
    const i = who ? who.index : item.index;
    const lift = who ? who.tall + 0.15 : 0.2;
    const seen = view.project(frame.x(i), frame.y(i) + lift, frame.z(i), width, height, this.point);
    const w = item.bw;
    const h = item.bh;
    const hx = this.point.x;
    const hy = this.point.y;
    const inView = seen && hx >= 0 && hx <= width && hy >= 0 && hy <= height;
    // Behind the camera the projection mirrors: the side is the other one.
    const right = seen ? hx > width / 2 : hx < width / 2;
    let x = inView ? Math.min(Math.max(hx, w / 2 + EDGE), width - w / 2 - EDGE)
      : right ? width - w / 2 - EDGE : w / 2 + EDGE;
    const top = this.clearOfPanels(x, w) + h + EDGE;
    let y = Math.min(Math.max(inView ? hy - 10 : seen ? hy : height / 2, top), height - EDGE);
    ({ x, y } = this.apart(x, y, w, h, placed, width, height));
    this.placed[placed++] = item;
    if (item.edge !== !inView) {
      item.edge = !inView;
      item.el.classList.toggle('edge', !inView);
      item.el.classList.toggle('edge-right', !inView && x > width / 2);
      // At the edge a bubble carries its speaker's name: its size is read again.
      this.measured = false;
    }
    // The tail's foot along the bubble's lower edge, as near the speaker as the bubble allows.
    const tail = Math.round(Math.min(Math.max(hx - (x - w / 2), 14), w - 14));
    if (x !== item.sx || y !== item.sy || tail !== item.tail) {
      item.sx = x;
      item.sy = y;
      item.tail = tail;
      item.el.style.transform = `translate(${Math.round(x)}px, ${Math.round(y)}px) translate(-50%, -100%)`;
      item.el.style.setProperty('--tail-x', `${tail}px`);
      item.el.dataset.speaker = who ? who.name : '';
      const name = item.name || (who ? who.label : '');
      if (item.el.dataset.name !== name) {
        item.el.dataset.name = name;
        if (item.edge) this.measured = false;
      }
    }
    return placed;
  }

  // Reads, all at once, the sizes of the shown bubbles and where the shown panels end,
  // and tells the view where they stand when that changed (it leaves out names they cut).
  measure(view) {
    this.measured = true;
    let any = false;
    for (const item of this.bubbles) {
      if (!item.shown) continue;
      any = true;
      item.bw = item.el.offsetWidth;
      item.bh = item.el.offsetHeight;
    }
    if (!any) any = this.names.some((item) => item.shown);
    this.clear = 0;
    if (!any) return;
    const boxes = [];
    for (const p of this.panels) {
      p.box = null;
      if (!p.shown) continue;
      const tall = p.el.offsetHeight;
      this.clear = Math.max(this.clear, p.el.offsetTop + tall + 8);
      if (tall > 0) {
        p.box = p.el.getBoundingClientRect();
        boxes.push(p.box.left, p.box.top, p.box.right, p.box.bottom);
      }
    }
    if (boxes.length !== this.boxes.length || boxes.some((v, k) => v !== this.boxes[k])) {
      this.boxes = boxes;
      view.panels(boxes);
    }
  }

  // The lowest bottom of the panels shown over the bubble's columns (centred near x).
  clearOfPanels(x, w) {
    let bottom = 0;
    for (const p of this.panels) {
      const r = p.box;
      if (!p.shown || !r) continue;
      if (overColumns(r, x, w)) bottom = Math.max(bottom, r.bottom);
    }
    return bottom;
  }

  // Two people who speak at once both stay readable, and no panel covers what they say: a
  // bubble that would cover one placed before it, or stand under a panel, moves beside it,
  // or, where the screen has no room beside it, down below it. Places are tried nearest
  // first, from a fixed list (nothing allocated per frame); where none is free the bubble
  // stays where its speaker puts it.
  apart(x, y, w, h, count, width, height) {
    const tries = this.tries;
    const left = w / 2 + EDGE, right = width - w / 2 - EDGE;
    const bottom = height - EDGE;
    let n = this.tryAt(0, Math.min(Math.max(x, left), right), y, left, right, bottom);
    for (let k = 0; k < n; k += 2) {
      const cx = tries[k], cy = tries[k + 1];
      const o = this.clash(cx, cy, w, h, count) ?? this.panelOver(cx, cy, w, h);
      if (!o) return this.spot(cx, cy);
      const beforeX = o.left - EDGE - w / 2, afterX = o.right + EDGE + w / 2;
      const nearFirst = Math.abs(beforeX - cx) <= Math.abs(afterX - cx);
      n = this.tryAt(n, nearFirst ? beforeX : afterX, cy, left, right, bottom);
      n = this.tryAt(n, nearFirst ? afterX : beforeX, cy, left, right, bottom);
      n = this.tryAt(n, cx, o.bottom + h + EDGE, left, right, bottom);
    }
    return this.spot(Math.min(Math.max(x, left), right), y);
  }

  // Adds a place to try when it is on the screen and the list has room; the list's new end.
  tryAt(n, x, y, left, right, bottom) {
    if (n >= this.tries.length || x < left - 0.5 || x > right + 0.5 || y > bottom) return n;
    this.tries[n] = x;
    this.tries[n + 1] = y;
    return n + 2;
  }

  // The bubble placed before that a bubble at (x, y) would overlap, as a box, or null.
  clash(x, y, w, h, count) {
    for (let k = 0; k < count; k++) {
      const o = this.placed[k];
      const away = Math.abs(x - o.sx) >= (w + o.bw) / 2 + 4 || y - h >= o.sy + 4 || y <= o.sy - o.bh - 4;
      if (!away) {
        const box = this.box;
        box.left = o.sx - o.bw / 2;
        box.right = o.sx + o.bw / 2;
        box.bottom = o.sy;
        return box;
      }
    }
    return null;
  }

  // The panel a bubble at (x, y) would stand under, or null.
  panelOver(x, y, w, h) {
    for (const p of this.panels) {
      const r = p.box;
      if (!p.shown || !r) continue;
      if (overColumns(r, x, w) && y - h < r.bottom + EDGE && y > r.top) return r;
    }
    return null;
  }

  spot(x, y) {
    this.where.x = x;
    this.where.y = y;
    return this.where;
  }
}
