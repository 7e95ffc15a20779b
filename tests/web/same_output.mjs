// node same_output.mjs NAME NATIVE_PROGRAM WASM_PROGRAM.js: both print the same, or the
// first line that differs is named.
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { firstDifference } from './compare.mjs';

const [name, native, wasm] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'hospital-same-'));
// Into a file: node cuts a child's long output short on a pipe when the child exits.
const run = (command, args, file) => {
  const fd = openSync(join(work, file), 'w');
  const r = spawnSync(command, args, { stdio: ['ignore', fd, 'pipe'], encoding: 'utf8' });
  closeSync(fd);
  if (r.error || r.status !== 0) throw new Error(`${command}: ${r.error?.message ?? r.stderr}`);
  return readFileSync(join(work, file), 'utf8');
};
try {
  const problem = firstDifference(name, 'the output', run(native, [], 'native.txt'),
                                  run(process.execPath, [wasm], 'wasm.txt'));
  if (problem) {
    console.error(problem);
    process.exitCode = 1;
  } else {
    console.log(`${name}: the same natively and as WebAssembly`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
