#!/usr/bin/env bash
# Builds and runs every test: the release build and the sanitizer build, then the
# WebAssembly builds (the same runs under node, natively compared) and the page in
# headless Chromium, whose recorded play is replayed natively.
#   bash tools/test.sh
. "$(dirname "$0")/usage.sh"
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
. tools/local-node.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== web-node"
tools/build-web.sh --node
ctest --preset web-node -j "$jobs"
echo "== page"
HOSPITAL_BIN="$PWD/build/release/hospital" HOSPITAL_NATIVE="$PWD/build/release/hospital" npm --prefix web test
echo "== pictures"
if [ ! -f tools/pictures/node_modules/.package-lock.json ] || [ tools/pictures/package-lock.json -nt tools/pictures/node_modules/.package-lock.json ]; then
  npm --prefix tools/pictures ci --no-audit --no-fund
fi
npm --prefix tools/pictures test
