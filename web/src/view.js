// The 3D view: one node per object with a look, shown exactly while its object is active
// in the hierarchy, seen through the camera the runtime says is seen. The game is
// left-handed (x right, y up, z ahead); three.js is right-handed, so z is mirrored here
// and only here.
//
// Things that stay where they are from the first frame on (the set: floors, walls,
// furniture, signs) are merged into one mesh, with the shade where they meet the floor
// baked in, and their written faces into one more; whatever later moves or hides is taken
// out of the merge again. Persons are drawn all at once (people.js), each with a soft shade
// under their feet. (A shadow map sampled on every floor pixel halved the frame rate of
// software-rendered browsers; these shades cost a few small blended shapes.)
import {
  ACESFilmicToneMapping, BufferAttribute, BufferGeometry, CanvasTexture, Color, DirectionalLight, DoubleSide, HemisphereLight,
  Matrix3, Matrix4, Mesh, MeshBasicMaterial, OrthographicCamera, PerspectiveCamera, SRGBColorSpace, Scene,
  ShaderMaterial, Vector2, Vector3, WebGLRenderTarget, WebGLRenderer,
} from 'three';
import { Materials, buildLook, disposeLook, surfaceLayer } from './shapes.js';
import { DEFAULT_SEAT, DEFAULT_STRIDE } from './figures.js';
import { People } from './people.js';
import { Labels } from './labels.js';
import { FAR, FIELD, NEAR, fieldOfView } from './sight.js';
import { newCanvas } from './textures.js';

const FLOOR_STEP = 0.004;
// A person who jumps further than this between frames was put there, not walked there.
const LONGEST_STEP = 1;

export class View {
  // names: the canvas over this one where the names over things are written.
  constructor(canvas, gl, pixelRatioCap, names) {
    this.renderer = new WebGLRenderer({ canvas, context: gl, powerPreference: 'high-performance' });
    this.renderer.toneMapping = ACESFilmicToneMapping;
    this.renderer.toneMappingExposure = 1.05;
    this.pixelRatioCap = pixelRatioCap;
    this.scene = new Scene();
    this.scene.background = new Color('#c9dbe6');
    this.scene.add(new HemisphereLight('#fffaf0', '#7d7468', 2.1));
    const sun = new DirectionalLight('#fff4e0', 1.9);
    sun.position.set(-4.2, 8.6, -3);
    this.scene.add(sun);
    this.camera = new PerspectiveCamera(FIELD, 1, NEAR, FAR);
    this.materials = new Materials();
    // Shades are flat: one pass draws both faces (three's two-pass see-through drawing
    // would also rebuild the material's program twice a frame).
    this.shadeMaterial = new MeshBasicMaterial({
      color: '#000000', vertexColors: true, transparent: true, depthWrite: false, side: DoubleSide, forceSinglePass: true,
      polygonOffset: true, polygonOffsetFactor: -2, polygonOffsetUnits: -2,
    });
    this.items = [];
    this.set = [];
    this.setDirty = false;
    this.seen = -2;
    this.look = new Vector3();
    this.eye = new Float64Array(6).fill(NaN);
    this.blob = blobGeometry();
    this.people = new People(this.scene, this.blob, this.shadeMaterial);
    this.labels = new Labels(names);
    this.texts = { version: () => 0, text: () => '' };
    this.compiling = false;
    // Whether the picture differs from the one last drawn: a still moment (the menu, a
    // pause, a panel being read) draws nothing again.
    this.changed = true;
    this.scale = 1; // the share of the screen's resolution drawn (resolution.js)
    // Smooth edges: the scene is drawn into a multisampled buffer, then copied onto the
    // screen; without them, straight onto the screen. The screen's own buffer is never
    // multisampled, so that a phone whose graphics cannot afford it draws without
    // (resolution.js).
    this.smooth = true;
    this.target = null;
    this.copy = copyPass();
    this.size = new Vector2();
    this.calls = 0;
    this.drawn = 0;
    this.width = 1;
    this.height = 1;
    this.ratio = 1; // the screen's device pixels per CSS pixel
  }

  // How the view draws: smooth edges or not, and the share of the screen's resolution.
  setQuality({ smooth, scale }) {
    this.scale = scale;
    this.smooth = smooth;
    if (!this.smooth && this.target) {
      this.target.dispose();
      this.target = null;
    }
    this.resize(this.width, this.height, this.ratio);
  }

