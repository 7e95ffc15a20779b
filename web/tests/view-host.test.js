// The view's side of the page: a view that falls behind draws the newest frame instead of a
// queue of old ones, keeps every text sent meanwhile, and tells the page what it drew now
// and then, not once a frame.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ViewHost } from '../src/view-host.js';

// A snapshot of no objects, as the runtime writes one (version 2, objects after the header).
function block(time) {
  const words = new Int32Array(24);
  words[0] = 2; // version
  words[14] = 20; // where the objects start
  new Float32Array(words.buffer)[3] = time;
  return words.buffer;
}

// A host whose view only records what it was asked to draw.
function hostWithView() {
  const told = [];
  const host = new ViewHost((m) => told.push(m));
  const drawn = [];
  host.view = {
    items: [],
    drawn: 0,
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
  host.receive({ kind: 'frame', block: block(2), sent: now() - 510, texts: [[3, '09:00']], prepare: false });
  host.receive({ kind: 'frame', block: block(3), sent: now() - 560, texts: [[3, '09:15']], prepare: false });
  host.receive({ kind: 'frame', block: block(4), sent: now() - 560, texts: null, prepare: true });
  host.receive({ kind: 'frame', block: block(5), sent: now() - 501, texts: null, prepare: false });
  assert.deepEqual(drawn, [1, 2, 4, 'prepare', 5], 'the frame 60 ms late is left out; a first frame never is');
  assert.equal(host.texts.get(3), '09:15', 'the text sent with the frame left out is kept');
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
