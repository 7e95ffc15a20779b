// Sound made in the page with WebAudio: a soft music loop, footsteps, a click and a bell.
// Each audio source of the scene is heard as its clip's kind, loud as its volume, while it
// is enabled and playing; a rise in its one-shot count is one short sound. Browsers let
// sound start only after a touch or a key, so nothing is made before that.

function kindOfClip(name) {
  const n = (name ?? '').toLowerCase();
  if (/theme|music|song/.test(n)) return 'music';
  if (/step|walk/.test(n)) return 'steps';
  if (/bell|ring/.test(n)) return 'bell';
  return null;
}

function musicBuffer(ctx) {
  const seconds = 8;
  const rate = ctx.sampleRate;
  const buffer = ctx.createBuffer(1, seconds * rate, rate);
  const data = buffer.getChannelData(0);
  const chords = [[220, 277.18, 329.63], [196, 246.94, 293.66], [174.61, 220, 261.63], [196, 246.94, 329.63]];
  for (let c = 0; c < chords.length; c++) {
    const start = c * 2 * rate;
    for (let t = 0; t < 2 * rate; t++) {
      const s = t / rate;
      const env = Math.min(1, s * 2) * Math.min(1, (2 - s) * 2);
      let v = 0;
      for (const f of chords[c]) v += Math.sin(2 * Math.PI * f * s) + 0.3 * Math.sin(4 * Math.PI * f * s);
      data[start + t] = v * env * 0.06;
    }
  }
  return buffer;
}

function stepsBuffer(ctx) {
  const rate = ctx.sampleRate;
  const buffer = ctx.createBuffer(1, Math.round(0.5 * rate), rate);
  const data = buffer.getChannelData(0);
  let seed = 7;
  for (const at of [0, 0.25]) {
    const start = Math.round(at * rate);
    for (let t = 0; t < 0.06 * rate; t++) {
      seed = (seed * 16807) % 2147483647;
      data[start + t] = ((seed / 2147483647) * 2 - 1) * Math.exp(-t / (0.012 * rate)) * 0.5;
    }
  }
  return buffer;
}

export class Sound {
  constructor() {
    this.ctx = null;
    this.master = null; // the player's volume (and mute) over every sound
    this.level = 1;
    this.effects = true; // as the menu's click switch last said: footsteps follow it too
    this.sources = [];
    this.buffers = null;
    // Nothing plays while the page is hidden.
    document.addEventListener('visibilitychange', () => {
      if (!this.ctx) return;
      if (document.hidden) this.ctx.suspend();
      else this.ctx.resume();
    });
  }

  setLevel(level) {
    this.level = level;
    if (this.master) this.master.gain.value = level;
  }

  // Made on the first touch or key; sources found before that start then.
  unlock() {
    if (this.ctx) {
      if (this.ctx.state === 'suspended' && !document.hidden) this.ctx.resume();
      return;
    }
    const Context = window.AudioContext ?? window.webkitAudioContext;
    if (!Context) return;
    this.ctx = new Context();
    this.master = this.ctx.createGain();
    this.master.gain.value = this.level;
    this.master.connect(this.ctx.destination);
    this.buffers = { music: musicBuffer(this.ctx), steps: stepsBuffer(this.ctx) };
    for (const s of this.sources) this.attach(s);
  }

  // A source that stays across a change of the scene's objects keeps playing where it was.
  build(objects) {
    const old = new Map();
    for (const s of this.sources) old.set(s.key, s);
    this.sources = [];
    for (const o of objects) {
      if (!o.audio) continue;
      const key = `${o.name}|${o.audio.clip}`;
      const kept = old.get(key);
      if (kept) {
        old.delete(key);
        kept.index = o.index;
        this.sources.push(kept);
        continue;
      }
      const s = { key, index: o.index, kind: kindOfClip(o.audio.clip), name: o.name.toLowerCase(), gain: null, node: null, level: -1, shots: -1 };
      s.click = /click/.test(s.name);
      this.sources.push(s);
      if (this.ctx) this.attach(s);
    }
    for (const s of old.values()) this.detach(s);
  }

  attach(s) {
    const buffer = this.buffers[s.kind];
    s.gain = this.ctx.createGain();
    s.gain.gain.value = 0;
    s.gain.connect(this.master);
    if (buffer) {
      s.node = this.ctx.createBufferSource();
      s.node.buffer = buffer;
      s.node.loop = true;
      s.node.connect(s.gain);
      s.node.start();
    }
    s.level = -1;
  }

  detach(s) {
    if (s.node) s.node.stop();
    if (s.gain) s.gain.disconnect();
    s.node = s.gain = null;
  }

  update(frame) {
    for (const s of this.sources) {
      const i = s.index;
      const enabled = frame.audioEnabled(i) && frame.active(i);
      if (s.click) this.effects = frame.audioEnabled(i);
      const heard = s.kind !== 'steps' || this.effects;
      const level = enabled && heard && frame.audioPlaying(i) && s.node ? frame.volume(i) : 0;
      if (s.gain && level !== s.level) {
        s.level = level;
        s.gain.gain.setTargetAtTime(level * (s.kind === 'steps' ? 0.6 : 1), this.ctx.currentTime, 0.05);
      }
      const shots = frame.oneShots(i);
      if (shots !== s.shots) {
        if (s.shots >= 0 && shots > s.shots && enabled && this.ctx) this.shot(/bell/.test(s.name) || s.kind === 'bell');
        s.shots = shots;
      }
    }
  }

  shot(bell) {
    const ctx = this.ctx;
    const t = ctx.currentTime;
    const osc = ctx.createOscillator();
    const env = ctx.createGain();
    osc.type = bell ? 'sine' : 'triangle';
    osc.frequency.value = bell ? 1318.5 : 880;
    env.gain.setValueAtTime(bell ? 0.35 : 0.2, t);
    env.gain.exponentialRampToValueAtTime(0.001, t + (bell ? 1.2 : 0.07));
    osc.connect(env).connect(this.master);
    osc.start(t);
    osc.stop(t + (bell ? 1.25 : 0.08));
  }
}