  // The multisampled buffer, the size of the screen's.
  smoothTarget() {
    const { x, y } = this.renderer.getDrawingBufferSize(this.size);
    if (!this.target) {
      this.target = new WebGLRenderTarget(x, y, { samples: 4, colorSpace: SRGBColorSpace });
      // three draws into a target so marked as onto the screen: tone-mapped, in the
      // screen's colours, with the same programs. Its bytes are kept as they are written,
      // to be copied.
      this.target.isXRRenderTarget = true;
      this.target.texture.internalFormat = 'RGBA8';
      this.copy.picture.value = this.target.texture;
    } else if (this.target.width !== x || this.target.height !== y) this.target.setSize(x, y);
    return this.target;
  }

  // The view's size in CSS pixels, and the screen's device pixels per CSS pixel.
  resize(width, height, ratio) {
    this.width = width;
    this.height = height;
    this.ratio = ratio;
    this.renderer.setPixelRatio(Math.min(ratio || 1, this.pixelRatioCap) * this.scale);
    this.renderer.setSize(width, height, false);
    if (this.target) this.smoothTarget();
    const aspect = width / Math.max(1, height);
    this.camera.aspect = aspect;
    this.camera.fov = fieldOfView(aspect);
    this.camera.updateProjectionMatrix();
    this.labels.resize(width, height, Math.min(ratio || 1, this.pixelRatioCap));
    this.changed = true;
  }

  // The names that stand over things (signs, tags): [{ index, kind, text }], text for
  // those whose words never change.
  label(list) {
    this.labels.build(list);
    this.changed = true;
  }

  // Where the page's panels stand, [left, top, right, bottom, ...]: names they would cut
  // are left out.
  setPanels(boxes) {
    this.labels.setPanels(boxes);
    this.changed = true;
  }

  // Called when the set of objects changes; never per frame. An object that stays (a copy
  // spawned or removed beside it) keeps its node; the others are made or dropped.
  // texts.text(index) reads an object's text, for the things that show it (clocks), and
  // texts.version(index) which change of it that is; stride is how far a walk's cycle goes,
  // as the description gives it.
  build(objects, texts, stride = DEFAULT_STRIDE) {
    this.changed = true;
    if (texts) this.texts = texts;
    for (const item of this.items) this.restore(item);
    const old = new Map();
    for (const item of this.items) old.set(item.key, item);
    this.items = [];
    let floors = 0;
    for (const o of objects) {
      if (!o.look || o.camera) continue;
      const lift = o.look.shape === 'floor' || o.look.shape === 'room' ? FLOOR_STEP * floors++ : 0;
      const key = `${o.name}|${lift}|${o.text !== undefined}|${JSON.stringify(o.look)}`;
      const kept = old.get(key);
      if (kept) {
        old.delete(key);
        Object.assign(kept, this.clipsOf(o), { index: o.index, clip: -2, version: NaN });
        kept.figure?.setStride(stride);
        this.items.push(kept);
        continue;
      }
      const built = buildLook(o.look, this.materials, lift, o.text !== undefined, o.name);
      if (!built) continue;
      if (built.figure) built.figure.setStride(stride);
      built.node.visible = false;
      built.node.matrixAutoUpdate = false;
      // A person's node only says where they stand: people.js draws them.
      if (!built.figure) this.scene.add(built.node);
      this.items.push({
        key, index: o.index, node: built.node, figure: built.figure, clock: built.clock,
        // The shade under a person: round their feet, or the length of a bed they lie on.
        shade: o.look.pose === 'lie' ? [0.8, 2] : [0.75, 0.62], slot: -1, placed: false,
        ...this.clipsOf(o),
        restPose: o.look.pose ?? 'idle', rest: typeof o.look.rest === 'number' ? o.look.rest : null,
        parts: built.node.children.filter((c) => c.userData.surface),
        faces: built.node.children.filter((c) => c.userData.written),
        size: built.size, floor: built.floor, wall: built.wall,
        loose: built.loose, merged: null, inScene: !built.figure,
        shown: false, clip: -2, version: NaN, x: NaN, y: NaN, z: NaN, fx: NaN, fz: NaN,
      });
    }
    for (const item of old.values()) {
      this.scene.remove(item.node);
      disposeLook(item.node);
    }
    const persons = this.items.filter((item) => item.figure);
    persons.forEach((item, slot) => {
      item.slot = slot;
      item.placed = false;
      item.shown = false;
    });
    this.people.build(persons);
    this.dropSet();
    this.setDirty = true;
    this.seen = -2;
  }

