#!/usr/bin/env bash
# A fresh preferences file costs the same game at most two disk syncs more than a store
# that exists and holds nothing completed yet: the store is made aside, synced once and
# put in place with one sync of its folder. strace counts the syncs.
#   bash tests/tools/fresh_prefs_syncs.sh HOSPITAL WORK
set -euo pipefail
command -v strace > /dev/null || { echo "strace is not installed: no syncs to count"; exit 77; }
# Some containers forbid tracing another process.
strace -o /dev/null true 2> /dev/null || { echo "strace may not trace here: no syncs to count"; exit 77; }
hospital=$1
work=$2
mkdir -p "$work"
rm -f "$work"/fresh.db* "$work"/existing.db*
echo '{"steps": []}' > "$work/nothing.json"
"$hospital" run "$work/nothing.json" --prefs "$work/existing.db" > /dev/null

# A sanitizer's leak check cannot run under strace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
syncs() {
  strace -f -c -e trace=fsync,fdatasync,sync_file_range,sync,syncfs \
    "$hospital" play --level 1 --prefs "$1" 2>&1 > /dev/null |
    awk '$NF ~ /sync/ && $4 ~ /^[0-9]+$/ { n += $4 } END { print n + 0 }'
}
existing=$(syncs "$work/existing.db")
fresh=$(syncs "$work/fresh.db")
echo "syncs of one level: $fresh on a fresh file, $existing on an existing one"
[ "$existing" -gt 0 ] || { echo "the game synced nothing on the existing file" >&2; exit 1; }
[ "$fresh" -le $((existing + 2)) ] || { echo "the fresh file costs $((fresh - existing)) syncs more" >&2; exit 1; }
