#!/usr/bin/env bash
# Builds the release game and plays it with the autopilot; arguments go to `hospital play`.
#   bash tools/play.sh [--level N | --continue] [other options of hospital play]
. "$(dirname "$0")/usage.sh"
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target hospital
exec build/release/hospital play "$@"
