// Builds the mesh of one look. A look's position is the middle of its base: things stand
// on the floor at their y, floors lie with their top at it. Geometries are unit shapes
// scaled per object, and materials are shared per colour, so a scene costs few of each.
import {
  BoxGeometry, CanvasTexture, CircleGeometry, CylinderGeometry, DoubleSide, Group, Mesh,
  MeshBasicMaterial, MeshLambertMaterial, RingGeometry, SphereGeometry, SRGBColorSpace,
} from 'three';
import { Figure } from './figures.js';

const unit = {
  box: new BoxGeometry(1, 1, 1).translate(0, 0.5, 0),
  cylinder: new CylinderGeometry(0.5, 0.5, 1, 16).translate(0, 0.5, 0),
  sphere: new SphereGeometry(0.5, 16, 12).translate(0, 0.5, 0),
  disc: new CircleGeometry(0.5, 24).rotateX(-Math.PI / 2),
  ring: new RingGeometry(0.34, 0.5, 32).rotateX(-Math.PI / 2),
  beam: new CylinderGeometry(0.06, 0.06, 1, 8, 1, true).translate(0, 0.5, 0),
};

// Sizes a shape has when its look gives none, in scene units [x, y, z].
const DEFAULT_SIZE = {
  floor: [10, 0.1, 10], wall: [4, 3, 0.2], room: [8, 3, 6], box: [1, 1, 1], desk: [2, 0.8, 1],
  table: [1.5, 0.75, 1], counter: [3, 1, 0.8], shelf: [1.5, 2, 0.4], cabinet: [1, 1.6, 0.5],
  door: [1.2, 2.2, 0.12], window: [1.5, 1, 0.06], chair: [0.5, 0.9, 0.5], bed: [1, 0.6, 2],
  bench: [2, 0.45, 0.6], sofa: [2, 0.8, 0.9], lectern: [0.6, 1.2, 0.5], seat: [0.5, 0.45, 0.5],
  bell: [0.2, 0.2, 0.2], lamp: [0.4, 0.3, 0.4], light: [0.3, 0.3, 0.3], plant: [0.5, 1.1, 0.5],
  sign: [1.6, 0.45, 0.06], board: [2.4, 1.3, 0.08], screen: [1.2, 0.7, 0.06], clock: [0.4, 0.4, 0.06],
  marker: [1, 2.5, 1], spot: [1, 0.02, 1], area: [2, 0.02, 2], waypoint: [0.4, 0.02, 0.4],
  bin: [0.4, 0.6, 0.4], trolley: [1, 0.9, 0.6], person: [0.5, 1.8, 0.5],
};

// Shapes that are not part of the 3D view: the page draws them as HTML, or not at all.
export const NOT_IN_VIEW = new Set(['camera', 'panel', 'label', 'button', 'overlay', 'title', 'bubble']);

const ROLE_COLOUR = {
  doctor: '#3a6ea5', nurse: '#ffffff', patient: '#9acd32', maid: '#b05f8a', visitor: '#b5651d',
  intern: '#88aacc', shopkeeper: '#2e8b57', staff: '#888888',
};

export class Materials {
  constructor() {
    this.lit = new Map();
    this.glow = new Map();
    this.skin = new MeshLambertMaterial({ color: '#e0b894' });
    this.trousers = new MeshLambertMaterial({ color: '#33414f' });
  }
  solid(colour) {
    let m = this.lit.get(colour);
    if (!m) this.lit.set(colour, (m = new MeshLambertMaterial({ color: colour })));
    return m;
  }
  bright(colour, opacity) {
    const key = `${colour}/${opacity}`;
    let m = this.glow.get(key);
    if (!m) {
      m = new MeshBasicMaterial({
        color: colour, transparent: opacity < 1, opacity, depthWrite: opacity >= 1, side: DoubleSide,
      });
      this.glow.set(key, m);
    }
    return m;
  }
}

// The face of a sign or board with its label written on it, made once per look. A thing's
// front faces the way it looks, and is read from there: its local -z face.
function labelFace(colour, label, w, h) {
  const width = 512;
  const height = Math.max(64, Math.min(1024, Math.round((width * h) / Math.max(w, 0.01))));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext('2d');
  g.fillStyle = colour;
  g.fillRect(0, 0, width, height);
  const [r, gr, b] = [1, 3, 5].map((k) => parseInt(colour.slice(k, k + 2), 16));
  g.fillStyle = r * 0.3 + gr * 0.59 + b * 0.11 > 150 ? '#1d2a33' : '#ffffff';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  let size = Math.min(height * 0.7, 160);
  g.font = `bold ${size}px system-ui, sans-serif`;
  while (size > 12 && g.measureText(label).width > width * 0.9) {
    size -= 4;
    g.font = `bold ${size}px system-ui, sans-serif`;
  }
  g.fillText(label, width / 2, height / 2);
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  const material = new MeshLambertMaterial({ map: texture });
  material.userData.ownedByLook = true;
  return material;
}

// Frees what a look made for itself alone (its label's texture); shared parts stay.
export function disposeLook(node) {
  node.traverse((child) => {
    const list = Array.isArray(child.material) ? child.material : [];
    for (const m of list) {
      if (!m.userData.ownedByLook) continue;
      m.map?.dispose();
      m.dispose();
    }
  });
}

