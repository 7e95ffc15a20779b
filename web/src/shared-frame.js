// A block of memory the page and the view's thread both see, where the browser allows it
// (a page served cross-origin isolated): the page writes each frame's snapshot into it,
// and the view copies out the latest one when it draws, at its own pace. No message goes
// per frame either way, and the view always draws the newest frame, never a queue.
//
// Words: [0] a count the page raises before and after each write (odd while it writes),
// [1..3] what the view last drew (frames, draw calls, things), then the frame itself.
const SEQUENCE = 0;
const DRAWN = 1;
const CALLS = 2;
const THINGS = 3;
const HEAD = 4;

export const canShare = () => typeof SharedArrayBuffer !== 'undefined' && globalThis.crossOriginIsolated === true;

export class SharedFrame {
  // A block for frames of up to `words` words (or the block the other thread made).
  constructor(wordsOrBuffer) {
    const buffer = typeof wordsOrBuffer === 'number'
      ? new SharedArrayBuffer((HEAD + wordsOrBuffer) * 4)
      : wordsOrBuffer;
    this.buffer = buffer;
    this.all = new Int32Array(buffer);
    this.capacity = this.all.length - HEAD;
    this.body = new Int32Array(buffer, HEAD * 4);
    // The view's own copy of the latest frame, read as the page reads the runtime's memory.
    this.copy = null;
    this.seen = 0;
    // The page's view of its source: remade only when the runtime's memory moves.
    this.source = null;
    this.sourceOf = [null, -1];
  }

  // The page: writes the frame starting at `base` of the runtime's memory (as much as the
  // block holds, which is at least the frame).
  write(i32, base) {
    if (this.sourceOf[0] !== i32 || this.sourceOf[1] !== base) {
      this.sourceOf[0] = i32;
      this.sourceOf[1] = base;
      this.source = i32.subarray(base, Math.min(i32.length, base + this.capacity));
    }
    const all = this.all;
    Atomics.add(all, SEQUENCE, 1);
    this.body.set(this.source);
    Atomics.add(all, SEQUENCE, 1);
  }

  // The view: copies out a frame newer than the last one it took, whole (not one the page
  // is midway through writing); false when there is none.
  take() {
    const all = this.all;
    const sequence = Atomics.load(all, SEQUENCE);
    if (sequence === this.seen || (sequence & 1) !== 0) return false;
    this.copy ??= new Int32Array(this.capacity);
    this.copy.set(this.body);
    if (Atomics.load(all, SEQUENCE) !== sequence) return false;
    this.seen = sequence;
    return true;
  }

  // The view: what it drew, for the page to read when asked.
  drew(frames, calls, things) {
    this.all[DRAWN] = frames;
    this.all[CALLS] = calls;
    this.all[THINGS] = things;
  }

  get drawn() { return this.all[DRAWN]; }
  get calls() { return this.all[CALLS]; }
  get things() { return this.all[THINGS]; }
}
