// Persons: a body each, built in code from rounded parts (capsules, spheres, rounded boxes)
// coloured per vertex and bound to eleven joints; people.js draws every body of the view at
// once. The clothes tell the role; hair, skin, height and build vary per person and stay the
// same from one level to the next. Poses are joint angles; the page blends from the clip the
// runtime says it fades from to the clip it fades to, by the runtime's progress.
import {
  BufferAttribute, BufferGeometry, CapsuleGeometry, Color, CylinderGeometry, Euler, Matrix3, Matrix4,
  MeshLambertMaterial, Quaternion, SphereGeometry, Vector3,
} from 'three';
import { roundedBox } from './geometry.js';

export const POSES = ['idle', 'walk', 'sit', 'talk', 'sit_talk', 'write', 'lie', 'wave', 'check'];


// Rest lengths of the body, standing, feet at y 0, facing +z.
const PELVIS_Y = 0.92;
const HIP_Y = 0.9;
const KNEE_Y = 0.48;
const ANKLE_Y = 0.07;
const THIGH = HIP_Y - KNEE_Y;
const SHIN = KNEE_Y - ANKLE_Y;
const LEG = HIP_Y - ANKLE_Y;
const SHOULDER_Y = 1.4;
const ELBOW_Y = 1.13;
const NECK_Y = 1.5;
// The walk: a leg sways by `sway` radians either way, and the stance foot then moves back
// at LEG * sway times the phase rate. A cycle (two steps) is the scene's stride long, so
// the phase advances by 2 pi per stride walked and the sway is stride / (2 pi LEG): the
// foot stays planted on the floor at mid-stance, whatever the speed.
export const DEFAULT_STRIDE = 1.2;
// How far the seat is below the pelvis bone of a seated person, and the back of a lying one.
const SEAT_DEPTH = 0.08;
const BACK_DEPTH = 0.17;
const DEFAULT_SEAT = 0.45;

const BONE = {
  pelvis: 0, spine: 1, head: 2, shoulderL: 3, elbowL: 4, shoulderR: 5, elbowR: 6,
  hipL: 7, kneeL: 8, hipR: 9, kneeR: 10,
};
const BONE_PARENT = [-1, 0, 1, 1, 3, 1, 5, 0, 7, 0, 9];
const JOINTS = BONE_PARENT.length;
const BONE_AT = [
  [0, PELVIS_Y, 0], [0, PELVIS_Y + 0.04, 0], [0, NECK_Y, 0],
  [-0.185, SHOULDER_Y, 0], [-0.19, ELBOW_Y, 0], [0.185, SHOULDER_Y, 0], [0.19, ELBOW_Y, 0],
  [-0.095, HIP_Y, 0], [-0.095, KNEE_Y, 0], [0.095, HIP_Y, 0], [0.095, KNEE_Y, 0],
];

// Pose channels, each a number the blend mixes linearly.
const C = {
  pelvisY: 0, pelvisZ: 1, pitch: 2, lean: 3, nod: 4, hipL: 5, hipR: 6, kneeL: 7, kneeR: 8,
  armL: 9, armR: 10, spreadL: 11, spreadR: 12, elbowL: 13, elbowR: 14, turn: 15,
};
const CHANNELS = 16;

// Skin tones, hair colours and hair styles a person's look is drawn from.
const SKIN = ['#f1c7a5', '#e0ac7e', '#c68c5e', '#9c6a43', '#6f4a30', '#f6d5bd'];
const HAIR = ['#2a1d15', '#4a3020', '#6b4a2b', '#a7773f', '#d7b77a', '#1b1b1f', '#8d8d8d'];
const STYLES = ['short', 'side', 'long', 'bun', 'crop'];

