// Keeps the frame rate on a phone whose graphics cannot fill every pixel in time: while
// drawn frames come late although the page's own work in them is short, the view draws
// with less care, a rung at a time: first its edges are no longer smoothed, then it draws
// fewer pixels. Once frames keep time for a while it climbs back a rung. A rung that was
// too much is not tried again until a minute has passed.

const WINDOW = 60; // drawn frames judged at once
const LATE_MS = 20; // a frame interval above this missed the screen's refresh
const BUSY_MS = 10; // the page's own work above this: the page, not the pixels, is slow
const TOO_LATE = 0.25; // the share of late frames in a window that steps down
const ON_TIME = 0.05; // at most this share late: a window on time
const CALM_WINDOWS = 5; // windows on time before a step up
const RETRY_MS = 60000;
// From the most care down: smooth says whether edges are smoothed, scale the share of the
// screen's resolution drawn.
export const RUNGS = [
  { smooth: true, scale: 1 }, { smooth: false, scale: 1 }, { smooth: false, scale: 0.8 },
  { smooth: false, scale: 0.64 }, { smooth: false, scale: 0.5 },
];

// The rung the page's address fixes (?rung=N), or null when the frame rate chooses; a
// value that names no rung is told in the console and left out.
export function fixedRung(params, warn = console.warn) {
  if (!params.has('rung')) return null;
  const rung = Number(params.get('rung'));
  if (params.get('rung') !== '' && Number.isInteger(rung) && rung >= 0 && rung < RUNGS.length) return rung;
  warn(`?rung=${params.get('rung')} names no rung (0 to ${RUNGS.length - 1}): the view follows the frame rate`);
  return null;
}

export class Resolution {
  // apply(rung) sets how the view draws; it starts on the top rung, or on the rung `fixed`
  // names (an index into RUNGS), and then stays there.
  constructor(apply, fixed = null) {
    this.apply = apply;
    this.fixed = fixed !== null;
    this.rung = 0;
    if (fixed !== null) this.set(fixed);
    this.failed = -1; // the rung last found too much, and when
    this.failedAt = 0;
    this.frames = 0;
    this.late = 0;
    this.calm = 0;
  }

  // A drawn frame: its interval from the one before (ms), the page's work in it (ms), now.
  frame(interval, work, now) {
    if (this.fixed || interval <= 0 || interval > 100) return;
    if (interval > LATE_MS && work < BUSY_MS) this.late++;
    if (++this.frames < WINDOW) return;
    const late = this.late / this.frames;
    this.frames = this.late = 0;
    if (now - this.failedAt > RETRY_MS) this.failed = -1;
    if (late > TOO_LATE && this.rung < RUNGS.length - 1) {
      this.failed = this.rung;
      this.failedAt = now;
      this.calm = 0;
      this.set(this.rung + 1);
    } else if (late <= ON_TIME && this.rung > 0 && ++this.calm >= CALM_WINDOWS) {
      this.calm = 0;
      if (this.rung - 1 > this.failed) this.set(this.rung - 1);
    } else if (late > ON_TIME) {
      this.calm = 0;
    }
  }

  set(rung) {
    this.rung = rung;
    this.apply(RUNGS[rung]);
  }
}
