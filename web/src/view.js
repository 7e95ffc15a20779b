// The 3D view: one node per object with a look, shown exactly while its object is active
// in the hierarchy, seen through the camera the runtime says is seen. The game is
// left-handed (x right, y up, z ahead); three.js is right-handed, so z is mirrored here
// and only here.
import {
  Color, DirectionalLight, HemisphereLight, PerspectiveCamera, Scene, Vector3, WebGLRenderer,
} from 'three';
import { Materials, buildLook } from './shapes.js';
import { poseFor } from './figures.js';

const FLOOR_STEP = 0.004;

export class View {
  constructor(canvas, gl, pixelRatioCap) {
    this.renderer = new WebGLRenderer({ canvas, context: gl, antialias: true, powerPreference: 'high-performance' });
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, pixelRatioCap));
    this.scene = new Scene();
    this.scene.background = new Color('#bcd6e6');
    this.scene.add(new HemisphereLight('#ffffff', '#8a8478', 2.2));
    const sun = new DirectionalLight('#ffffff', 1.6);
    sun.position.set(-6, 12, -4);
    this.scene.add(sun);
    this.camera = new PerspectiveCamera(55, 1, 0.1, 200);
    this.materials = new Materials();
    this.items = [];
    this.seen = -2;
    this.look = new Vector3();
    this.scratch = new Vector3();
  }

  resize(width, height) {
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / Math.max(1, height);
    this.camera.updateProjectionMatrix();
  }

  // Called when the set of objects changes; never per frame.
  build(objects) {
    for (const item of this.items) this.scene.remove(item.node);
    this.items = [];
    let floors = 0;
    for (const o of objects) {
      if (!o.look || o.camera) continue;
      const lift = o.look.shape === 'floor' || o.look.shape === 'room' ? FLOOR_STEP * floors++ : 0;
      const built = buildLook(o.look, this.materials, lift);
      if (!built) continue;
      built.node.visible = false;
      built.node.matrixAutoUpdate = false;
      this.scene.add(built.node);
      this.items.push({
        index: o.index, node: built.node, figure: built.figure, clips: o.clips ?? [], rest: o.look.pose ?? 'idle',
        shown: false, clip: -2, x: NaN, y: NaN, z: NaN, fx: NaN, fz: NaN,
      });
    }
    this.seen = -2;
  }

  // Moves, turns, shows and poses what changed since the last frame.
  update(frame, time) {
    for (const item of this.items) {
      const i = item.index;
      const shown = frame.active(i);
      if (shown !== item.shown) item.node.visible = item.shown = shown;
      if (!shown) continue;
      const x = frame.x(i), y = frame.y(i), z = frame.z(i), fx = frame.fx(i), fz = frame.fz(i);
      if (x !== item.x || y !== item.y || z !== item.z || fx !== item.fx || fz !== item.fz) {
        item.x = x; item.y = y; item.z = z; item.fx = fx; item.fz = fz;
        item.node.position.set(x, y, -z);
        if (fx !== 0 || fz !== 0) item.node.rotation.y = Math.atan2(fx, -fz);
        item.node.updateMatrix();
      }
      if (item.figure) {
        const clip = frame.clip(i);
        if (clip !== item.clip) {
          item.clip = clip;
          item.figure.setPose(clip >= 0 ? poseFor(item.clips[clip]) : item.rest);
        }
        item.figure.animate(time);
      }
    }
    const seen = frame.camera();
    if (seen >= 0) {
      this.camera.position.set(frame.x(seen), frame.y(seen), -frame.z(seen));
      const fx = frame.fx(seen), fy = frame.fy(seen), fz = -frame.fz(seen);
      this.camera.up.set(0, 1, 0);
      if (fx === 0 && fz === 0) this.camera.up.set(0, 0, -Math.sign(fy) || -1);
      this.look.set(this.camera.position.x + fx, this.camera.position.y + fy, this.camera.position.z + fz);
      this.camera.lookAt(this.look);
      this.camera.updateMatrixWorld();
    }
    this.seen = seen;
  }

  render() {
    if (this.seen >= 0) this.renderer.render(this.scene, this.camera);
    else this.renderer.clear();
  }

  // Screen position in CSS pixels of a game-space point, or false when behind the camera.
  project(x, y, z, width, height, out) {
    const v = this.scratch.set(x, y, -z).project(this.camera);
    if (v.z > 1 || v.z < -1) return false;
    out.x = (v.x + 1) * 0.5 * width;
    out.y = (1 - v.y) * 0.5 * height;
    return true;
  }
}
