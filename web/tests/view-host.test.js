// The view's side of the page: a view that falls behind draws the newest frame instead of a
// queue of old ones, keeps every text sent meanwhile, and tells the page what it drew now
// and then, not once a frame. Through shared memory it draws only whole frames of the scene
// it has built.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ViewHost } from '../src/view-host.js';
import { SharedFrame } from '../src/shared-frame.js';

// A snapshot of no objects, as the runtime writes one (version 2, objects after the header).
function words(time, epoch = 0) {
  const words = new Int32Array(24);
  words[0] = 2; // version
  words[14] = 20; // where the objects start
  words[7] = epoch;
  new Float32Array(words.buffer)[3] = time;
  return words;
}
const block = (time) => words(time).buffer;
// The view's thread draws when the display is ready for a frame: here each test says when.
globalThis.requestAnimationFrame = () => 0;

// A host whose view only records what it was asked to draw.
function hostWithView() {
  const told = [];
  const host = new ViewHost((m) => told.push(m));
  const drawn = [];
  host.view = {
    items: [],
    drawn: 0,
    build() {},
    label() {},
    update: (frame, time) => drawn.push(time),
    prepare: () => drawn.push('prepare'),
    render() { this.drawn++; return true; },
    drawCalls: () => 8,
    framesDrawn() { return this.drawn; },
  };
  host.resolution = { frame() {} };
  return { host, drawn, told };
}

test('a frame that waited longer than frames usually do is not drawn, but its texts are kept', () => {
  const { host, drawn } = hostWithView();
  const now = () => performance.timeOrigin + performance.now();
  // The two threads' clocks may differ by a constant: here frames seem to take 500 ms.
  host.receive({ kind: 'frame', block: block(1), sent: now() - 500, texts: null, prepare: false });
  host.receive({ kind: 'frame', block: block(2), sent: now() - 510, texts: [[3, 7, '09:00']], prepare: false });
  host.receive({ kind: 'frame', block: block(3), sent: now() - 560, texts: [[3, 8, '09:15']], prepare: false });
  host.receive({ kind: 'frame', block: block(4), sent: now() - 560, texts: null, prepare: true });
  host.receive({ kind: 'frame', block: block(5), sent: now() - 501, texts: null, prepare: false });
  assert.deepEqual(drawn, [1, 2, 4, 'prepare', 5], 'the frame 60 ms late is left out; a first frame never is');
  assert.deepEqual([host.written.version(3), host.written.text(3)], [8, '09:15'], 'the text sent with the frame left out is kept');
});

test('the page hears what was drawn at most every tenth of a second, and once after the last frame', async () => {
  const { host, told } = hostWithView();
  const now = () => performance.timeOrigin + performance.now();
  for (let k = 0; k < 30; k++) host.receive({ kind: 'frame', block: block(k), sent: now(), texts: null, prepare: false });
  assert.deepEqual(told.map((m) => m.drawn), [1], 'thirty frames at once: told once');
  await new Promise((ok) => setTimeout(ok, 150));
  assert.deepEqual(told.map((m) => m.drawn), [1, 30], 'and once more, of all thirty, after they stopped');
  assert.deepEqual(told.at(-1), { kind: 'drawn', calls: 8, drawn: 30, things: 0 });
});

test('frames taken from shared memory: only new, whole ones, of the scene built', () => {
  const { host, drawn } = hostWithView();
  const runtime = new Int32Array(40); // the runtime's memory, the snapshot 8 words in
  const shared = new SharedFrame(32);
  host.receive({ kind: 'share', buffer: shared.buffer });
  host.receive({ kind: 'build', objects: [], stride: 1, epoch: 4, labels: [] });
  const write = (time, epoch) => {
    runtime.set(words(time, epoch), 8);
    shared.write(runtime, 8);
  };
  host.drawShared();
  write(1, 3);
  host.drawShared();
  assert.deepEqual(drawn, [], 'nothing written, then a frame of the scene before: nothing drawn');
  write(2, 4);
  host.drawShared();
  host.drawShared();
  assert.deepEqual(drawn, [2], 'the frame of the scene built, once');
  Atomics.add(shared.all, 0, 1); // the page midway through its next write
  write(3, 4);
  host.drawShared();
  assert.deepEqual(drawn, [2], 'a frame half written is not drawn');
  Atomics.add(shared.all, 0, 1);
  write(4, 4);
  host.drawShared();
  assert.deepEqual(drawn, [2, 4]);
  assert.deepEqual([shared.drawn, shared.calls], [2, 8], 'what was drawn is there for the page to read');
});

test("a clock's text that reaches the view after the frame that changed it is still drawn", () => {
  const { host } = hostWithView();
  const seen = [];
  host.receive({ kind: 'build', objects: [], stride: 1, epoch: 0, labels: [] });
  host.view.update = () => seen.push([host.written.version(3), host.written.text(3)]);
  host.receive({ kind: 'frame', block: block(1), sent: 0, texts: [[3, 1, '09:00']], prepare: true });
  const shared = new SharedFrame(32);
  host.receive({ kind: 'share', buffer: shared.buffer });
  shared.write(words(2), 0);
  host.drawShared();
  host.receive({ kind: 'texts', texts: [[3, 2, '09:01']] });
  shared.write(words(3), 0);
  host.drawShared();
  // The view redraws a face when the version it is given changes, and then with its text.
  assert.deepEqual(seen, [[1, '09:00'], [1, '09:00'], [2, '09:01']]);
});
