// The page puts bubbles and signs where the view draws their objects: its sight of the
// seen camera must agree with the view's camera, wherever the camera stands and however
// the screen is held.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PerspectiveCamera, Vector3 } from 'three';
import { FAR, NEAR, Sight, fieldOfView } from '../src/sight.js';
import { aimCamera } from '../src/view.js';

// A frame holding one camera, at object index 0.
const frameOf = ([x, y, z, fx, fy, fz]) => ({
  camera: () => 0, x: () => x, y: () => y, z: () => z, fx: () => fx, fy: () => fy, fz: () => fz,
});

const CAMERAS = [
  ['over the doctor, looking down ahead', [0, 7.5, -6, 0, -0.6, 0.8]],
  ['at eye height, turned', [2, 1.6, 3, -0.7, 0, -0.7]],
  ['straight down', [1, 12, 1, 0, -1, 0]],
  ['straight up', [0, 0.5, 0, 0, 1, 0]],
  ['unnormalised forward', [-3, 4, 9, 2, -1, -3]],
];
const SCREENS = [[844, 390], [390, 844], [640, 640]];

test("the page's sight projects every point as the view's camera does, and drops the same ones", () => {
  let seen = 0;
  let dropped = 0;
  for (const [name, eye] of CAMERAS) {
    for (const [width, height] of SCREENS) {
      const sight = new Sight();
      sight.resize(width, height);
      sight.aim(frameOf(eye));
      const camera = new PerspectiveCamera(fieldOfView(width / height), width / height, NEAR, FAR);
      camera.updateProjectionMatrix();
      const [x, y, z, fx, fy, fz] = eye;
      aimCamera(camera, [x, y, -z, fx, fy, -fz]);
      for (let k = 0; k < 200; k++) {
        const p = [x + Math.sin(k * 1.7) * 15, y + Math.cos(k * 0.9) * 8, z + Math.sin(k * 2.3 + 1) * 15];
        const v = new Vector3(p[0], p[1], -p[2]).project(camera);
        const expected = !(v.z > 1 || v.z < -1);
        const out = {};
        const got = sight.project(p[0], p[1], p[2], width, height, out);
        assert.equal(got, expected, `${name} on ${width}x${height}: point ${p} seen`);
        if (!got) {
          dropped++;
          continue;
        }
        seen++;
        assert.ok(Math.abs(out.x - (v.x + 1) * 0.5 * width) < 1e-6, `${name} on ${width}x${height}: x of ${p}`);
        assert.ok(Math.abs(out.y - (1 - v.y) * 0.5 * height) < 1e-6, `${name} on ${width}x${height}: y of ${p}`);
      }
    }
  }
  assert.ok(seen > 500 && dropped > 500, `points both in front of and behind the cameras (${seen} seen, ${dropped} dropped)`);
});

test('no camera seen: nothing is placed', () => {
  const sight = new Sight();
  sight.resize(844, 390);
  sight.aim({ camera: () => -1 });
  assert.equal(sight.project(0, 0, 0, 844, 390, {}), false);
});
