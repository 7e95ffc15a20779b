// Keeps the frame rate on a phone whose graphics cannot fill every pixel in time: while
// drawn frames come late although the page's own work in them is short, the view draws
// fewer pixels, a step at a time, and more again once frames keep time for a while. A
// scale that was too much is not tried again until a minute has passed.

const WINDOW = 60; // drawn frames judged at once
const LATE_MS = 20; // a frame interval above this missed the screen's refresh
const BUSY_MS = 10; // the page's own work above this: the page, not the pixels, is slow
const STEP_DOWN = 0.8;
const STEP_UP = 1.15;
const LEAST = 0.5;
const CALM_WINDOWS = 5; // windows on time before a step up
const RETRY_MS = 60000;

export class Resolution {
  // apply(scale) sets the share of the screen's resolution drawn; fixed keeps it at 1.
  constructor(apply, fixed = false) {
    this.apply = apply;
    this.fixed = fixed;
    this.scale = 1;
    this.failed = Infinity; // the least scale found too much, and when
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
    if (now - this.failedAt > RETRY_MS) this.failed = Infinity;
    if (late > 0.5 && this.scale > LEAST) {
      this.failed = this.scale;
      this.failedAt = now;
      this.calm = 0;
      this.set(Math.max(LEAST, this.scale * STEP_DOWN));
    } else if (late < 0.05 && this.scale < 1 && ++this.calm >= CALM_WINDOWS) {
      this.calm = 0;
      const up = Math.min(1, this.scale * STEP_UP);
      if (up < this.failed) this.set(up);
    } else if (late >= 0.05) {
      this.calm = 0;
    }
  }

  set(scale) {
    this.scale = scale;
    this.apply(scale);
  }
}