// What a role wears: top, sleeves, trousers (or skirt), shoes, and what goes over them.
const WARDROBE = {
  doctor: { coat: '#f7f7f4', shirt: '#9cc0e0', tie: '#3d5a80', legs: '#2f3a48', shoes: '#2a2a2a' },
  nurse: { scrubs: true, legs: null, shoes: '#f0f0f0' },
  patient: { gown: true, shoes: '#d8d4cc' },
  maid: { dress: true, apron: '#fbfbf8', shoes: '#2a2a2a' },
  visitor: { jacket: true, shirt: '#e8e2d0', legs: '#3b4f72', shoes: '#5a3e2b' },
  intern: { scrubs: true, short: '#f7f7f4', shoes: '#e8e8e8' },
  shopkeeper: { shirt: '#f1ede2', vest: true, legs: '#4a4038', shoes: '#3a2a20' },
  staff: { jacket: true, shirt: '#dfe6ea', legs: '#3d4349', shoes: '#222222' },
};

function hash(text) {
  let h = 2166136261;
  for (let k = 0; k < text.length; k++) h = Math.imul(h ^ text.charCodeAt(k), 16777619);
  return h >>> 0;
}

// Who a person is, across levels: the name their label gives (before any comma or
// bracket). The one whom the player plays is "Doctor", "You" or "the doctor" in every
// level; a label that only names the role ("Intern") is told apart by the object's name.
export function personKey(role, label, name) {
  const said = (label ?? '').split(/[,(]/)[0].trim().toLowerCase();
  if (role === 'doctor' && /^(the )?doctor\b|^you\b/.test(said)) return 'doctor|the doctor';
  return said && said !== role ? `${role}|${said}` : `${role}|${name}`;
}

function shade(hex, k) {
  return new Color(hex).multiplyScalar(k);
}

// Parts of one figure, posed on the bones at rest: geometry, colour and the bone it follows.
class Parts {
  constructor() {
    this.list = [];
    this.q = new Quaternion();
    this.e = new Vector3();
  }
  // A shape placed, scaled and tilted; its vertices are moved only as the body is made.
  add(geometry, colour, bone, x, y, z, sx = 1, sy = 1, sz = 1, rx = 0, own = false) {
    const m = new Matrix4().compose(this.e.set(x, y, z), this.q.setFromEuler(new Euler(rx, 0, 0)), new Vector3(sx, sy, sz));
    this.list.push({ g: geometry, m, colour: colour instanceof Color ? colour : new Color(colour), bone, own });
  }
  // A limb from one point down to another, as a capsule of radius r.
  limb(colour, bone, x, top, bottom, r, z = 0) {
    this.add(new CapsuleGeometry(r, Math.max(0.01, top - bottom - 2 * r), 3, 8), colour, bone, x, (top + bottom) / 2, z, 1, 1, 1, 0, true);
  }
  geometry() {
    let n = 0;
    let corners = 0;
    for (const p of this.list) {
      n += p.g.attributes.position.count;
      corners += p.g.index ? p.g.index.count : p.g.attributes.position.count;
    }
    const position = new Float32Array(n * 3), normal = new Float32Array(n * 3), colour = new Float32Array(n * 3);
    const skinIndex = new Uint16Array(n * 4), skinWeight = new Float32Array(n * 4);
    // Shared corners are kept shared: a body is a few thousand vertices, not ten.
    const index = new Uint16Array(corners);
    let at = 0;
    let atIndex = 0;
    const v = new Vector3();
    const turn = new Matrix3();
    for (const p of this.list) {
      const count = p.g.attributes.position.count;
      const from = p.g.attributes.position, facing = p.g.attributes.normal;
      turn.getNormalMatrix(p.m);
      for (let k = 0; k < count; k++) {
        v.fromBufferAttribute(from, k).applyMatrix4(p.m).toArray(position, (at + k) * 3);
        v.fromBufferAttribute(facing, k).applyMatrix3(turn).normalize().toArray(normal, (at + k) * 3);
        colour[(at + k) * 3] = p.colour.r;
        colour[(at + k) * 3 + 1] = p.colour.g;
        colour[(at + k) * 3 + 2] = p.colour.b;
        skinIndex[(at + k) * 4] = p.bone;
        skinWeight[(at + k) * 4] = 1;
      }
      const own = p.g.index;
      const corners = own ? own.count : count;
      for (let k = 0; k < corners; k++) index[atIndex + k] = at + (own ? own.getX(k) : k);
      atIndex += corners;
      at += count;
      if (p.own) p.g.dispose();
    }
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(position, 3));
    g.setAttribute('normal', new BufferAttribute(normal, 3));
    g.setAttribute('color', new BufferAttribute(colour, 3));
    g.setAttribute('skinIndex', new BufferAttribute(skinIndex, 4));
    g.setAttribute('skinWeight', new BufferAttribute(skinWeight, 4));
    g.setIndex(new BufferAttribute(index, 1));
    g.computeBoundingSphere();
    return g;
  }
}

