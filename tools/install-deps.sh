#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are not there yet: the native
# build, the WebAssembly build (emscripten), the server (cpp-httplib), node and npm for
# the page, and Chromium for the browser tests.
set -euo pipefail
packages=(g++ clang cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev libsqlite3-dev
          libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
          libcpp-httplib-dev emscripten chromium gzip)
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
