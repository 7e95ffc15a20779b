// What the seen camera sees, worked out on the page's own thread: the words and bubbles
// the page writes over the view stand where their objects are drawn, while the view itself
// may draw on a thread of its own. The same camera as the view's (view.js): the same field
// of view and depth range, in the game's left-handed space with z mirrored.

export const FIELD = 55; // degrees the view sees from top to bottom when it is wider than tall
export const NEAR = 0.1;
export const FAR = 200;

// A phone held upright sees as far to the sides as a square view would, up to 90° tall,
// so that the people a camera frames are not cut off at its sides.
export function fieldOfView(aspect) {
  if (aspect >= 1) return FIELD;
  return Math.min(90, 2 * Math.atan(Math.tan((FIELD * Math.PI) / 360) / aspect) * (180 / Math.PI));
}

export class Sight {
  constructor() {
    // The camera's place and its right, up and back directions, in the view's space.
    this.eye = new Float64Array(3);
    this.axes = new Float64Array(9);
    this.focal = 1; // 1 / tan(half the field of view)
    this.aspect = 1;
    this.aimed = false;
  }

  resize(width, height) {
    this.aspect = width / Math.max(1, height);
    this.focal = 1 / Math.tan((fieldOfView(this.aspect) * Math.PI) / 360);
  }

  // Follows the camera the frame says is seen; looks at nothing while none is.
  aim(frame) {
    const seen = frame.camera();
    this.aimed = seen >= 0;
    if (!this.aimed) return;
    const e = this.eye;
    e[0] = frame.x(seen); e[1] = frame.y(seen); e[2] = -frame.z(seen);
    const fx = frame.fx(seen), fy = frame.fy(seen), fz = -frame.fz(seen);
    // Straight down or up, the top of the screen points ahead (as in the view).
    const ux = 0, uy = fx === 0 && fz === 0 ? 0 : 1, uz = fx === 0 && fz === 0 ? -Math.sign(fy) || -1 : 0;
    let bx = -fx, by = -fy, bz = -fz;
    let len = Math.hypot(bx, by, bz);
    if (len === 0) { bz = 1; len = 1; }
    bx /= len; by /= len; bz /= len;
    let rx = uy * bz - uz * by, ry = uz * bx - ux * bz, rz = ux * by - uy * bx;
    len = Math.hypot(rx, ry, rz);
    if (len === 0) {
      // Looking along the up direction: nudged, as the view's camera is.
      if (Math.abs(uz) === 1) bx += 0.0001; else bz += 0.0001;
      len = Math.hypot(bx, by, bz);
      bx /= len; by /= len; bz /= len;
      rx = uy * bz - uz * by; ry = uz * bx - ux * bz; rz = ux * by - uy * bx;
      len = Math.hypot(rx, ry, rz);
    }
    rx /= len; ry /= len; rz /= len;
    const a = this.axes;
    a[0] = rx; a[1] = ry; a[2] = rz;
    a[3] = by * rz - bz * ry; a[4] = bz * rx - bx * rz; a[5] = bx * ry - by * rx;
    a[6] = bx; a[7] = by; a[8] = bz;
  }

  // Screen position in CSS pixels of a game-space point, or false when it is behind the
  // camera or beyond what the view draws.
  project(x, y, z, width, height, out) {
    if (!this.aimed) return false;
    const e = this.eye, a = this.axes;
    const dx = x - e[0], dy = y - e[1], dz = -z - e[2];
    const vx = dx * a[0] + dy * a[1] + dz * a[2];
    const vy = dx * a[3] + dy * a[4] + dz * a[5];
    const vz = dx * a[6] + dy * a[7] + dz * a[8];
    const w = -vz;
    const depth = ((-(FAR + NEAR) / (FAR - NEAR)) * vz - (2 * FAR * NEAR) / (FAR - NEAR)) / w;
    if (!(depth <= 1 && depth >= -1)) return false;
    out.x = ((this.focal / this.aspect) * (vx / w) + 1) * 0.5 * width;
    out.y = (1 - this.focal * (vy / w)) * 0.5 * height;
    return true;
  }
}
