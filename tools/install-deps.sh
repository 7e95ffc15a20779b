#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are not there yet: the native
# build, the WebAssembly build (emscripten), the server tests' HTTP client (cpp-httplib),
# node and npm for the page, Chromium for the browser tests, and strace for the tests
# that count the preferences store's syncs.
. "$(dirname "$0")/usage.sh"
set -euo pipefail
packages=(g++ clang cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev libsqlite3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
          libcpp-httplib-dev emscripten chromium gzip strace)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# The page's build tool (vite) and test runner need node 20.19 or later. An older Debian
# node stays as it is; a suitable node comes from the npm registry (the `node` package, of
# the version named here, its contents checked against the registry's integrity hashes)
# into build/node, which tools/local-node.sh puts first on the PATH.
. "$(dirname "$0")/local-node.sh"
node_is_new_enough() {
  node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'
}
if ! node_is_new_enough; then
  wanted=22.23.3
  prefix="$(cd "$(dirname "$0")/.." && pwd)/build/node"
  echo "install-deps: node $(node --version) is older than the page needs (20.19); installing node $wanted from the npm registry into $prefix" >&2
  npm install --global --prefix "$prefix" --no-audit --no-fund "node@$wanted"
  export PATH="$prefix/bin:$PATH"
  hash -r
  if ! node_is_new_enough; then
    echo "install-deps: node $(node --version) in $prefix/bin is still too old for the page (vite needs 20.19 or later)" >&2
    exit 2
  fi
fi
