// Builds the mesh of one look. A look's position is the middle of its base: things stand
// on the floor at their y, floors lie with their top at it. Geometries are unit shapes
// scaled per object. Every part of a set's thing is made of one surface (floor, wall,
// wood, cloth, plain) and a colour, so that the view can merge all still things into one
// mesh per surface; parts that cannot merge (written faces, glows) are marked `own`.
import {
  BoxGeometry, CanvasTexture, CircleGeometry, Color, CylinderGeometry, DoubleSide, Group, Mesh,
  MeshBasicMaterial, MeshLambertMaterial, PlaneGeometry, RingGeometry, SphereGeometry, SRGBColorSpace,
} from 'three';
import { Figure } from './figures.js';
import { roundedBox } from './geometry.js';
import { NOT_IN_VIEW } from './shape-kinds.js';
import { newCanvas, surfaceLayers, surfaceTexture } from './textures.js';

// The unit shapes, made with the first look rather than while the page opens.
let units = null;
const unitShapes = () => (units ??= {
  box: new BoxGeometry(1, 1, 1).translate(0, 0.5, 0),
  // Walls have rows of vertices near their foot, where the shade of the corner is baked.
  tall: new BoxGeometry(1, 1, 1, 1, 8, 1).translate(0, 0.5, 0),
  soft: roundedBox(1, 1, 1, 0.12, 2).translate(0, 0.5, 0),
  cylinder: new CylinderGeometry(0.5, 0.5, 1, 16).translate(0, 0.5, 0),
  sphere: new SphereGeometry(0.5, 16, 12).translate(0, 0.5, 0),
  disc: new CircleGeometry(0.5, 24).rotateX(-Math.PI / 2),
  ring: new RingGeometry(0.34, 0.5, 32).rotateX(-Math.PI / 2),
  beam: new CylinderGeometry(0.06, 0.06, 1, 8, 1, true).translate(0, 0.5, 0),
  face: new PlaneGeometry(1, 1).rotateY(Math.PI),
  dial: new CircleGeometry(0.5, 32).rotateY(Math.PI),
});

// Sizes a shape has when its look gives none, in scene units [x, y, z].
const DEFAULT_SIZE = {
  floor: [10, 0.1, 10], wall: [4, 3, 0.2], room: [8, 3, 6], box: [1, 1, 1], desk: [2, 0.8, 1],
  table: [1.5, 0.75, 1], counter: [3, 1, 0.8], shelf: [1.5, 2, 0.4], cabinet: [1, 1.6, 0.5],
  door: [1.2, 2.2, 0.12], window: [1.5, 1, 0.06], chair: [0.5, 0.9, 0.5], bed: [1, 0.6, 2],
  bench: [2, 0.45, 0.6], sofa: [2, 0.8, 0.9], lectern: [0.6, 1.2, 0.5], seat: [0.5, 0.45, 0.5],
  bell: [0.2, 0.2, 0.2], lamp: [0.4, 0.3, 0.4], light: [0.3, 0.3, 0.3], plant: [0.5, 1.1, 0.5],
  sign: [1.6, 0.45, 0.06], board: [2.4, 1.3, 0.08], screen: [1.2, 0.7, 0.06], clock: [0.5, 0.5, 0.06],
  marker: [1, 2.5, 1], spot: [1, 0.02, 1], area: [2, 0.02, 2], waypoint: [0.4, 0.02, 0.4],
  bin: [0.4, 0.6, 0.4], trolley: [1, 0.9, 0.6], person: [0.5, 1.8, 0.5],
};

// Shapes that come and go or glow: drawn on their own, never merged into the set.
const LOOSE = new Set(['person', 'marker', 'spot', 'area', 'waypoint', 'lamp', 'light']);

const ROLE_COLOUR = {
  doctor: '#f4f4f4', nurse: '#6fa8dc', patient: '#9cc79a', maid: '#b05f8a', visitor: '#c9a66b',
  intern: '#88aacc', shopkeeper: '#2e8b57', staff: '#7f8c8d',
};

// Where each surface's texture comes from; walls and plain things are smooth paint, their
// colour and the corner shade in their vertices.
const SURFACE_TEXTURE = { floor: 'tiles', wood: 'wood', cloth: 'cloth' };
// The layers of the merged set's texture: a plain one first, for the painted surfaces.
const SURFACE_LAYERS = ['plain', 'tiles', 'wood', 'cloth'];
export const surfaceLayer = (surface) => Math.max(0, SURFACE_LAYERS.indexOf(SURFACE_TEXTURE[surface]));