// The parts' shapes, made with the first person rather than while the page opens.
let made = null;
const shapes = () => (made ??= {
  sphere: new SphereGeometry(1, 12, 9),
  smallSphere: new SphereGeometry(1, 6, 4),
  cylinder: new CylinderGeometry(1, 1, 1, 10),
  cone: new CylinderGeometry(0.82, 1, 1, 12, 1, true),
  cube: roundedBox(1, 1, 1, 0.25),
});

function head(parts, look) {
  const { sphere, smallSphere, cylinder, cube } = shapes();
  const { skin, hair, style } = look;
  const H = NECK_Y + 0.13;
  parts.add(cylinder, skin, BONE.head, 0, NECK_Y - 0.02, 0, 0.05, 0.1, 0.05);
  parts.add(sphere, skin, BONE.head, 0, H, 0.005, 0.105, 0.125, 0.112);
  parts.add(smallSphere, skin, BONE.head, -0.102, H, 0, 0.022, 0.035, 0.02);
  parts.add(smallSphere, skin, BONE.head, 0.102, H, 0, 0.022, 0.035, 0.02);
  const eye = '#1e1a18';
  parts.add(smallSphere, '#ffffff', BONE.head, -0.04, H + 0.012, 0.098, 0.021, 0.016, 0.01);
  parts.add(smallSphere, '#ffffff', BONE.head, 0.04, H + 0.012, 0.098, 0.021, 0.016, 0.01);
  parts.add(smallSphere, eye, BONE.head, -0.04, H + 0.012, 0.106, 0.011, 0.012, 0.006);
  parts.add(smallSphere, eye, BONE.head, 0.04, H + 0.012, 0.106, 0.011, 0.012, 0.006);
  parts.add(cube, shade(hair, 0.9), BONE.head, -0.042, H + 0.045, 0.1, 0.04, 0.008, 0.01);
  parts.add(cube, shade(hair, 0.9), BONE.head, 0.042, H + 0.045, 0.1, 0.04, 0.008, 0.01);
  parts.add(smallSphere, shade(skin, 0.92), BONE.head, 0, H - 0.015, 0.11, 0.017, 0.025, 0.02);
  parts.add(cube, '#8a3b3b', BONE.head, 0, H - 0.06, 0.1, 0.045, 0.01, 0.01);
  // Hair: a cap over the crown and the back of the head, and per style what falls from it.
  parts.add(sphere, hair, BONE.head, 0, H + 0.03, -0.012, 0.114, 0.11, 0.12);
  parts.add(sphere, hair, BONE.head, 0, H - 0.01, -0.035, 0.11, 0.11, 0.1);
  if (style === 'long') parts.add(cube, hair, BONE.head, 0, H - 0.12, -0.06, 0.2, 0.22, 0.08);
  if (style === 'bun') parts.add(sphere, hair, BONE.head, 0, H + 0.06, -0.12, 0.055, 0.055, 0.055);
  if (style === 'side') parts.add(sphere, hair, BONE.head, 0.03, H + 0.085, 0.04, 0.09, 0.04, 0.07);
  if (style === 'short') parts.add(sphere, hair, BONE.head, 0, H + 0.08, 0.035, 0.09, 0.04, 0.08);
}

