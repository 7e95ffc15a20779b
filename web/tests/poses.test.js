// Every pose kind the build list gives its clips is one the page's figures draw, and every
// look a scene gives is one the page knows how to draw, and a room's name is written once.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { POSES } from '../src/figures.js';
import { topDir } from './harness.js';

const KNOWN_SHAPES = `floor wall room box desk table counter shelf cabinet door window chair bed bench sofa
  lectern seat bell lamp light plant sign board screen clock person marker bubble spot area waypoint panel
  label button overlay camera bin trolley title`.split(/\s+/);

function scenes() {
  const dir = resolve(topDir, 'scenes');
  const list = JSON.parse(readFileSync(resolve(dir, 'build.json'), 'utf8')).scenes;
  return list.map((f) => ({ file: f, scene: JSON.parse(readFileSync(resolve(dir, f), 'utf8')) }));
}

function* objects(list, path) {
  for (const [k, o] of (list ?? []).entries()) {
    yield { o, path: `${path}[${k}]` };
    yield* objects(o.children, `${path}[${k}].children`);
  }
}

test('every pose kind a clip takes is one the figures draw', () => {
  const { poses } = JSON.parse(readFileSync(resolve(topDir, 'scenes', 'build.json'), 'utf8'));
  for (const [clip, pose] of Object.entries(poses)) assert.ok(POSES.includes(pose), `build.json: poses.${clip}: ${pose} is not drawn`);
  for (const { file, scene } of scenes()) {
    for (const { o, path } of objects(scene.objects, 'objects')) {
      for (const [clip, pose] of Object.entries(o.look?.poses ?? {})) {
        assert.ok(POSES.includes(pose), `${file}: ${path}.look.poses.${clip}: ${pose} is not drawn`);
      }
    }
  }
});

test('every look in the scenes has a shape the page draws', () => {
  for (const { file, scene } of scenes()) {
    for (const { o, path } of objects(scene.objects, 'objects')) {
      if (o.look) assert.ok(KNOWN_SHAPES.includes(o.look.shape), `${file}: ${path}.look.shape: ${o.look.shape} is not drawn`);
    }
  }
});

test('a room\'s name is written once: no door is tagged with what a sign of its scene says', () => {
  for (const { file, scene } of scenes()) {
    const signs = new Set();
    const doors = [];
    for (const { o, path } of objects(scene.objects, 'objects')) {
      const label = o.look?.label;
      if (['sign', 'board', 'screen'].includes(o.look?.shape)) signs.add(o.text ?? label);
      if (o.look?.shape === 'door' && label) doors.push({ label, path });
    }
    for (const d of doors) assert.ok(!signs.has(d.label), `${file}: ${d.path}: the door's tag "${d.label}" repeats a sign`);
  }
});
