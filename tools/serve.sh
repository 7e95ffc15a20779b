#!/usr/bin/env bash
# Builds everything (native, WebAssembly, the page) and serves the game to a browser;
# arguments go to `hospital serve` (--port N, --host ADDR). It prints the address to open.
#   bash tools/serve.sh [--port N] [--host ADDR]
. "$(dirname "$0")/usage.sh"
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
. tools/local-node.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target hospital
tools/build-web.sh
exec build/release/hospital serve "$@"
