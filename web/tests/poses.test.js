// Every clip a scene holds poses its figure through poses.json, and every look a scene
// gives is one the page knows how to draw.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { test } from 'node:test';
import { topDir, webDir } from './harness.js';

const poses = JSON.parse(readFileSync(resolve(webDir, 'src/poses.json'), 'utf8'));
const KNOWN_POSES = ['idle', 'walk', 'sit', 'talk', 'sit_talk', 'write', 'lie', 'wave', 'check'];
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

test('every clip in the scenes maps to one of the poses', () => {
  for (const [clip, pose] of Object.entries(poses)) assert.ok(KNOWN_POSES.includes(pose), `poses.json: ${clip}: ${pose} is no pose`);
  for (const { file, scene } of scenes()) {
    for (const { o, path } of objects(scene.objects, 'objects')) {
      for (const clip of o.clips ?? []) assert.ok(clip in poses, `${file}: ${path}: clip ${clip} has no pose in poses.json`);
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
