// The view draws fewer pixels only while frames come late for the graphics' sake, and more
// again once they keep time, never back to a scale that was too much within a minute.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Resolution } from '../src/resolution.js';

// Plays frames of the given interval and page work (ms); returns the scales applied.
function play(resolution, frames, interval, work, clock) {
  for (let k = 0; k < frames; k++) {
    clock.now += interval;
    resolution.frame(interval, work, clock.now);
  }
}

test('late frames with little page work step the view down; on-time frames step it back up, past a scale that failed only a minute later', () => {
  const applied = [];
  const r = new Resolution((s) => applied.push(Number(s.toFixed(3))));
  const clock = { now: 0 };
  play(r, 60, 33.3, 4, clock);
  assert.deepEqual(applied, [0.8], 'one window of late frames: one step down');
  play(r, 120, 33.3, 4, clock);
  assert.deepEqual(applied, [0.8, 0.64, 0.512]);
  play(r, 60, 33.3, 4, clock);
  assert.deepEqual(applied, [0.8, 0.64, 0.512, 0.5], 'never below half');
  play(r, 60 * 30, 16.7, 4, clock);
  assert.deepEqual(applied, [0.8, 0.64, 0.512, 0.5], 'half a minute on time: no step past the scale that was too much');
  play(r, 60 * 70, 16.7, 4, clock);
  assert.deepEqual(applied.slice(4), [0.575, 0.661, 0.76, 0.875, 1], 'a minute after it failed, up a step each five seconds on time');
});

test('frames the page itself makes late, gaps of a hidden tab and a fixed scale change nothing', () => {
  const cases = [
    ['the page busy', false, 33.3, 14],
    ['a hidden tab', false, 500, 2],
    ['?scale=1', true, 33.3, 4],
  ];
  for (const [name, fixed, interval, work] of cases) {
    const applied = [];
    const r = new Resolution((s) => applied.push(s), fixed);
    play(r, 600, interval, work, { now: 0 });
    assert.deepEqual(applied, [], name);
  }
});