// Arms: upper arm in the sleeve's colour, forearm in the cuff's (skin for short sleeves).
function arms(parts, sleeve, forearm, hand, width) {
  const { sphere } = shapes();
  for (const [side, shoulder, elbow] of [[-1, BONE.shoulderL, BONE.elbowL], [1, BONE.shoulderR, BONE.elbowR]]) {
    const x = side * 0.185;
    parts.limb(sleeve, shoulder, x, SHOULDER_Y + 0.04, ELBOW_Y - 0.02, 0.052 * width);
    parts.limb(forearm, elbow, x + side * 0.005, ELBOW_Y + 0.03, 0.86, 0.045 * width);
    parts.add(sphere, hand, elbow, x + side * 0.005, 0.83, 0.01, 0.04, 0.055, 0.033);
  }
}

// A skirt, gown or coat tail to `bottom`: one flared half per leg, so that it follows the
// legs when they walk or sit, worn towards the front so that no cloth hangs under a seated
// person's thighs; behind, a short tail over the hips.
function skirt(parts, colour, bottom, width) {
  const { cone, cube } = shapes();
  for (const [side, hip] of [[-1, BONE.hipL], [1, BONE.hipR]]) {
    parts.add(cone, colour, hip, side * 0.075 * width, (HIP_Y + 0.06 + bottom) / 2, 0.035, 0.135 * width, HIP_Y + 0.06 - bottom, 0.1);
  }
  parts.add(cube, colour, BONE.pelvis, 0, HIP_Y + 0.02, -0.06, 0.36 * width, 0.16, 0.12);
}

function legs(parts, trousers, shin, shoes) {
  const { cube } = shapes();
  for (const [side, hip, knee] of [[-1, BONE.hipL, BONE.kneeL], [1, BONE.hipR, BONE.kneeR]]) {
    const x = side * 0.095;
    parts.limb(trousers, hip, x, HIP_Y + 0.03, KNEE_Y - 0.03, 0.075);
    parts.limb(shin, knee, x, KNEE_Y + 0.03, ANKLE_Y, 0.06);
    parts.add(cube, shoes, knee, x, 0.04, 0.03, 0.105, 0.08, 0.19);
  }
}

// The torso (shoulders to waist) and the hips, as rounded boxes.
function body(parts, top, hips, width) {
  const { cube } = shapes();
  parts.add(cube, top, BONE.spine, 0, 1.2, 0, 0.37 * width, 0.46, 0.23);
  parts.add(cube, hips, BONE.pelvis, 0, 0.94, 0, 0.34 * width, 0.2, 0.22);
}

