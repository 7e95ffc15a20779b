// What the simulated ad network shows, drawn where the ad manager asked for it, and the
// screen fade from the GUI pass. Elements are made once and reused; a frame only changes
// what differs from the last one.
import { HD_WORDS } from './runtime.js';

// CSS pixel sizes of the banner size kinds; 0 width means the full width of the screen.
const BANNER_SIZE = [[320, 50], [320, 100], [300, 250], [0, 50], [0, 56]];
const BANNER_NAME = ['banner', 'large banner', 'rectangle banner', 'smart banner', 'adaptive banner'];
const ALIGN = { left: 1, hcenter: 2, right: 4, top: 8, vcenter: 16, bottom: 32 };
export const RECT = { width: 300, height: 250, gap: 8 };

function placeBanner(el, size, align) {
  const [w, h] = BANNER_SIZE[size] ?? BANNER_SIZE[0];
  const s = el.style;
  s.width = w ? `${w}px` : '100%';
  s.height = `${h}px`;
  s.left = s.right = s.top = s.bottom = s.transform = '';
  const tx = align & ALIGN.left ? '0' : align & ALIGN.right ? '0' : '-50%';
  const ty = align & ALIGN.top ? '0' : align & ALIGN.bottom ? '0' : '-50%';
  if (align & ALIGN.left) s.left = '0';
  else if (align & ALIGN.right) s.right = '0';
  else s.left = '50%';
  if (align & ALIGN.top) s.top = '0';
  else if (align & ALIGN.bottom) s.bottom = '0';
  else s.top = '50%';
  s.transform = `translate(${tx}, ${ty})`;
  el.querySelector('.kind').textContent = BANNER_NAME[size] ?? 'banner';
}

export class Ads {
  constructor(layer, fadeLayer, onRoom) {
    this.layer = layer;
    this.onRoom = onRoom;
    this.rectShown = false;
    this.fadeLayer = fadeLayer;
    this.banners = [];
    this.full = document.createElement('div');
    this.full.className = 'ad-full';
    this.full.hidden = true;
    this.full.innerHTML = '<div class="ad-card"><small>Advertisement</small><strong></strong><p>A message from our sponsor.</p></div><button type="button" class="ad-close" disabled></button>';
    this.fullTitle = this.full.querySelector('strong');
    this.fullClose = this.full.querySelector('.ad-close');
    layer.append(this.full);
    this.open = 0;
    this.seconds = -1;
    this.draws = [];
    this.textures = new Map();
  }

  update(frame, runtime) {
    const i32 = frame.i32;
    const f32 = frame.f32;
    const count = frame.bannerCount();
    let changed = false;
    for (let k = 0; k < count; k++) {
      const w = frame.banner(k);
      let b = this.banners[k];
      if (!b) {
        const el = document.createElement('div');
        el.className = 'ad-banner';
        el.hidden = true;
        el.innerHTML = '<small>Ad</small><span>City Pharmacy: open every day</span><span class="kind"></span>';
        this.layer.append(el);
        b = this.banners[k] = { el, shown: false, size: -1, align: -1 };
      }
      const shown = i32[w + 1] !== 0;
      const size = i32[w + 2];
      const align = i32[w + 3];
      if (shown !== b.shown) {
        b.el.hidden = !(b.shown = shown);
        changed = true;
      }
      if (size !== b.size || align !== b.align) {
        b.size = size;
        b.align = align;
        placeBanner(b.el, size, align);
        changed = true;
      }
    }
    for (let k = count; k < this.banners.length; k++) {
      if (this.banners[k].shown) {
        this.banners[k].el.hidden = !(this.banners[k].shown = false);
        changed = true;
      }
    }
    if (changed) this.makeRoom(count);

    const open = frame.adOpen();
    if (open !== this.open) {
      this.open = open;
      this.full.hidden = open === 0;
      this.full.dataset.kind = open === 2 ? 'rewarded' : 'interstitial';
      this.fullTitle.textContent = open === 2 ? 'Watch to the end for your reward' : 'City Hospital is brought to you by our sponsor';
    }
    if (open !== 0) {
      const seconds = Math.max(0, Math.ceil(frame.adSeconds()));
      if (seconds !== this.seconds) {
        this.seconds = seconds;
        this.fullClose.textContent = seconds > 0 ? `Closes in ${seconds}` : '×';
      }
    }

    const draws = frame.drawCount();
    const W = frame.screenW() || 1;
    const H = frame.screenH() || 1;
    for (let k = 0; k < draws; k++) {
      const w = frame.draw(k);
      let d = this.draws[k];
      if (!d) {
        const el = document.createElement('div');
        el.className = 'gui-draw';
        this.fadeLayer.append(el);
        d = this.draws[k] = { el, shown: true, key: new Int32Array(HD_WORDS).fill(-1) };
      }
      if (!d.shown) d.el.hidden = !(d.shown = true);
      let same = true;
      for (let j = 0; j < HD_WORDS; j++) if (d.key[j] !== i32[w + j]) same = false;
      if (!same) {
        for (let j = 0; j < HD_WORDS; j++) d.key[j] = i32[w + j];
        this.paint(d.el, i32[w], f32[w + 1] / W, f32[w + 2] / H, f32[w + 3] / W, f32[w + 4] / H,
          f32[w + 5], f32[w + 6], f32[w + 7], f32[w + 8], i32[w + 9], runtime);
      }
    }
    for (let k = draws; k < this.draws.length; k++) {
      if (this.draws[k].shown) this.draws[k].el.hidden = !(this.draws[k].shown = false);
    }
  }

  // Panels and pages keep clear of the banners shown: strips at the top or bottom push them
  // in; a rectangle banner takes a column of its own (sideways) or a band at the top
  // (upright), and the view, its bubbles and the panels move beside it.
  makeRoom(count) {
    let top = 0;
    let bottom = 0;
    let rect = false;
    for (let k = 0; k < count; k++) {
      const b = this.banners[k];
      if (!b.shown) continue;
      if (b.size === 2) rect = true;
      else if (b.align & ALIGN.top) top = Math.max(top, BANNER_SIZE[b.size]?.[1] ?? 50);
      else if (b.align & ALIGN.bottom) bottom = Math.max(bottom, BANNER_SIZE[b.size]?.[1] ?? 50);
    }
    const root = document.documentElement.style;
    root.setProperty('--ad-top', `${top}px`);
    root.setProperty('--ad-bottom', `${bottom}px`);
    document.body.classList.toggle('ad-rect', rect);
    if (rect !== this.rectShown) {
      this.rectShown = rect;
      this.onRoom();
    }
  }

  // A GUI texture tinted by the draw colour; the game's textures are plain colours named
  // for what they are (fade_black), anything else shows as its tint.
  paint(el, texture, x, y, w, h, r, g, b, a, depth, runtime) {
    let name = this.textures.get(texture);
    if (name === undefined) this.textures.set(texture, (name = runtime.texture(texture)));
    const base = /black/i.test(name) ? 0 : 1;
    const s = el.style;
    s.left = `${x * 100}%`;
    s.top = `${y * 100}%`;
    s.width = `${w * 100}%`;
    s.height = `${h * 100}%`;
    s.background = `rgba(${Math.round(r * base * 255)}, ${Math.round(g * base * 255)}, ${Math.round(b * base * 255)}, ${Math.min(1, Math.max(0, a))})`;
    s.zIndex = String(1000 - depth);
    el.dataset.texture = name;
  }
}
