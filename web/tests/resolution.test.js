// The view draws with less care (edges not smoothed, then fewer pixels) only while frames
// come late for the graphics' sake, and with more again once they keep time, never back to
// a rung that was too much within a minute.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Resolution, fixedRung } from '../src/resolution.js';

// Plays frames of the given interval and page work (ms); returns the scales applied.
function play(resolution, frames, interval, work, clock) {
  for (let k = 0; k < frames; k++) {
    clock.now += interval;
    resolution.frame(interval, work, clock.now);
  }
}

// Plays windows of 60 frames, `late` of them 33 ms apart and the rest 16.7 ms.
function windows(resolution, count, late, clock) {
  for (let k = 0; k < count; k++) {
    play(resolution, late, 33.3, 4, clock);
    play(resolution, 60 - late, 16.7, 4, clock);
  }
}

const name = ({ smooth, scale }) => `${smooth ? 'smooth' : 'plain'} ${scale}`;

test('late frames with little page work step the view down; on-time frames step it back up, past a rung that failed only a minute later', () => {
  const applied = [];
  const r = new Resolution((rung) => applied.push(name(rung)));
  const clock = { now: 0 };
  windows(r, 3, 15, clock);
  assert.deepEqual(applied, [], 'a quarter of the frames late: nothing changes');
  windows(r, 1, 16, clock);
  assert.deepEqual(applied, ['plain 1'], 'more than a quarter late: first the edges go unsmoothed');
  windows(r, 2, 60, clock);
  assert.deepEqual(applied, ['plain 1', 'plain 0.8', 'plain 0.64']);
  windows(r, 2, 60, clock);
  assert.deepEqual(applied, ['plain 1', 'plain 0.8', 'plain 0.64', 'plain 0.5'], 'never below half');
  windows(r, 30, 3, clock);
  assert.deepEqual(applied.length, 4, 'half a minute on time: no step back to the rung that was too much');
  windows(r, 70, 3, clock);
  assert.deepEqual(applied.slice(4), ['plain 0.64', 'plain 0.8', 'plain 1', 'smooth 1'], 'a minute after it failed, up a rung each five seconds on time');
  windows(r, 5 * 4, 4, clock);
  assert.deepEqual(applied.length, 8, 'a few late frames in each window keep the view where it is');
});

test('frames the page itself makes late, gaps of a hidden tab and a fixed rung change nothing', () => {
  const cases = [
    ['the page busy', null, 33.3, 14, []],
    ['a hidden tab', null, 500, 2, []],
    ['?rung=0, frames late', 0, 33.3, 4, ['smooth 1']],
    ['?rung=2, frames on time', 2, 16.7, 4, ['plain 0.8']],
  ];
  for (const [label, fixed, interval, work, expected] of cases) {
    const applied = [];
    const r = new Resolution((rung) => applied.push(name(rung)), fixed);
    play(r, 600, interval, work, { now: 0 });
    assert.deepEqual(applied, expected, label);
  }
});

test('the address fixes a rung only by naming one of them', () => {
  const cases = [['', null, 0], ['?rung=0', 0, 0], ['?rung=4', 4, 0], ['?rung=5', null, 1], ['?rung=-1', null, 1],
    ['?rung=1.5', null, 1], ['?rung=abc', null, 1], ['?rung=', null, 1]];
  for (const [query, expected, warnings] of cases) {
    const told = [];
    assert.equal(fixedRung(new URLSearchParams(query), (w) => told.push(w)), expected, query);
    assert.equal(told.length, warnings, `${query}: ${told}`);
    if (warnings) assert.match(told[0], /names no rung \(0 to 4\)/);
  }
});
