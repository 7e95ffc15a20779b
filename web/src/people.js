// Every person in the view drawn at once: one skinned mesh of all their bodies and one of
// the soft shades under their feet, both bound to one table of joints. Each frame the page
// writes the joints of the persons who moved or changed pose, and the table goes to the
// graphics card once, however many persons there are.
import { BufferAttribute, BufferGeometry, Bone, DetachedBindMode, Matrix4, SkinnedMesh, Skeleton } from 'three';
import { JOINTS, bodyMaterial } from './figures.js';

// Each person's joints, then one that carries their shade on the floor.
const STRIDE = JOINTS + 1;
const SHADE = JOINTS;
const SHADE_LIFT = 0.012;
const identity = new Matrix4();
const joint = new Matrix4();
const place = new Matrix4();

export class People {
  // shade: the geometry of one shade (a unit disc) and its material, which is copied: a
  // material drawn both bound to joints and not would have its program rebuilt each frame.
  constructor(scene, shade, shadeMaterial) {
    this.scene = scene;
    this.shade = shade;
    this.shadeMaterial = shadeMaterial.clone();
    this.bodies = null;
    this.shades = null;
    this.skeleton = null;
    this.key = '';
    this.changed = false;
  }

  // figures: [{ figure, shade: [sx, sz] }], one per person of the view; their slots in this
  // order. Called when the set of objects changes, never per frame.
  build(list) {
    const key = list.map(({ figure, shade }) => `${figure.geometry.id}/${shade}`).join('|');
    if (key === this.key && this.skeleton) {
      this.hideAll();
      return;
    }
    this.dispose();
    this.key = key;
    if (!list.length) return;
    const bones = Array.from({ length: list.length * STRIDE }, () => new Bone());
    this.skeleton = new Skeleton(bones, bones.map(() => identity));
    this.skeleton.computeBoneTexture();
    // The table is written here, not from bones in the scene's tree: three's own update
    // would compute it again from them every frame.
    this.skeleton.update = () => {
      if (!this.changed) return;
      this.changed = false;
      this.skeleton.boneTexture.needsUpdate = true;
    };
    this.shadeSize = list.map(({ shade }) => shade);
    this.bodies = this.mesh(mergeBodies(list.map(({ figure }) => figure.geometry)), bodyMaterial, 0);
    this.shades = this.mesh(mergeShades(this.shade, list.length), this.shadeMaterial, 1);
    this.hideAll();
  }

  mesh(geometry, material, order) {
    const mesh = new SkinnedMesh(geometry, material);
    mesh.bindMode = DetachedBindMode;
    mesh.bind(this.skeleton, identity);
    mesh.matrixAutoUpdate = false;
    mesh.frustumCulled = false;
    mesh.renderOrder = order;
    this.scene.add(mesh);
    return mesh;
  }

  // Puts the person of a slot where `root` says (their feet, turned and placed), in the
  // pose their figure last took.
  place(slot, root, figure) {
    const table = this.skeleton.boneMatrices;
    const at = slot * STRIDE;
    for (let k = 0; k < JOINTS; k++) {
      joint.fromArray(figure.skin, k * 16).premultiply(root).toArray(table, (at + k) * 16);
    }
    const size = this.shadeSize[slot];
    place.makeScale(size[0], 1, size[1]).setPosition(0, SHADE_LIFT, 0).premultiply(root).toArray(table, (at + SHADE) * 16);
    this.changed = true;
  }

  // A hidden person's joints all shrink to a point: nothing of them is drawn.
  hide(slot) {
    this.skeleton.boneMatrices.fill(0, slot * STRIDE * 16, (slot + 1) * STRIDE * 16);
    this.changed = true;
  }

  hideAll() {
    this.skeleton?.boneMatrices.fill(0);
    this.changed = true;
  }

  dispose() {
    for (const mesh of [this.bodies, this.shades]) {
      if (!mesh) continue;
      this.scene.remove(mesh);
      mesh.geometry.dispose();
    }
    this.skeleton?.dispose();
    this.bodies = this.shades = this.skeleton = null;
    this.key = '';
  }
}

// The bodies one after the other, each vertex bound to its person's joint.
function mergeBodies(geometries) {
  let count = 0;
  for (const g of geometries) count += g.attributes.position.count;
  const merged = new BufferGeometry();
  for (const [name, size] of [['position', 3], ['normal', 3], ['color', 3], ['skinWeight', 4]]) {
    const data = new Float32Array(count * size);
    let at = 0;
    for (const g of geometries) {
      data.set(g.attributes[name].array, at);
      at += g.attributes[name].array.length;
    }
    merged.setAttribute(name, new BufferAttribute(data, size));
  }
  const index = new Uint16Array(count * 4);
  let at = 0;
  geometries.forEach((g, slot) => {
    const own = g.attributes.skinIndex.array;
    for (let k = 0; k < own.length; k++) index[at + k] = own[k] + slot * STRIDE;
    at += own.length;
  });
  merged.setAttribute('skinIndex', new BufferAttribute(index, 4));
  let corners = 0;
  for (const g of geometries) corners += g.index.count;
  const order = new Uint32Array(corners);
  let first = 0;
  let vertex = 0;
  for (const g of geometries) {
    const own = g.index.array;
    for (let k = 0; k < own.length; k++) order[first + k] = own[k] + vertex;
    first += own.length;
    vertex += g.attributes.position.count;
  }
  merged.setIndex(new BufferAttribute(order, 1));
  return merged;
}

// One shade per person, each bound to that person's shade joint.
function mergeShades(shade, persons) {
  const position = shade.attributes.position.array;
  const colour = shade.attributes.color.array;
  const own = shade.index.array;
  const vertices = position.length / 3;
  const g = new BufferGeometry();
  const p = new Float32Array(position.length * persons);
  const c = new Float32Array(colour.length * persons);
  const skinIndex = new Uint16Array(vertices * 4 * persons);
  const skinWeight = new Float32Array(vertices * 4 * persons);
  const index = [];
  for (let slot = 0; slot < persons; slot++) {
    p.set(position, slot * position.length);
    c.set(colour, slot * colour.length);
    for (let v = 0; v < vertices; v++) {
      skinIndex[(slot * vertices + v) * 4] = slot * STRIDE + SHADE;
      skinWeight[(slot * vertices + v) * 4] = 1;
    }
    for (const i of own) index.push(i + slot * vertices);
  }
  g.setAttribute('position', new BufferAttribute(p, 3));
  g.setAttribute('color', new BufferAttribute(c, 4));
  g.setAttribute('skinIndex', new BufferAttribute(skinIndex, 4));
  g.setAttribute('skinWeight', new BufferAttribute(skinWeight, 4));
  g.setIndex(index);
  return g;
}