export class Materials {
  constructor() {
    this.textures = new Map();
    this.lit = new Map();
    this.glow = new Map();
    this.set = null;
  }
  texture(surface) {
    const kind = SURFACE_TEXTURE[surface];
    if (!kind) return null;
    let t = this.textures.get(kind);
    if (!t) this.textures.set(kind, (t = surfaceTexture(kind)));
    return t;
  }
  // A thing drawn on its own: its surface's texture tinted by its colour.
  solid(surface, colour) {
    const key = `${surface}/${colour}`;
    let m = this.lit.get(key);
    if (!m) this.lit.set(key, (m = new MeshLambertMaterial({ color: colour, map: this.texture(surface) })));
    return m;
  }
  // The merged set, all surfaces in one: colours are in its vertices, and each vertex says
  // which of the surfaces' textures (one layer each of one texture) it takes its grain from.
  merged() {
    if (!this.set) {
      this.set = new MeshLambertMaterial({ vertexColors: true });
      const layers = surfaceLayers(SURFACE_LAYERS);
      this.set.onBeforeCompile = (shader) => {
        shader.uniforms.surfaces = { value: layers };
        shader.vertexShader = `attribute vec3 surfaceUv;\nvarying vec3 vSurfaceUv;\n${shader.vertexShader}`
          .replace('#include <uv_vertex>', '#include <uv_vertex>\nvSurfaceUv = surfaceUv;');
        shader.fragmentShader = `uniform highp sampler2DArray surfaces;\nvarying vec3 vSurfaceUv;\n${shader.fragmentShader}`
          .replace('#include <map_fragment>', 'diffuseColor *= texture(surfaces, vSurfaceUv);');
      };
      this.set.customProgramCacheKey = () => 'hospital-set';
    }
    return this.set;
  }

  // A flat glowing mark (a ring on the floor): one pass for both faces, as for shades.
  bright(colour, opacity) {
    const key = `${colour}/${opacity}`;
    let m = this.glow.get(key);
    if (!m) {
      m = new MeshBasicMaterial({
        color: colour, transparent: opacity < 1, opacity, depthWrite: opacity >= 1, side: DoubleSide, forceSinglePass: true,
      });
      this.glow.set(key, m);
    }
    return m;
  }
}

function ownedMaterial(canvas) {
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  texture.anisotropy = 4;
  // Written faces are not lit nor tone-mapped, so that they read the same in every room.
  const material = new MeshBasicMaterial({ map: texture, toneMapped: false });
  material.userData.ownedByLook = true;
  return material;
}

const brightness = (colour) => {
  const [r, g, b] = [1, 3, 5].map((k) => parseInt(colour.slice(k, k + 2), 16));
  return r * 0.3 + g * 0.59 + b * 0.11;
};

// The face of a sign or board with its label written on it, made once per look: large
// letters, dark on light or light on dark, within a margin so that nothing is cut.
function labelFace(colour, label, w, h) {
  const width = 512;
  const height = Math.max(64, Math.min(1024, Math.round((width * h) / Math.max(w, 0.01))));
  const canvas = newCanvas(width, height);
  const g = canvas.getContext('2d');
  g.fillStyle = colour;
  g.fillRect(0, 0, width, height);
  const dark = brightness(colour) > 150;
  g.strokeStyle = dark ? 'rgba(0,0,0,0.25)' : 'rgba(255,255,255,0.45)';
  g.lineWidth = Math.max(4, height * 0.05);
  g.strokeRect(g.lineWidth, g.lineWidth, width - 2 * g.lineWidth, height - 2 * g.lineWidth);
  g.fillStyle = dark ? '#1d2a33' : '#ffffff';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  let size = Math.min(height * 0.62, 160);
  g.font = `bold ${size}px system-ui, sans-serif`;
  while (size > 12 && g.measureText(label).width > width * 0.86) {
    size -= 4;
    g.font = `bold ${size}px system-ui, sans-serif`;
  }
  g.fillText(label, width / 2, height / 2 + size * 0.04);
  return ownedMaterial(canvas);
}