function part(group, geometry, material, sx, sy, sz, x = 0, y = 0, z = 0) {
  const mesh = new Mesh(geometry, material);
  mesh.scale.set(sx, sy, sz);
  mesh.position.set(x, y, z);
  group.add(mesh);
  return mesh;
}

const COLOUR = /^#[0-9a-fA-F]{6}$/;

// Returns { node, figure } for a look, or null for shapes the view does not draw.
export function buildLook(look, materials, floorLift, withText) {
  const shape = look.shape in DEFAULT_SIZE || NOT_IN_VIEW.has(look.shape) ? look.shape : 'box';
  if (NOT_IN_VIEW.has(shape)) return null;
  // A size of [1, 1, 1] is what a look without one reads as: the shape's own size then.
  const given = Array.isArray(look.size) && look.size.length === 3 && !look.size.every((v) => v === 1);
  const [w, h, d] = given ? look.size : DEFAULT_SIZE[shape];
  const colour = COLOUR.test(look.colour ?? '') ? look.colour : ROLE_COLOUR[look.role] ?? '#b0b0b0';
  const m = materials.solid(colour);
  const node = new Group();
  let figure = null;
  switch (shape) {
    case 'person':
      figure = new Figure(m, materials.skin, materials.trousers);
      // A figure is 1.8 tall; a person given a height is drawn that tall.
      if (given) figure.root.scale.setScalar(h / 1.8);
      node.add(figure.root);
      break;
    case 'floor':
      part(node, unit.box, m, w, h, d, 0, -h + floorLift, 0);
      break;
    case 'room': {
      part(node, unit.box, m, w, 0.1, d, 0, -0.1 + floorLift, 0);
      const wall = materials.solid('#c9c2b4');
      const low = Math.min(h, 0.9);
      part(node, unit.box, wall, w, low, 0.1, 0, 0, d / 2);
      part(node, unit.box, wall, 0.1, low, d, -w / 2, 0, 0);
      part(node, unit.box, wall, 0.1, low, d, w / 2, 0, 0);
      break;
    }
    case 'chair':
      part(node, unit.box, m, w, 0.08, d, 0, h * 0.45, 0);
      part(node, unit.box, m, w, h * 0.55, 0.08, 0, h * 0.45, -d / 2 + 0.04);
      part(node, unit.box, m, 0.06, h * 0.45, 0.06, 0, 0, 0);
      break;
    case 'bed':
      part(node, unit.box, m, w, h * 0.8, d);
      part(node, unit.box, materials.solid('#ffffff'), w * 0.8, h * 0.2, d * 0.2, 0, h * 0.8, d * 0.35);
      break;
    case 'bench':
    case 'sofa':
    case 'seat':
      part(node, unit.box, m, w, h, d);
      if (shape === 'sofa') part(node, unit.box, m, w, h * 0.8, d * 0.25, 0, h, -d * 0.375);
      break;
    case 'bell':
      part(node, unit.sphere, m, w, h, d);
      part(node, unit.cylinder, materials.solid('#5a4a2a'), w * 1.3, h * 0.15, d * 1.3);
      break;
    case 'lamp':
    case 'light':
      part(node, unit.sphere, materials.bright(colour, 1), w, h, d);
      break;
    case 'plant':
      part(node, unit.cylinder, materials.solid('#8b5a2b'), w * 0.6, h * 0.35, d * 0.6);
      part(node, unit.sphere, m, w, h * 0.7, d, 0, h * 0.3, 0);
      break;
    case 'door': {
      // An open doorway: its frame, and the leaf swung back against the wall.
      const post = Math.min(0.12, w * 0.1);
      part(node, unit.box, m, post, h, d, -w / 2 + post / 2, 0, 0);
      part(node, unit.box, m, post, h, d, w / 2 - post / 2, 0, 0);
      part(node, unit.box, m, w, post, d, 0, h - post, 0);
      const leaf = part(node, unit.box, m, 0.05, h - post, w - 2 * post, -w / 2 + post, 0, (w - 2 * post) / 2);
      leaf.material = materials.solid('#d9cfb8');
      break;
    }
    case 'window':
      part(node, unit.box, m, w, h, d, 0, 1, 0);
      break;
    case 'sign':
    case 'board':
    case 'screen':
    case 'clock': {
      const mesh = part(node, unit.box, m, w, h, d);
      if (look.label && !withText) mesh.material = [m, m, m, m, m, labelFace(colour, look.label, w, h)];
      break;
    }
    case 'marker':
      part(node, unit.ring, materials.bright(colour, 0.9), w, 1, d, 0, 0.03, 0);
      part(node, unit.beam, materials.bright(colour, 0.22), w * 1.5, h, d * 1.5);
      break;
    case 'spot':
    case 'area':
    case 'waypoint':
      part(node, unit.disc, materials.bright(colour, shape === 'waypoint' ? 0.35 : 0.55), w, 1, d, 0, 0.02, 0);
      break;
    case 'bin':
      part(node, unit.cylinder, m, w, h, d);
      break;
    case 'trolley':
      part(node, unit.box, m, w, 0.08, d, 0, h - 0.08, 0);
      part(node, unit.box, m, w, 0.08, d, 0, h * 0.3, 0);
      break;
    default:
      part(node, unit.box, m, w, h, d);
  }
  return { node, figure };
}

// Shapes whose label is written beside them in the view (signs and boards carry theirs).
export const LABELLED = new Set(['door']);
