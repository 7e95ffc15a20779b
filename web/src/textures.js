// The surfaces' textures, painted in code when the view is made: floor tiles, wood grain
// and cloth, all near white so that a look's colour tints them. Each covers one metre of
// the world (the set's texture coordinates are in metres).
import { CanvasTexture, DataArrayTexture, LinearMipmapNearestFilter, RepeatWrapping, SRGBColorSpace } from 'three';

const SIZE = 128;

// A small deterministic noise, so that every load paints the same surfaces.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function speckle(g, rnd, count, alpha, size) {
  for (let k = 0; k < count; k++) {
    const v = rnd() < 0.5 ? 0 : 255;
    g.fillStyle = `rgba(${v},${v},${v},${alpha * rnd()})`;
    g.fillRect(rnd() * SIZE, rnd() * SIZE, size, size);
  }
}

const PAINT = {
  // Four tiles a metre, each a shade apart, with light grout between.
  tiles(g, rnd) {
    const tile = SIZE / 2;
    for (let y = 0; y < 2; y++)
      for (let x = 0; x < 2; x++) {
        const v = 236 + Math.floor(rnd() * 14);
        g.fillStyle = `rgb(${v},${v},${v - 2})`;
        g.fillRect(x * tile, y * tile, tile, tile);
      }
    speckle(g, rnd, 500, 0.12, 1);
    g.fillStyle = 'rgba(120,120,115,0.55)';
    for (let k = 0; k <= 2; k++) {
      g.fillRect(k * tile - 1, 0, 2, SIZE);
      g.fillRect(0, k * tile - 1, SIZE, 2);
    }
  },
  // Planks along the texture's first axis, with grain and a seam between them.
  wood(g, rnd) {
    const plank = SIZE / 4;
    for (let p = 0; p < 4; p++) {
      const v = 220 + Math.floor(rnd() * 30);
      g.fillStyle = `rgb(${v},${v - 6},${v - 14})`;
      g.fillRect(0, p * plank, SIZE, plank);
      for (let k = 0; k < 14; k++) {
        const y = p * plank + rnd() * plank;
        g.fillStyle = `rgba(90,60,30,${0.08 + rnd() * 0.12})`;
        g.fillRect(0, y, SIZE, 1);
      }
      g.fillStyle = 'rgba(60,40,20,0.35)';
      g.fillRect(0, p * plank, SIZE, 1);
    }
  },
  cloth(g, rnd) {
    g.fillStyle = 'rgb(240,240,240)';
    g.fillRect(0, 0, SIZE, SIZE);
    for (let k = 0; k < SIZE; k += 2) {
      g.fillStyle = `rgba(0,0,0,${0.03 + rnd() * 0.03})`;
      g.fillRect(k, 0, 1, SIZE);
      g.fillRect(0, k, SIZE, 1);
    }
  },
};

// A canvas to paint on, on the view's own thread or on the page's.
export function newCanvas(width, height) {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  return Object.assign(document.createElement('canvas'), { width, height });
}

function painted(kind) {
  const canvas = newCanvas(SIZE, SIZE);
  // Painted and read back once in memory: a canvas kept on the graphics card would be
  // waited for as its pixels are read.
  const g = canvas.getContext('2d', { willReadFrequently: true });
  if (PAINT[kind]) PAINT[kind](g, random(kind.length * 7919));
  else {
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, SIZE, SIZE);
  }
  return canvas;
}

// The kinds given, each painted as one layer of one texture (a plain kind is white).
export function surfaceLayers(kinds) {
  const data = new Uint8Array(SIZE * SIZE * 4 * kinds.length);
  kinds.forEach((kind, k) => {
    const pixels = painted(kind).getContext('2d').getImageData(0, 0, SIZE, SIZE).data;
    data.set(pixels, k * SIZE * SIZE * 4);
  });
  const texture = new DataArrayTexture(data, SIZE, SIZE, kinds.length);
  texture.wrapS = texture.wrapT = RepeatWrapping;
  texture.colorSpace = SRGBColorSpace;
  texture.minFilter = LinearMipmapNearestFilter;
  texture.generateMipmaps = true;
  texture.needsUpdate = true;
  return texture;
}

export function surfaceTexture(kind) {
  const texture = new CanvasTexture(painted(kind));
  texture.wrapS = texture.wrapT = RepeatWrapping;
  texture.colorSpace = SRGBColorSpace;
  // One mipmap level per look-up: the software rasterisers of some phones and of headless
  // browsers pay dearly for blending two levels or for anisotropy.
  texture.minFilter = LinearMipmapNearestFilter;
  return texture;
}

export const TEXTURED = Object.keys(PAINT);
