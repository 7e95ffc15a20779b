// Persons are simple figures: legs in two parts, a body, arms and a head, posed by joint
// angles. The pose follows the clip the runtime says plays, through poses.json.
import { BoxGeometry, Group, Mesh, SphereGeometry } from 'three';
import poseOfClip from './poses.json' with { type: 'json' };

export const POSES = ['idle', 'walk', 'sit', 'talk', 'sit_talk', 'write', 'lie', 'wave', 'check'];

export function poseFor(clipName) {
  return poseOfClip[clipName] ?? 'idle';
}

const THIGH = 0.42;
const SHIN = 0.42;
const HIP = THIGH + SHIN;
const TORSO = 0.6;
const ARM = 0.58;

const shared = {
  leg: new BoxGeometry(0.15, THIGH, 0.16).translate(0, -THIGH / 2, 0),
  shin: new BoxGeometry(0.14, SHIN, 0.15).translate(0, -SHIN / 2, 0),
  torso: new BoxGeometry(0.44, TORSO, 0.26).translate(0, TORSO / 2, 0),
  arm: new BoxGeometry(0.11, ARM, 0.12).translate(0, -ARM / 2, 0),
  head: new SphereGeometry(0.13, 12, 8),
};

function joint(parent, geometry, material, x, y, z) {
  const pivot = new Group();
  pivot.position.set(x, y, z);
  pivot.add(new Mesh(geometry, material));
  parent.add(pivot);
  return pivot;
}

// Joint angles in radians (x: forward swing is negative), and how the body sits.
// `swing` animates legs and arms (walking), `gesture` the right forearm (talking).
const POSE = {
  idle: { hip: 0, knee: 0, shoulder: 0, lift: 0, back: 0, swing: 0, gesture: 0, lean: 0 },
  walk: { hip: 0, knee: 0, shoulder: 0, lift: 0, back: 0, swing: 1, gesture: 0, lean: 0.05 },
  sit: { hip: -1.57, knee: 1.57, shoulder: -0.3, lift: -0.39, back: -0.22, swing: 0, gesture: 0, lean: 0 },
  talk: { hip: 0, knee: 0, shoulder: -0.35, lift: 0, back: 0, swing: 0, gesture: 1, lean: 0 },
  sit_talk: { hip: -1.57, knee: 1.57, shoulder: -0.6, lift: -0.39, back: -0.22, swing: 0, gesture: 1, lean: 0 },
  write: { hip: -1.57, knee: 1.57, shoulder: -1.1, lift: -0.39, back: -0.22, swing: 0, gesture: 0.3, lean: 0.25 },
  lie: { hip: 0, knee: 0, shoulder: 0, lift: 0.15, back: 0, swing: 0, gesture: 0, lean: -1.57 },
  wave: { hip: 0, knee: 0, shoulder: 0, lift: 0, back: 0, swing: 0, gesture: 0, lean: 0, wave: 1 },
  check: { hip: 0, knee: 0, shoulder: -1.0, lift: 0, back: 0, swing: 0, gesture: 0.2, lean: 0.15 },
};

export class Figure {
  constructor(bodyMaterial, skinMaterial, legMaterial) {
    this.root = new Group();
    this.body = new Group();
    this.root.add(this.body);
    this.leftHip = joint(this.body, shared.leg, legMaterial, -0.11, HIP, 0);
    this.rightHip = joint(this.body, shared.leg, legMaterial, 0.11, HIP, 0);
    this.leftKnee = joint(this.leftHip, shared.shin, legMaterial, 0, -THIGH, 0);
    this.rightKnee = joint(this.rightHip, shared.shin, legMaterial, 0, -THIGH, 0);
    this.torso = joint(this.body, shared.torso, bodyMaterial, 0, HIP, 0);
    this.leftShoulder = joint(this.torso, shared.arm, bodyMaterial, -0.28, TORSO - 0.04, 0);
    this.rightShoulder = joint(this.torso, shared.arm, bodyMaterial, 0.28, TORSO - 0.04, 0);
    const head = new Mesh(shared.head, skinMaterial);
    head.position.set(0, TORSO + 0.17, 0);
    this.torso.add(head);
    this.pose = POSE.idle;
    this.phase = 0;
  }

  setPose(name) {
    this.pose = POSE[name] ?? POSE.idle;
  }

  // Only the moving parts change from frame to frame; still poses are set the same way.
  animate(time) {
    const p = this.pose;
    const s = p.swing * Math.sin(time * 8) * 0.6;
    const g = p.gesture * Math.sin(time * 5) * 0.35;
    this.body.position.set(0, p.lift + (p.swing ? Math.abs(Math.sin(time * 8)) * 0.03 : 0), p.back);
    this.body.rotation.x = p.lean === -1.57 ? -1.57 : 0;
    this.torso.rotation.x = p.lean === -1.57 ? 0 : p.lean;
    this.leftHip.rotation.x = p.hip + s;
    this.rightHip.rotation.x = p.hip - s;
    this.leftKnee.rotation.x = p.knee + (s > 0 ? s * 0.8 : 0);
    this.rightKnee.rotation.x = p.knee + (s < 0 ? -s * 0.8 : 0);
    this.leftShoulder.rotation.x = p.shoulder - s * 0.8;
    this.rightShoulder.rotation.x = p.wave ? -2.8 + Math.sin(time * 9) * 0.3 : p.shoulder + s * 0.8 + g;
    this.rightShoulder.rotation.z = p.wave ? 0.3 : 0;
  }
}