function buildGeometry(role, colour, look) {
  const { cube } = shapes();
  const parts = new Parts();
  const w = WARDROBE[role] ?? WARDROBE.staff;
  const main = new Color(colour);
  const skin = look.skin;
  const width = look.width;
  head(parts, look);
  if (role === 'doctor') {
    // The white coat open over a shirt and tie, down to the knees.
    body(parts, w.shirt, w.legs, width);
    parts.add(cube, main, BONE.spine, -0.12 * width, 1.2, 0.005, 0.17 * width, 0.48, 0.255);
    parts.add(cube, main, BONE.spine, 0.12 * width, 1.2, 0.005, 0.17 * width, 0.48, 0.255);
    parts.add(cube, w.tie, BONE.spine, 0, 1.25, 0.12, 0.04, 0.3, 0.02);
    skirt(parts, main, 0.56, width);
    parts.add(cube, '#3d6fa0', BONE.spine, -0.1, 1.3, 0.125, 0.05, 0.07, 0.01);
    arms(parts, main, main, skin, width);
    legs(parts, w.legs, w.legs, w.shoes);
  } else if (w.scrubs) {
    // Scrubs: top and trousers alike, short sleeves; an intern's short coat over them.
    const scrubs = role === 'intern' ? shade(colour, 1) : main;
    body(parts, scrubs, scrubs, width);
    parts.add(cube, shade(colour, 0.8), BONE.spine, 0, 1.36, 0.118, 0.12, 0.1, 0.01);
    if (w.short) {
      parts.add(cube, w.short, BONE.spine, -0.12 * width, 1.18, 0.005, 0.17 * width, 0.5, 0.255);
      parts.add(cube, w.short, BONE.spine, 0.12 * width, 1.18, 0.005, 0.17 * width, 0.5, 0.255);
      arms(parts, w.short, w.short, skin, width);
    } else {
      arms(parts, scrubs, skin, skin, width);
    }
    legs(parts, scrubs, scrubs, w.shoes);
  } else if (w.gown) {
    // A hospital gown to the knees, bare arms and shins, slippers.
    body(parts, main, main, width);
    skirt(parts, main, 0.5, width);
    parts.add(cube, shade(colour, 0.75), BONE.spine, 0, 1.4, 0.1, 0.16, 0.03, 0.04);
    arms(parts, main, skin, skin, width);
    legs(parts, main, skin, w.shoes);
  } else if (w.dress) {
    // A dress with a white apron and a collar.
    body(parts, main, main, width);
    skirt(parts, main, 0.44, width);
    parts.add(cube, w.apron, BONE.spine, 0, 1.12, 0.115, 0.28 * width, 0.34, 0.02);
    for (const [side, hip] of [[-1, BONE.hipL], [1, BONE.hipR]]) parts.add(cube, w.apron, hip, side * 0.07 * width, 0.72, 0.14, 0.15 * width, 0.34, 0.02);
    parts.add(cube, w.apron, BONE.spine, 0, 1.4, 0.08, 0.2, 0.04, 0.08);
    arms(parts, main, skin, skin, width);
    legs(parts, skin, skin, w.shoes);
  } else {
    // Street clothes: a jacket or a vest over a shirt, and trousers.
    body(parts, w.shirt, w.legs, width);
    if (w.vest) {
      parts.add(cube, main, BONE.spine, 0, 1.14, 0.005, 0.41 * width, 0.4, 0.25);
      for (const [side, hip] of [[-1, BONE.hipL], [1, BONE.hipR]]) parts.add(cube, main, hip, side * 0.07 * width, 0.76, 0.12, 0.15 * width, 0.28, 0.02);
      arms(parts, w.shirt, w.shirt, skin, width);
    } else {
      parts.add(cube, main, BONE.spine, -0.12 * width, 1.18, 0.005, 0.17 * width, 0.5, 0.255);
      parts.add(cube, main, BONE.spine, 0.12 * width, 1.18, 0.005, 0.17 * width, 0.5, 0.255);
      arms(parts, main, main, skin, width);
    }
    legs(parts, w.legs, w.legs, w.shoes);
  }
  return parts.geometry();
}

// Shared by every figure: one material, and one geometry per person seen.
export const bodyMaterial = new MeshLambertMaterial({ vertexColors: true });
const geometries = new Map();
const euler = new Euler();
const jointLocal = new Matrix4();
const jointSkin = new Matrix4();
const jointWorld = Array.from({ length: BONE_PARENT.length }, () => new Matrix4());

function lookOf(key) {
  const h = hash(key);
  const pick = (list, shift) => list[(h >>> shift) % list.length];
  return {
    skin: new Color(pick(SKIN, 0)),
    hair: new Color(pick(HAIR, 5)),
    style: pick(STYLES, 11),
    height: 0.92 + ((h >>> 17) % 7) * 0.01,
    width: 0.94 + ((h >>> 22) % 6) * 0.02,
  };
}

