// One game, two hosts: a run of the native `hospital` and the same run elsewhere (the
// WebAssembly build under node, or the page) must give the same output, exit status and
// trace, byte for byte. A difference names the run and the first line that differs.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const here = new URL('.', import.meta.url).pathname;
export const nativeHospital = process.env.HOSPITAL_NATIVE ?? join(here, '../../build/release/hospital');

// The first line where two texts part, as a message; null when they are the same.
export function firstDifference(name, what, expected, found) {
  if (expected === found) return null;
  const a = expected.split('\n');
  const b = found.split('\n');
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const show = (lines) => (i < lines.length ? JSON.stringify(lines[i]) : '(the end)');
  return `${name}: ${what} differs at line ${i + 1}:\n  native: ${show(a)}\n  other:  ${show(b)}`;
}

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (r.error) throw new Error(`${command}: ${r.error.message}`);
  return { status: r.status, out: r.stdout + r.stderr };
}

// Replays a recording the page made with the native runner; null when the trace is the page's.
export function replayNatively(name, recording, pageTrace) {
  const work = mkdtempSync(join(tmpdir(), 'hospital-replay-'));
  try {
    const file = join(work, 'recording.json');
    const trace = join(work, 'trace.jsonl');
    writeFileSync(file, recording);
    const r = run(nativeHospital, ['run', file, '--trace', trace]);
    if (r.status !== 0) return `${name}: the native replay failed (status ${r.status}): ${r.out}`;
    return firstDifference(name, 'the trace', readFileSync(trace, 'utf8'), pageTrace);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// A recording run natively: its exit status and what the runner said.
export function runNatively(recording) {
  const work = mkdtempSync(join(tmpdir(), 'hospital-run-'));
  try {
    const file = join(work, 'recording.json');
    writeFileSync(file, recording);
    return run(nativeHospital, ['run', file]);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// A scenario, or the autopilot's whole play, natively and under node; null when alike.
// The play's summaries are each host's own; its trace is compared.
export function compareWithNode(name, nodeHospital, args) {
  const work = mkdtempSync(join(tmpdir(), 'hospital-compare-'));
  try {
    const nativeTrace = join(work, 'native.jsonl');
    const nodeTrace = join(work, 'node.jsonl');
    const nativeArgs = args[0] === 'play' ? [...args, '--prefs', join(work, 'prefs.db')] : args;
    const a = run(nativeHospital, [...nativeArgs, '--trace', nativeTrace]);
    const b = run(process.execPath, [nodeHospital, ...args, '--trace', nodeTrace]);
    if (a.status !== b.status)
      return `${name}: exit status ${a.status} natively, ${b.status} under node\n${a.out}\n${b.out}`;
    return (
      (args[0] === 'play' ? null : firstDifference(name, 'the output', a.out, b.out)) ??
      firstDifference(name, 'the trace', readFileSync(nativeTrace, 'utf8'), readFileSync(nodeTrace, 'utf8'))
    );
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// node compare.mjs NAME NODE_HOSPITAL ARGS...: exit status 1 with the difference.
if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [name, nodeHospital, ...args] = process.argv.slice(2);
  const problem = compareWithNode(name, nodeHospital, args);
  if (problem) {
    console.error(problem);
    process.exit(1);
  }
  console.log(`${name}: the same natively and as WebAssembly`);
}