  // The pose kind of each clip, as the runtime describes them.
  clipsOf(o) {
    const clips = o.clips ?? [];
    return { poses: clips.map((c, k) => o.poses?.[k] ?? 'idle') };
  }

  // Moves, turns, shows and poses what changed since the last frame.
  update(frame, time) {
    for (const item of this.items) {
      const i = item.index;
      const shown = frame.active(i);
      const x = frame.x(i), y = frame.y(i), z = frame.z(i), fx = frame.fx(i), fz = frame.fz(i);
      const moved = x !== item.x || y !== item.y || z !== item.z || fx !== item.fx || fz !== item.fz;
      if (item.merged === true && (moved || !shown)) this.unmerge(item);
      if (shown !== item.shown) {
        this.changed = true;
        item.node.visible = item.shown = shown;
        if (item.figure && !shown) {
          this.people.hide(item.slot);
          item.placed = false;
        }
      }
      if (!shown) continue;
      if (moved) {
        this.changed = true;
        if (item.figure) {
          const step = Math.hypot(x - item.x, z - item.z);
          if (step < LONGEST_STEP) item.figure.stride(step);
        }
        item.x = x; item.y = y; item.z = z; item.fx = fx; item.fz = fz;
        item.node.position.set(x, y, -z);
        if (fx !== 0 || fz !== 0) item.node.rotation.y = Math.atan2(fx, -fz);
        item.node.updateMatrix();
      }
      if (item.merged === null && !item.loose) {
        item.merged = item.parts.length + item.faces.length > 0;
        if (item.merged) this.setDirty = true;
      }
      if (item.figure && (this.pose(item, frame, time) || moved || !item.placed)) {
        this.people.place(item.slot, item.node.matrix, item.figure);
        item.placed = true;
        this.changed = true;
      }
      if (item.clock) {
        // The version of the text the view holds, which may reach it after the frame that
        // changed it: a clock shows the time it was sent, never an older one for good.
        const version = this.texts.version(i);
        if (version !== item.version) {
          item.version = version;
          item.clock.draw(this.texts.text(i));
          this.changed = true;
        }
      }
    }
    if (this.setDirty) {
      this.mergeSet();
      this.changed = true;
    }
    const seen = frame.camera();
    if (seen >= 0) this.aim(frame, seen);
    if (seen !== this.seen) this.changed = true;
    this.seen = seen;
    if (this.labels.place(frame, this.camera, this.texts, seen >= 0)) this.changed = true;
  }

  pose(item, frame, time) {
    const i = item.index;
    const clip = frame.clip(i);
    const from = frame.clipFrom(i);
    const blend = frame.blend(i);
    // While no clip plays a person rests in the pose the scene gives its look.
    const toKind = clip >= 0 ? item.poses[clip] ?? 'idle' : item.restPose;
    const fromKind = from >= 0 ? item.poses[from] ?? 'idle' : item.restPose;
    const lying = toKind === 'lie' || fromKind === 'lie';
    const seat = item.rest !== null ? item.rest - item.y : lying ? 0 : DEFAULT_SEAT;
    item.blend = blend;
    return item.figure.pose(fromKind, toKind, blend, time, seat);
  }

  // Follows the seen camera.
  aim(frame, seen) {
    const e = this.eye;
    const px = frame.x(seen), py = frame.y(seen), pz = -frame.z(seen);
    const fx = frame.fx(seen), fy = frame.fy(seen), fz = -frame.fz(seen);
    if (px === e[0] && py === e[1] && pz === e[2] && fx === e[3] && fy === e[4] && fz === e[5] && this.seen === seen) return;
    e[0] = px; e[1] = py; e[2] = pz; e[3] = fx; e[4] = fy; e[5] = fz;
    this.changed = true;
    aimCamera(this.camera, e, this.look);
  }

  // Takes a thing that moved or hid out of the merged set for good.
  unmerge(item) {
    if (item.merged !== true) return;
    this.restore(item);
    item.merged = false;
    item.loose = true;
    this.setDirty = true;
  }

  // Gives a merged thing its own parts back, to be merged again or drawn on its own.
  restore(item) {
    if (item.merged === true) {
      for (const p of item.parts) item.node.add(p);
      for (const f of item.faces) item.node.add(f);
    }
    item.merged = null;
    if (!item.inScene && !item.figure) {
      this.scene.add(item.node);
      item.inScene = true;
    }
  }