// A pose kind's joint angles at a walk phase and a time, into out (no allocation).
function posed(kind, phase, sway, time, seat, out) {
  out.fill(0);
  out[C.pelvisY] = PELVIS_Y;
  const sitting = kind === 'sit' || kind === 'sit_talk' || kind === 'write';
  if (sitting) {
    out[C.pelvisY] = seat + SEAT_DEPTH;
    out[C.pelvisZ] = -0.02;
    out[C.hipL] = out[C.hipR] = -1.5;
    // Knees bent so that the feet reach the floor, or hang from a high seat.
    const drop = seat + SEAT_DEPTH - (PELVIS_Y - HIP_Y) - ANKLE_Y;
    const slant = drop >= SHIN ? 0 : Math.acos(Math.max(0, drop) / SHIN);
    out[C.kneeL] = out[C.kneeR] = 1.5 - slant;
    out[C.armL] = out[C.armR] = -0.3;
    out[C.elbowL] = out[C.elbowR] = -0.7;
  }
  switch (kind) {
    case 'walk': {
      const s = Math.sin(phase), c = Math.cos(phase);
      out[C.hipL] = -sway * s;
      out[C.hipR] = sway * s;
      // A leg bends at the knee while it swings forward, most as it reaches ahead.
      out[C.kneeL] = 0.06 + 0.55 * Math.max(0, c) * (0.5 + 0.5 * s);
      out[C.kneeR] = 0.06 + 0.55 * Math.max(0, -c) * (0.5 - 0.5 * s);
      out[C.armL] = 0.8 * sway * s;
      out[C.armR] = -0.8 * sway * s;
      out[C.elbowL] = out[C.elbowR] = -0.25;
      out[C.pelvisY] = PELVIS_Y - 0.025 + 0.025 * Math.abs(c);
      out[C.lean] = 0.05;
      out[C.turn] = 0.06 * s;
      break;
    }
    case 'talk':
    case 'sit_talk':
      // A hand that moves with the words: at the side standing, over the lap seated.
      out[C.armR] = (kind === 'talk' ? -0.06 : -0.12) - 0.04 * Math.sin(time * 2.3);
      out[C.elbowR] = (kind === 'talk' ? -0.42 : -0.75) - 0.1 * Math.sin(time * 4.1);
      out[C.nod] = 0.05 * Math.sin(time * 1.7);
      if (kind === 'talk') out[C.armL] = -0.15;
      break;
    case 'write':
      out[C.armL] = out[C.armR] = -0.12;
      out[C.elbowL] = out[C.elbowR] = -0.8;
      out[C.elbowR] -= 0.05 * Math.sin(time * 6);
      out[C.lean] = 0.05;
      out[C.nod] = 0.35;
      break;
    case 'check':
      out[C.armL] = out[C.armR] = 0.25;
      out[C.elbowL] = out[C.elbowR] = -1.2;
      out[C.spreadL] = out[C.spreadR] = -0.05;
      out[C.nod] = 0.35;
      break;
    case 'wave':
      // A hand raised beside the head, waving from the shoulder.
      out[C.elbowR] = -2.5;
      out[C.spreadR] = 0.08 * Math.sin(time * 8);
      break;
    case 'lie':
      out[C.pitch] = -Math.PI / 2;
      out[C.pelvisY] = seat + BACK_DEPTH;
      out[C.pelvisZ] = -0.04;
      out[C.spreadL] = out[C.spreadR] = 0.12;
      out[C.kneeL] = out[C.kneeR] = 0.06;
      break;
    default:
      break;
  }
}

// How joint k of a pose turns, from the pose's channels.
function jointAngles(now, k) {
  switch (k) {
    case BONE.pelvis: return euler.set(now[C.pitch], now[C.turn], 0);
    case BONE.spine: return euler.set(now[C.lean], -now[C.turn] * 1.5, 0);
    case BONE.head: return euler.set(now[C.nod], 0, 0);
    case BONE.shoulderL: return euler.set(now[C.armL], 0, -now[C.spreadL] - 0.02);
    case BONE.shoulderR: return euler.set(now[C.armR], 0, now[C.spreadR] + 0.02);
    case BONE.elbowL: return euler.set(now[C.elbowL], 0, 0);
    case BONE.elbowR: return euler.set(now[C.elbowR], 0, 0);
    case BONE.hipL: return euler.set(now[C.hipL], 0, 0);
    case BONE.hipR: return euler.set(now[C.hipR], 0, 0);
    case BONE.kneeL: return euler.set(now[C.kneeL], 0, 0);
    default: return euler.set(now[C.kneeR], 0, 0);
  }
}

