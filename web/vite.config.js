import { createHash } from 'node:crypto';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, resolve, sep } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;
const runtimeDir = resolve(here, process.env.HOSPITAL_RUNTIME ?? 'runtime');
const scenesDir = resolve(here, process.env.HOSPITAL_SCENES ?? '../scenes');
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

const hashOf = (data) => createHash('sha256').update(data).digest('base64url').slice(0, 12);

// A JSON text without the white space between its tokens (strings kept as they are): what
// the loader reads is the same, in 2 KiB less to download. The loader's messages name the
// file and JSON path as ever; a line and column then count in the text without spaces.
function withoutSpace(text) {
  let out = '';
  let inString = false;
  for (let k = 0; k < text.length; k++) {
    const c = text[k];
    if (inString) {
      out += c;
      if (c === '\\') out += text[++k] ?? '';
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (!' \t\r\n'.includes(c)) {
      out += c;
    }
  }
  return out;
}

// Every scene file of the build as one JSON object, file name to text: one request instead
// of twelve. The build list is read only to know which files go in; the runtime's loader
// checks it and every scene as the native build does.
function scenesBundle(dir) {
  const read = (name) => withoutSpace(readFileSync(join(dir, name), 'utf8'));
  const files = { 'build.json': read('build.json') };
  let listed = [];
  try {
    listed = JSON.parse(files['build.json']).scenes ?? [];
  } catch {
    // The runtime names what is wrong with the build list.
  }
  for (const name of Array.isArray(listed) ? listed : []) {
    if (typeof name === 'string' && existsSync(join(dir, name))) files[name] = read(name);
  }
  return JSON.stringify(files);
}

// The runtime (from the wasm build, docs/web-api.md) and the scenes are named by their
// content under assets/, so a browser may keep them for good and two builds never share a
// name. index.html names them all for the browser to fetch at once; the page learns their
// names and sizes (for the loading bar) from __HOSPITAL_FILES__.
function gameAssets() {
  const sources = [
    ['runtime', 'hospital', 'js', () => join(runtimeDir, 'hospital.js')],
    ['wasm', 'hospital', 'wasm', () => join(runtimeDir, 'hospital.wasm')],
  ];
  const assets = {};
  return {
    name: 'hospital-game-assets',
    config(_, { command }) {
      if (command !== 'build') return { define: { __HOSPITAL_FILES__: 'null' } };
      for (const [kind, stem, ext, path] of sources) {
        if (!existsSync(path()))
          throw new Error(`${path()} is missing: build the runtime first (cmake --preset web && cmake --build --preset web)`);
        const data = readFileSync(path());
        assets[kind] = { name: `assets/${stem}-${hashOf(data)}.${ext}`, data };
      }
      if (!existsSync(join(scenesDir, 'build.json'))) throw new Error(`${join(scenesDir, 'build.json')} is missing`);
      const scenes = Buffer.from(scenesBundle(scenesDir));
      assets.scenes = { name: `assets/scenes-${hashOf(scenes)}.json`, data: scenes };
      const named = Object.fromEntries(Object.entries(assets).map(([k, a]) => [k, { name: a.name, size: a.data.length }]));
      return { define: { __HOSPITAL_FILES__: JSON.stringify(named) } };
    },
    generateBundle() {
      for (const a of Object.values(assets)) this.emitFile({ type: 'asset', fileName: a.name, source: a.data });
    },
    transformIndexHtml: {
      order: 'post',
      handler(_, { bundle }) {
        if (!assets.wasm) return [];
        const link = (attrs) => ({ tag: 'link', attrs, injectTo: 'head' });
        // The player's script (main.js; three.js goes with the view's thread, started later),
        // which boot.js imports once it runs, and
        // its styles (asked for as the loader will ask, without credentials, or it would fetch
        // them a second time). Asked for at low priority: the runtime is wanted first, so that the game
        // starts while the player's script still arrives.
        const player = Object.values(bundle ?? {}).find((c) => c.type === 'chunk' && c.isDynamicEntry && c.facadeModuleId?.endsWith('/src/main.js'));
        if (!player) throw new Error('the build holds no chunk for src/main.js');
        return [
          link({ rel: 'modulepreload', href: `./${player.fileName}`, fetchpriority: 'low' }),
          ...player.imports.filter((f) => !bundle[f].isEntry).map((f) => link({ rel: 'modulepreload', href: `./${f}` })),
          ...[...(player.viteMetadata?.importedCss ?? [])].map((f) => link({ rel: 'preload', as: 'style', href: `./${f}`, crossorigin: '' })),
          link({ rel: 'modulepreload', href: `./${assets.runtime.name}` }),
          link({ rel: 'preload', href: `./${assets.wasm.name}`, as: 'fetch', type: 'application/wasm', crossorigin: '', fetchpriority: 'high' }),
          link({ rel: 'preload', href: `./${assets.scenes.name}`, as: 'fetch', type: 'application/json', crossorigin: '' }),
        ];
      },
    },
  };
}

// The view drawn on the page's own thread, for browsers that cannot draw on another: kept
// by the service worker only once such a browser has fetched it, not downloaded by all.
const ON_DEMAND = /^assets\/view-host-[\w-]+\.js$/;

// The service worker is written last, from every file the build holds, so that its cache
// name changes with any byte of the game. Each text and wasm file gets a brotli and a
// gzip copy beside it, which hospital serve sends to browsers that take them.
function workerAndCopies() {
  let outDir;
  return {
    name: 'hospital-worker-and-copies',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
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
        .replace('__FILES__', JSON.stringify(['./', ...names.filter((n) => n !== 'index.html' && !ON_DEMAND.test(n))]));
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

// As `hospital serve` answers: a page isolated from other sites shares each frame's memory
// with its view's thread.
const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };

export default defineConfig({
  root: here,
  server: { headers: ISOLATED },
  preview: { headers: ISOLATED },
  base: './',
  publicDir: resolve(here, 'public'),
  build: {
    outDir: resolve(here, process.env.HOSPITAL_PAGE_OUT ?? 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 1024,
  },
  worker: { format: 'es' },
  plugins: [gameAssets(), workerAndCopies()],
});