  dropSet() {
    for (const mesh of this.set) {
      this.scene.remove(mesh);
      mesh.geometry.dispose();
      if (mesh.userData.sheet) {
        mesh.material.map.dispose();
        mesh.material.dispose();
      }
    }
    this.set = [];
  }

  // One mesh of every still thing, in world space, with texture coordinates in metres
  // along the faces, each vertex's surface layer and the shade of the floor corner in the
  // vertex colours; one of their written faces; and one mesh of soft shade on the floor
  // round everything that stands on it.
  mergeSet() {
    this.setDirty = false;
    this.dropSet();
    const parts = [];
    const standing = [];
    const written = [];
    for (const item of this.items) {
      if (item.merged !== true) continue;
      for (const f of item.faces) {
        item.node.remove(f);
        written.push({ item, part: f });
      }
      for (const p of item.parts) {
        item.node.remove(p);
        parts.push({ item, part: p });
      }
      if (item.node.children.length === 0 && item.inScene) {
        this.scene.remove(item.node);
        item.inScene = false;
      }
      if (!item.floor && item.y < 0.3 && item.size[1] > 0.25) standing.push(item);
    }
    // Floors first, and of floors in layers (a room's over the ground) the top ones first,
    // so that the depth test spares shading what they hide.
    const floor = ({ part }) => part.userData.surface === 'floor';
    const top = ({ item, part }) => item.y + part.position.y + part.scale.y;
    parts.sort((a, b) => floor(b) - floor(a) || (floor(a) ? top(b) - top(a) : 0));
    if (parts.length) {
      const mesh = new Mesh(bakeSurfaces(parts), this.materials.merged());
      mesh.matrixAutoUpdate = false;
      this.scene.add(mesh);
      this.set.push(mesh);
    }
    if (written.length) {
      const mesh = bakeFaces(written);
      mesh.matrixAutoUpdate = false;
      mesh.userData.sheet = true;
      this.scene.add(mesh);
      this.set.push(mesh);
    }
    if (standing.length) {
      const shade = new Mesh(bakeShade(standing), this.shadeMaterial);
      shade.matrixAutoUpdate = false;
      shade.renderOrder = 1;
      this.scene.add(shade);
      this.set.push(shade);
    }
  }

  // The view's first programs are built while the page goes on: the menu answers at once
  // and its set appears a moment later, instead of the page standing still meanwhile.
  prepare() {
    this.compiling = true;
    const done = () => {
      this.compiling = false;
      this.changed = true;
    };
    Promise.all([
      this.renderer.compileAsync(this.scene, this.camera),
      this.renderer.compileAsync(this.copy.scene, this.copy.camera),
    ]).then(done, done);
  }

  // Whether it drew. While the programs compile the view stays clear, and is drawn once
  // they are made.
  render() {
    if (!this.changed) return false;
    if (!this.compiling) this.changed = false;
    if (this.seen >= 0 && !this.compiling) this.draw();
    else this.renderer.clear();
    this.labels.draw(this.seen >= 0 && !this.compiling);
    this.drawn++;
    return true;
  }

  draw() {
    const r = this.renderer;
    if (this.smooth) r.setRenderTarget(this.smoothTarget());
    r.render(this.scene, this.camera);
    this.calls = r.info.render.calls;
    if (!this.smooth) return;
    r.setRenderTarget(null);
    // The pass covers the whole screen: nothing to clear first.
    r.autoClear = false;
    r.render(this.copy.scene, this.copy.camera);
    r.autoClear = true;
  }

  // What the tests read of a person: the fade progress their pose was drawn at, and the
  // pose's joint angles as drawn.
  figureState(index) {
    const item = this.items.find((it) => it.index === index && it.figure);
    if (!item) return null;
    return { blend: item.blend ?? 1, ...item.figure.joints() };
  }

  // Of the scene, in the last frame drawn.
  drawCalls() {
    return this.calls;
  }

  framesDrawn() {
    return this.drawn;
  }
}

// Puts a camera at eye [x, y, z, fx, fy, fz] (the view's space), looking along f; straight
// down or up the top of the screen points ahead. sight.js works out the same for the page.
export function aimCamera(camera, eye, look = new Vector3()) {
  const [px, py, pz, fx, fy, fz] = eye;
  camera.position.set(px, py, pz);
  camera.up.set(0, 1, 0);
  if (fx === 0 && fz === 0) camera.up.set(0, 0, -Math.sign(fy) || -1);
  look.set(px + fx, py + fy, pz + fz);
  camera.lookAt(look);
  camera.updateMatrixWorld();
}

