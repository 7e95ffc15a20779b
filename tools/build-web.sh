#!/usr/bin/env bash
# Builds the game for the browser: the runtime as WebAssembly (preset web, written to
# web/public/runtime with the scenes beside it) and the page with vite (web/dist, with
# brotli and gzip copies of its files for hospital serve). With --node, also the
# WebAssembly builds for node (preset web-node: the scenario runner and the tests).
. "$(dirname "$0")/local-node.sh"
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs # emscripten's JS optimiser finds its modules here
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
if [ "${1:-}" = "--node" ]; then
  cmake --build --preset web-node -j "$jobs"
fi
# The page's packages, exactly as the lock file names them, when they changed.
if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  npm --prefix web ci --no-audit --no-fund
fi
npm --prefix web run build
