// The doctor's movement input: WASD or the arrow keys, or the touch joystick, turned into
// a direction on the floor relative to the camera seen. The page sends only this
// direction; where the doctor goes is the runtime's business.
import nipplejs from 'nipplejs';

const KEYS = {
  KeyW: [0, 1], ArrowUp: [0, 1], KeyS: [0, -1], ArrowDown: [0, -1],
  KeyA: [-1, 0], ArrowLeft: [-1, 0], KeyD: [1, 0], ArrowRight: [1, 0],
};

export class MovementInput {
  constructor(zone, onFirstInput) {
    this.held = new Set();
    this.stickX = 0;
    this.stickY = 0;
    this.stick = false;
    this.onFirstInput = onFirstInput;
    const typing = (e) => e.target instanceof HTMLElement && e.target.closest('input, textarea');
    this.keyX = 0;
    this.keyY = 0;
    window.addEventListener('keydown', (e) => {
      this.onFirstInput();
      if (!(e.code in KEYS) || typing(e)) return;
      this.held.add(e.code);
      this.sumKeys();
      e.preventDefault();
    });
    window.addEventListener('keyup', (e) => {
      this.held.delete(e.code);
      this.sumKeys();
    });
    window.addEventListener('blur', () => {
      this.held.clear();
      this.sumKeys();
    });
    window.addEventListener('pointerdown', () => this.onFirstInput(), { capture: true });
    this.zone = zone;
    this.joystick = null;
  }

  // The touch joystick, made once the menu answers: only the levels need it.
  attachStick() {
    if (this.joystick) return;
    this.joystick = nipplejs.create({
      zone: this.zone, mode: 'dynamic', color: 'rgba(255,255,255,0.85)', size: 120, restOpacity: 0.4,
      fadeTime: window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ? 0 : 120,
    });
    this.joystick.on('move', (e) => {
      this.stick = true;
      this.stickX = e.data.vector.x;
      this.stickY = e.data.vector.y;
    });
    this.joystick.on('end', () => {
      this.stick = false;
      this.stickX = this.stickY = 0;
    });
  }

  // Keys held add up to one of eight directions, at full deflection.
  sumKeys() {
    let x = 0;
    let y = 0;
    for (const code of this.held) {
      x += KEYS[code][0];
      y += KEYS[code][1];
    }
    const n = Math.hypot(x, y);
    this.keyX = n > 0 ? x / n : 0;
    this.keyY = n > 0 ? y / n : 0;
  }

  // The deflection in camera terms: x to the right of the view, y ahead of it.
  deflection(out) {
    out.x = this.stick ? this.stickX : this.keyX;
    out.y = this.stick ? this.stickY : this.keyY;
    return out;
  }
}

// World direction on the floor for a deflection seen through a camera facing (fx, fz):
// ahead is the camera's forward laid flat, right is ahead turned a quarter clockwise.
export function toWorld(dx, dy, fx, fz, out) {
  let n = Math.hypot(fx, fz);
  if (n < 1e-6) {
    fx = 0;
    fz = 1;
    n = 1;
  }
  const ax = fx / n;
  const az = fz / n;
  out.x = dx * az + dy * ax;
  out.z = -dx * ax + dy * az;
  return out;
}