const world = new Matrix4();
const normals = new Matrix3();
const p = new Vector3();
const n = new Vector3();
const tint = new Color();

// How much light reaches a wall or a thing's side at height h above its foot.
function cornerLight(h) {
  const t = Math.min(1, Math.max(0, h / 0.5));
  return 0.6 + 0.4 * t * t * (3 - 2 * t);
}

function bakeSurfaces(list) {
  let count = 0;
  for (const { part } of list) count += part.geometry.index ? part.geometry.index.count : part.geometry.attributes.position.count;
  const position = new Float32Array(count * 3);
  const normal = new Float32Array(count * 3);
  const uv = new Float32Array(count * 3);
  const colour = new Float32Array(count * 3);
  let at = 0;
  for (const { item, part } of list) {
    const isFloor = part.userData.surface === 'floor';
    const layer = surfaceLayer(part.userData.surface);
    world.multiplyMatrices(item.node.matrix, part.matrix);
    normals.getNormalMatrix(world);
    tint.set(part.userData.colour);
    const g = part.geometry;
    const pos = g.attributes.position, nor = g.attributes.normal;
    const index = g.index;
    const n0 = index ? index.count : pos.count;
    for (let k = 0; k < n0; k++) {
      const v = index ? index.getX(k) : k;
      p.fromBufferAttribute(pos, v).applyMatrix4(world);
      n.fromBufferAttribute(nor, v).applyMatrix3(normals).normalize();
      position[at * 3] = p.x; position[at * 3 + 1] = p.y; position[at * 3 + 2] = p.z;
      normal[at * 3] = n.x; normal[at * 3 + 1] = n.y; normal[at * 3 + 2] = n.z;
      const ax = Math.abs(n.x), ay = Math.abs(n.y);
      if (ay >= 0.7) { uv[at * 3] = p.x; uv[at * 3 + 1] = p.z; }
      else if (ax >= 0.7) { uv[at * 3] = p.z; uv[at * 3 + 1] = p.y; }
      else { uv[at * 3] = p.x; uv[at * 3 + 1] = p.y; }
      uv[at * 3 + 2] = layer;
      const light = isFloor || ay >= 0.7 ? 1 : cornerLight(p.y - item.y);
      colour[at * 3] = tint.r * light; colour[at * 3 + 1] = tint.g * light; colour[at * 3 + 2] = tint.b * light;
      at++;
    }
  }
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(position, 3));
  g.setAttribute('normal', new BufferAttribute(normal, 3));
  g.setAttribute('surfaceUv', new BufferAttribute(uv, 3));
  g.setAttribute('color', new BufferAttribute(colour, 3));
  g.computeBoundingSphere();
  return g;
}

// Every written face of the still set (signs, boards) in one mesh, their letters copied
// side by side onto one sheet: one draw for all of them instead of one per face.
const SHEET_COLUMN = 2048;
const SHEET_GAP = 8;
function bakeFaces(list) {
  const canvases = [...new Set(list.map(({ part }) => part.material.map.image))];
  const width = Math.max(...canvases.map((c) => c.width));
  const columns = [];
  const spot = new Map();
  for (const c of [...canvases].sort((a, b) => b.height - a.height)) {
    let column = columns.find((top) => top.y + c.height <= SHEET_COLUMN);
    if (!column) columns.push((column = { x: columns.length * (width + SHEET_GAP), y: 0 }));
    spot.set(c, { x: column.x, y: column.y });
    column.y += c.height + SHEET_GAP;
  }
  const sheet = newCanvas(columns.length * (width + SHEET_GAP), Math.max(...columns.map((c) => c.y)));
  const g = sheet.getContext('2d');
  for (const [c, { x, y }] of spot) g.drawImage(c, x, y);
  const position = new Float32Array(list.length * 18);
  const uv = new Float32Array(list.length * 12);
  let at = 0;
  for (const { item, part } of list) {
    world.multiplyMatrices(item.node.matrix, part.matrix);
    const c = part.material.map.image;
    const { x, y } = spot.get(c);
    // The sheet is turned upside down when it goes to the card, as any canvas is.
    const u0 = x / sheet.width, u1 = (x + c.width) / sheet.width;
    const v0 = 1 - (y + c.height) / sheet.height, v1 = 1 - y / sheet.height;
    const pos = part.geometry.attributes.position, tex = part.geometry.attributes.uv;
    const index = part.geometry.index;
    for (let k = 0; k < index.count; k++) {
      const v = index.getX(k);
      p.fromBufferAttribute(pos, v).applyMatrix4(world);
      position[at * 3] = p.x; position[at * 3 + 1] = p.y; position[at * 3 + 2] = p.z;
      uv[at * 2] = u0 + tex.getX(v) * (u1 - u0);
      uv[at * 2 + 1] = v0 + tex.getY(v) * (v1 - v0);
      at++;
    }
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(position.subarray(0, at * 3), 3));
  geometry.setAttribute('uv', new BufferAttribute(uv.subarray(0, at * 2), 2));
  geometry.computeBoundingSphere();
  const texture = new CanvasTexture(sheet);
  texture.colorSpace = SRGBColorSpace;
  texture.anisotropy = 4;
  return new Mesh(geometry, new MeshBasicMaterial({ map: texture, toneMapped: false }));
}