export class Figure {
  // role, colour, label and name of the look; rest: the pose while no clip plays.
  constructor(role, colour, label, name) {
    const key = personKey(role, label, name);
    const look = lookOf(key);
    const geometryKey = `${key}|${colour}`;
    let geometry = geometries.get(geometryKey);
    if (!geometry) geometries.set(geometryKey, (geometry = buildGeometry(role, colour, look)));
    this.geometry = geometry;
    this.scale = look.height;
    // Where each joint carries its part of the body, in the person's own space (feet at the
    // origin, facing +z, scaled to their height): 16 numbers per joint.
    this.skin = new Float32Array(JOINTS * 16);
    this.from = new Float32Array(CHANNELS);
    this.to = new Float32Array(CHANNELS);
    this.now = new Float32Array(CHANNELS);
    this.said = new Float32Array(CHANNELS).fill(NaN);
    this.phase = 0;
    this.cycle = DEFAULT_STRIDE;
  }

  // How far one cycle of the walk (two steps) goes, as the scenes give it.
  setStride(stride) {
    this.cycle = stride;
  }

  // Scales the figure so that it stands `height` tall (a look that gives its size).
  setHeight(height) {
    this.scale = height / 1.8;
    this.said.fill(NaN);
  }

  // Advances the walk by the distance moved on the floor.
  stride(distance) {
    this.phase = (this.phase + (distance / this.cycle) * 2 * Math.PI) % (Math.PI * 2);
  }

  // Poses the bones: `fromKind` blended into `toKind` by `blend` (0..1); `seat` the height,
  // above the person's feet, of what they sit or lie on. Returns whether anything moved.
  pose(fromKind, toKind, blend, time, seat) {
    const s = seat / this.scale;
    const sway = this.cycle / (2 * Math.PI * LEG * this.scale);
    posed(toKind, this.phase, sway, time, s, this.to);
    const now = this.now;
    if (blend < 1 && fromKind !== toKind) {
      posed(fromKind, this.phase, sway, time, s, this.from);
      for (let k = 0; k < CHANNELS; k++) now[k] = this.from[k] + (this.to[k] - this.from[k]) * blend;
    } else {
      now.set(this.to);
    }
    let moved = false;
    for (let k = 0; k < CHANNELS; k++) if (now[k] !== this.said[k]) moved = true;
    if (!moved) return false;
    this.said.set(now);
    this.writeSkin();
    return true;
  }

  // The joints' matrices of the pose just taken: each joint turns about its own point and
  // carries the joints below it; the body's parts were built round the joints at rest.
  writeSkin() {
    const now = this.now;
    for (let k = 0; k < JOINTS; k++) {
      const at = BONE_AT[k];
      const parent = BONE_PARENT[k];
      const local = jointLocal.makeRotationFromEuler(jointAngles(now, k));
      if (parent < 0) {
        local.setPosition(0, now[C.pelvisY], now[C.pelvisZ]);
        jointWorld[k].makeScale(this.scale, this.scale, this.scale).multiply(local);
      } else {
        const up = BONE_AT[parent];
        local.setPosition(at[0] - up[0], at[1] - up[1], at[2] - up[2]);
        jointWorld[k].multiplyMatrices(jointWorld[parent], local);
      }
      jointSkin.makeTranslation(-at[0], -at[1], -at[2]).premultiply(jointWorld[k]).toArray(this.skin, k * 16);
    }
  }

  // Where vertex i of the body stands in the last pose, in the person's own space (tests).
  vertex(i, out) {
    const g = this.geometry.attributes;
    jointSkin.fromArray(this.skin, g.skinIndex.getX(i) * 16);
    return out.fromBufferAttribute(g.position, i).applyMatrix4(jointSkin);
  }

  // The drawn pose, for the tests: pelvis height above the feet and the hip angles.
  joints() {
    return { pelvis: this.said[C.pelvisY] * this.scale, hipL: this.said[C.hipL], hipR: this.said[C.hipR] };
  }
}

export { DEFAULT_SEAT, JOINTS, LEG };
