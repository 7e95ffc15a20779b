#!/usr/bin/env bash
# The wasm/native ratio, side by side in one run: the same frames of every scene and the
# autopilot's whole playthrough, natively and as WebAssembly under node (best of a few
# runs each, taken in turns); then the sizes the browser downloads.
#   bash tools/bench-wasm.sh [FRAMES per scene, default 5000]
. "$(dirname "$0")/local-node.sh"
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
frames=${1:-5000}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset release >/dev/null && cmake --build --preset release -j "$jobs" --target wasm_bench_native >/dev/null
cmake --preset web >/dev/null && cmake --build --preset web-node -j "$jobs" >/dev/null
native=$(mktemp) wasm=$(mktemp)
trap 'rm -f "$native" "$wasm"' EXIT
for round in 1 2 3; do
  build/release/wasm_bench_native "$frames" >>"$native"
  node build/web/wasm_bench.js "$frames" >>"$wasm"
done
awk '
  FNR == 1 { file++ }
  /^frame / { v = $3 + 0; k = $2; key = file SUBSEP k
    if (!(key in best) || v < best[key]) best[key] = v
    if (file == 1 && !(k in seen)) { seen[k] = 1; order[++n] = k } }
  /^playthrough / { v = $4 + 0; if (!(file in play) || v < play[file]) play[file] = v; frames = $2 }
  END {
    printf "%-12s %12s %12s %7s\n", "frames of", "native ns", "wasm ns", "ratio"
    for (i = 1; i <= n; i++) { k = order[i]; a = best[1 SUBSEP k]; b = best[2 SUBSEP k]; sa += a; sb += b
      printf "%-12s %12.1f %12.1f %7.2f\n", k, a, b, b / a }
    printf "%-12s %12.1f %12.1f %7.2f\n", "all scenes", sa, sb, sb / sa
    printf "%-12s %9.1f ms %9.1f ms %7.2f   (%d frames)\n", "playthrough", play[1], play[2], play[2] / play[1], frames
  }' "$native" "$wasm"
wasm_file=web/public/runtime/hospital.wasm
if [ -f "$wasm_file" ]; then
  echo "hospital.wasm: $(stat -c %s "$wasm_file") bytes, $(gzip -9 -n -c "$wasm_file" | wc -c) gzipped"
fi
if [ -d web/dist ]; then
  total=0
  # What a browser that takes brotli is sent for every file of the page.
  while IFS= read -r f; do
    if [ -f "$f.br" ]; then size=$(stat -c %s "$f.br")
    elif [ -f "$f.gz" ]; then size=$(stat -c %s "$f.gz")
    else size=$(stat -c %s "$f"); fi
    total=$((total + size))
  done < <(find web/dist -type f ! -name '*.gz' ! -name '*.br')
  echo "the whole page (web/dist, as sent compressed): $total bytes of a 1000000-byte budget"
fi