// The smooth buffer copied onto the screen as it is, by one triangle over all of it.
function copyPass() {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array([-1, 3, 0, -1, -1, 0, 3, -1, 0]), 3));
  const material = new ShaderMaterial({
    uniforms: { picture: { value: null } },
    toneMapped: false,
    vertexShader: 'varying vec2 at;\nvoid main() { at = position.xy * 0.5 + 0.5; gl_Position = vec4(position.xy, 0.0, 1.0); }',
    fragmentShader: 'uniform sampler2D picture;\nvarying vec2 at;\nvoid main() { gl_FragColor = texture2D(picture, at); }',
    depthTest: false,
    depthWrite: false,
  });
  const mesh = new Mesh(geometry, material);
  mesh.frustumCulled = false;
  const scene = new Scene();
  scene.add(mesh);
  return { scene, picture: material.uniforms.picture, camera: new OrthographicCamera(-1, 1, 1, -1, 0, 1) };
}

// A shade's shape: positions, black with the darkness in the alpha of each vertex.
function shadeGeometry(position, colour, index) {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(position, 3));
  g.setAttribute('color', new BufferAttribute(colour, 4));
  g.setIndex(index);
  g.computeBoundingSphere();
  return g;
}

// A unit disc, dark in the middle and fading to nothing at its rim.
function blobGeometry() {
  const SIDES = 20;
  const position = new Float32Array((SIDES + 1) * 3);
  const colour = new Float32Array((SIDES + 1) * 4);
  colour[3] = 0.42;
  const index = [];
  for (let k = 0; k < SIDES; k++) {
    const a = (k / SIDES) * Math.PI * 2;
    position[(k + 1) * 3] = Math.cos(a) * 0.5;
    position[(k + 1) * 3 + 2] = Math.sin(a) * 0.5;
    index.push(0, k + 1, ((k + 1) % SIDES) + 1);
  }
  return shadeGeometry(position, colour, index);
}

// Under each standing thing, a dark patch its footprint's size fading out round it: the
// soft shade where walls and furniture meet the floor.
function bakeShade(items) {
  const RING = [0, 1, 2, 3];
  const position = new Float32Array(items.length * 8 * 3);
  const colour = new Float32Array(items.length * 8 * 4);
  const index = [];
  items.forEach((item, k) => {
    const [w, h, d] = item.size;
    const margin = item.wall ? 0.45 : Math.min(0.35, 0.15 + h * 0.15);
    const dark = item.wall ? 0.4 : 0.32;
    const cos = Math.cos(item.node.rotation.y), sin = Math.sin(item.node.rotation.y);
    const y = item.y + 0.012;
    for (const [ring, grow, alpha] of [[0, 0, dark], [1, margin, 0]]) {
      RING.forEach((c, q) => {
        const lx = (c === 0 || c === 3 ? -1 : 1) * (w / 2 + grow);
        const lz = (c < 2 ? -1 : 1) * (d / 2 + grow);
        const v = k * 8 + ring * 4 + q;
        position[v * 3] = item.node.position.x + lx * cos + lz * sin;
        position[v * 3 + 1] = y;
        position[v * 3 + 2] = item.node.position.z - lx * sin + lz * cos;
        colour[v * 4 + 3] = alpha;
      });
    }
    const b = k * 8;
    index.push(b, b + 2, b + 1, b, b + 3, b + 2);
    for (let q = 0; q < 4; q++) {
      const a = b + q, a2 = b + ((q + 1) % 4);
      index.push(a, a2, a2 + 4, a, a2 + 4, a + 4);
    }
  });
  return shadeGeometry(position, colour, index);
}