// A wall clock's face, drawn again whenever its time changes: the hands show the hours and
// minutes the text gives ("09:00", "10:45"), and the text stands under the centre.
export class ClockFace {
  constructor() {
    this.canvas = newCanvas(256, 256);
    this.material = ownedMaterial(this.canvas);
  }

  draw(text) {
    const g = this.canvas.getContext('2d');
    const c = 128;
    g.clearRect(0, 0, 256, 256);
    g.fillStyle = '#2b3440';
    g.beginPath();
    g.arc(c, c, 127, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = '#fbfaf5';
    g.beginPath();
    g.arc(c, c, 114, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = '#2b3440';
    for (let k = 0; k < 12; k++) {
      const a = (k / 12) * Math.PI * 2;
      const long = k % 3 === 0;
      g.save();
      g.translate(c, c);
      g.rotate(a);
      g.fillRect(long ? -5 : -3, -108, long ? 10 : 6, long ? 24 : 14);
      g.restore();
    }
    const time = /(\d{1,2}):(\d{2})/.exec(text);
    g.fillStyle = '#1d2a33';
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.font = 'bold 40px system-ui, sans-serif';
    g.fillText(text.trim(), c, c + 52);
    if (time) {
      const hours = Number(time[1]) % 12, minutes = Number(time[2]);
      this.hand(g, ((hours + minutes / 60) / 12) * Math.PI * 2, 58, 12, '#1d2a33');
      this.hand(g, (minutes / 60) * Math.PI * 2, 92, 7, '#1d2a33');
    }
    g.fillStyle = '#c0392b';
    g.beginPath();
    g.arc(c, c, 9, 0, Math.PI * 2);
    g.fill();
    this.material.map.needsUpdate = true;
  }

  hand(g, angle, length, width, colour) {
    g.save();
    g.translate(128, 128);
    g.rotate(angle);
    g.fillStyle = colour;
    g.beginPath();
    g.roundRect(-width / 2, -length, width, length + 14, width / 2);
    g.fill();
    g.restore();
  }
}

// Frees what a look made for itself alone (its label's texture); shared parts stay.
export function disposeLook(node) {
  node.traverse((child) => {
    const m = child.material;
    if (!m || !m.userData?.ownedByLook) return;
    m.map?.dispose();
    m.dispose();
  });
}

// One part of a thing: a unit geometry scaled and placed, of one surface and colour.
function part(node, materials, geometry, surface, colour, sx, sy, sz, x = 0, y = 0, z = 0) {
  const mesh = new Mesh(geometry, materials.solid(surface, colour));
  mesh.scale.set(sx, sy, sz);
  mesh.position.set(x, y, z);
  mesh.userData.surface = surface;
  mesh.userData.colour = colour;
  mesh.matrixAutoUpdate = false;
  mesh.updateMatrix();
  node.add(mesh);
  return mesh;
}

// A part that stays itself when the set merges (a written face, a glow, a marker).
function own(node, geometry, material, sx, sy, sz, x = 0, y = 0, z = 0) {
  const mesh = new Mesh(geometry, material);
  mesh.scale.set(sx, sy, sz);
  mesh.position.set(x, y, z);
  mesh.matrixAutoUpdate = false;
  mesh.updateMatrix();
  node.add(mesh);
  return mesh;
}

const COLOUR = /^#[0-9a-fA-F]{6}$/;
const isWoody = (colour) => {
  const c = new Color(colour);
  return c.r > c.b * 1.25 && c.r > 0.2 && c.r < 0.85;
};

// Returns { node, figure, clock, loose, size } for a look, or null for shapes the view does
// not draw. `loose` says the thing is never merged into the set.
export function buildLook(look, materials, floorLift, withText, name) {
  const shape = look.shape in DEFAULT_SIZE || NOT_IN_VIEW.has(look.shape) ? look.shape : 'box';
  if (NOT_IN_VIEW.has(shape)) return null;
  const unit = unitShapes();
  // A size of [1, 1, 1] is what a look without one reads as: the shape's own size then.
  const given = Array.isArray(look.size) && look.size.length === 3 && !look.size.every((v) => v === 1);
  const [w, h, d] = given ? look.size : DEFAULT_SIZE[shape];
  const colour = COLOUR.test(look.colour ?? '') ? look.colour : ROLE_COLOUR[look.role] ?? '#b0b0b0';
  const node = new Group();
  const add = (geometry, surface, c, ...rest) => part(node, materials, geometry, surface, c, ...rest);
  const wood = isWoody(colour) ? 'wood' : 'plain';
  let figure = null;
  let clock = null;
  switch (shape) {
    case 'person':
      figure = new Figure(look.role ?? 'staff', colour, look.label, name);
      // A figure is 1.8 tall; a person given a height is drawn that tall.
      if (given) figure.setHeight(h);
      break;
    case 'floor':
      add(unit.box, 'floor', colour, w, h, d, 0, -h + floorLift, 0);
      break;
    case 'room': {
      add(unit.box, 'floor', colour, w, 0.1, d, 0, -0.1 + floorLift, 0);
      const low = Math.min(h, 0.9);
      add(unit.tall, 'wall', '#c9c2b4', w, low, 0.1, 0, 0, d / 2);
      add(unit.tall, 'wall', '#c9c2b4', 0.1, low, d, -w / 2, 0, 0);
      add(unit.tall, 'wall', '#c9c2b4', 0.1, low, d, w / 2, 0, 0);
      break;
    }
    case 'wall':
      add(unit.tall, 'wall', colour, w, h, d);
      break;
    case 'chair': {
      // Seat, back and four legs. The seat's top is at the rest the scene gives (a world
      // height; chairs stand on the floor at 0), or at 0.45 of the chair's height.
      const top = typeof look.rest === 'number' ? Math.min(h - 0.1, Math.max(0.15, look.rest)) : h * 0.45 + 0.08;
      const seat = top - 0.08;
      add(unit.soft, 'cloth', colour, w, 0.08, d, 0, seat, 0);
      add(unit.soft, 'cloth', colour, w, h - seat - 0.02, 0.07, 0, seat + 0.02, -d / 2 + 0.04);
      for (const [sx, sz] of [[-1, -1], [1, -1], [-1, 1], [1, 1]])
        add(unit.cylinder, 'plain', '#4a4f55', 0.035, seat, 0.035, sx * (w / 2 - 0.05), 0, sz * (d / 2 - 0.05));
      break;
    }
    case 'bed': {
      // Frame, mattress, blanket and pillow; the mattress top is the bed's height.
      add(unit.box, 'plain', '#9aa3ab', w, h * 0.55, d);
      add(unit.soft, 'cloth', colour, w * 0.96, h * 0.45, d * 0.98, 0, h * 0.55, 0);
      add(unit.soft, 'cloth', '#8fb4d4', w * 0.98, h * 0.12, d * 0.58, 0, h * 0.92, d * 0.2);
      add(unit.soft, 'cloth', '#ffffff', w * 0.7, h * 0.16, d * 0.16, 0, h * 0.95, -d * 0.38);
      add(unit.box, 'plain', '#7c868f', w, h * 1.7, 0.05, 0, 0, -d / 2);
      break;
    }
    case 'bench':
    case 'seat':
      add(unit.soft, wood, colour, w, h * 0.25, d, 0, h * 0.75, 0);
      add(unit.box, 'plain', '#4a4f55', w * 0.9, h * 0.75, Math.min(d, w) * 0.15, 0, 0, 0);
      break;
    case 'sofa':
      add(unit.soft, 'cloth', colour, w, h * 0.55, d);
      add(unit.soft, 'cloth', colour, w, h * 0.8, d * 0.25, 0, h * 0.5, -d * 0.375);
      break;
    case 'desk':
    case 'table': {
      add(unit.box, wood, colour, w, 0.05, d, 0, h - 0.05, 0);
      for (const [sx, sz] of [[-1, -1], [1, -1], [-1, 1], [1, 1]])
        add(unit.box, wood, colour, 0.06, h - 0.05, 0.06, sx * (w / 2 - 0.06), 0, sz * (d / 2 - 0.06));
      if (shape === 'desk') add(unit.box, wood, colour, w * 0.3, h - 0.1, d * 0.9, w * 0.33, 0.03, 0);
      break;
    }
    case 'shelf':
    case 'cabinet':
      add(unit.box, wood, colour, w, h, d);
      for (let k = 1; k < (shape === 'shelf' ? 4 : 2); k++)
        add(unit.box, 'plain', '#2f2f2f', w * 0.94, 0.015, 0.01, 0, (h * k) / (shape === 'shelf' ? 4 : 2), -d / 2);
      break;
    case 'counter':
      add(unit.box, wood, colour, w, h - 0.05, d);
      add(unit.box, 'plain', '#e8e4da', w * 1.02, 0.05, d * 1.06, 0, h - 0.05, 0);
      break;
    case 'bell':
      add(unit.sphere, 'plain', colour, w, h, d);
      add(unit.cylinder, 'wood', '#5a4a2a', w * 1.3, h * 0.15, d * 1.3);
      break;
    case 'lamp':
    case 'light':
      own(node, unit.sphere, materials.bright(colour, 1), w, h, d);
      break;
    case 'plant':
      add(unit.cylinder, 'plain', '#8b5a2b', w * 0.6, h * 0.35, d * 0.6);
      add(unit.sphere, 'plain', colour, w, h * 0.7, d, 0, h * 0.3, 0);
      add(unit.sphere, 'plain', colour, w * 0.7, h * 0.5, d * 0.7, w * 0.12, h * 0.55, 0);
      break;
    case 'door': {
      // An open doorway: its frame, and the leaf swung back against the wall.
      const post = Math.min(0.12, w * 0.1);
      add(unit.box, wood, colour, post, h, d, -w / 2 + post / 2, 0, 0);
      add(unit.box, wood, colour, post, h, d, w / 2 - post / 2, 0, 0);
      add(unit.box, wood, colour, w, post, d, 0, h - post, 0);
      add(unit.box, 'wood', '#d9cfb8', 0.05, h - post, w - 2 * post, -w / 2 + post, 0, (w - 2 * post) / 2);
      break;
    }
    case 'window':
      add(unit.box, 'plain', colour, w, h, d, 0, 1, 0);
      break;
    case 'sign':
    case 'board':
    case 'screen': {
      add(unit.box, 'plain', colour, w, h, d);
      // Written on both faces: a sign over a door is read from either side, and a board's
      // back is against its wall whichever way the scene turns it.
      if (look.label && !withText) {
        const face = labelFace(colour, look.label, w, h);
        const front = own(node, unit.face, face, w * 0.98, h * 0.96, 1, 0, h / 2, -d / 2 - 0.003);
        const back = own(node, unit.face, face, w * 0.98, h * 0.96, 1, 0, h / 2, d / 2 + 0.003);
        back.rotation.y = Math.PI;
        back.updateMatrix();
        // A written face never changes: the view may draw it from one sheet of all of them.
        front.userData.written = back.userData.written = true;
      }
      break;
    }
    case 'clock': {
      const r = Math.min(w, h);
      const rim = add(unit.cylinder, 'plain', '#2b3440', r * 1.04, d, r * 1.04);
      rim.rotation.x = Math.PI / 2;
      rim.position.set(0, r / 2, -d / 2);
      rim.updateMatrix();
      // The face on both sides: its back is against a wall whichever way the scene turns it.
      clock = new ClockFace();
      own(node, unit.dial, clock.material, r, r, 1, 0, r / 2, -d / 2 - 0.003);
      const back = own(node, unit.dial, clock.material, r, r, 1, 0, r / 2, d / 2 + 0.003);
      back.rotation.y = Math.PI;
      back.updateMatrix();
      break;
    }
    case 'marker':
      own(node, unit.ring, materials.bright(colour, 0.9), w, 1, d, 0, 0.03, 0);
      own(node, unit.beam, materials.bright(colour, 0.22), w * 1.5, h, d * 1.5);
      break;
    case 'spot':
    case 'area':
    case 'waypoint':
      own(node, unit.disc, materials.bright(colour, shape === 'waypoint' ? 0.35 : 0.55), w, 1, d, 0, 0.02, 0);
      break;
    case 'bin':
      add(unit.cylinder, 'plain', colour, w, h, d);
      break;
    case 'trolley':
      add(unit.box, 'plain', colour, w, 0.08, d, 0, h - 0.08, 0);
      add(unit.box, 'plain', colour, w, 0.08, d, 0, h * 0.3, 0);
      for (const sx of [-1, 1]) add(unit.box, 'plain', '#9aa0a6', 0.04, h, 0.04, sx * (w / 2 - 0.03), 0, -d / 2 + 0.03);
      break;
    default:
      add(unit.box, wood, colour, w, h, d);
  }
  const floorish = shape === 'floor' || shape === 'room';
  return { node, figure, clock, loose: LOOSE.has(shape), size: [w, h, d], floor: floorish, wall: shape === 'wall' };
}
