// Small geometries made in code for the view: a box with rounded edges and corners.
import { BoxGeometry, Vector3 } from 'three';

// A w x h x d box whose edges are rounded by radius r (each vertex pushed out from the
// inner box by r along the way it points, which is also its normal).
export function roundedBox(w, h, d, r, segments = 3) {
  const g = new BoxGeometry(w, h, d, segments, segments, segments);
  const p = g.attributes.position;
  const n = g.attributes.normal;
  const inner = new Vector3(w / 2 - r, h / 2 - r, d / 2 - r);
  const v = new Vector3();
  const c = new Vector3();
  for (let k = 0; k < p.count; k++) {
    v.fromBufferAttribute(p, k);
    c.set(Math.max(-inner.x, Math.min(inner.x, v.x)), Math.max(-inner.y, Math.min(inner.y, v.y)), Math.max(-inner.z, Math.min(inner.z, v.z)));
    v.sub(c).normalize();
    n.setXYZ(k, v.x, v.y, v.z);
    v.multiplyScalar(r).add(c);
    p.setXYZ(k, v.x, v.y, v.z);
  }
  return g;
}
