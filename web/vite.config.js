import { createHash } from 'node:crypto';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve, sep } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const publicDir = resolve(here, 'public');
const needed = ['runtime/hospital.js', 'runtime/hospital.wasm', 'scenes/build.json'];
const packable = /\.(html|js|css|json|wasm|svg|webmanifest)$/;

function filesUnder(dir) {
  const found = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) found.push(...filesUnder(path));
    else found.push(path);
  }
  return found;
}

// The runtime and the scenes reach public/ from the wasm build (docs/web-api.md). The
// service worker is written last, from every file the build holds, so that its cache
// name changes with any byte of the game. Each text and wasm file gets a brotli and a
// gzip copy beside it, which hospital serve sends to browsers that take them.
function gameFiles() {
  let outDir;
  return {
    name: 'hospital-game-files',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
    },
    buildStart() {
      for (const file of needed) {
        if (!existsSync(join(publicDir, file)))
          this.error(`${join(publicDir, file)} is missing: build the runtime first (cmake --preset web && cmake --build --preset web)`);
      }
    },
    closeBundle() {
      const names = filesUnder(outDir)
        .map((path) => relative(outDir, path).split(sep).join('/'))
        .filter((name) => name !== 'sw.js')
        .sort();
      const hash = createHash('sha256');
      for (const name of names) hash.update(name).update(readFileSync(join(outDir, name)));
      const worker = readFileSync(join(here, 'src', 'sw.js'), 'utf8')
        .replace('__CACHE_NAME__', `hospital-${hash.digest('hex').slice(0, 16)}`)
        .replace('__FILES__', JSON.stringify(['./', ...names]));
      writeFileSync(join(outDir, 'sw.js'), worker);
      for (const name of [...names, 'sw.js'].filter((n) => packable.test(n))) {
        const data = readFileSync(join(outDir, name));
        writeFileSync(join(outDir, `${name}.br`), brotliCompressSync(data, {
          params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length },
        }));
        writeFileSync(join(outDir, `${name}.gz`), gzipSync(data, { level: 9 }));
      }
    },
  };
}

export default defineConfig({
  root: here,
  base: './',
  publicDir,
  build: {
    outDir: resolve(here, 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  plugins: [gameFiles()],
});
