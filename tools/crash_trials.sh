#!/bin/bash
# Kills `hospital play` with SIGKILL at random moments, against a fresh preferences file and
# against a full one (every level completed and a thousand other keys), and checks after
# each kill that the file lists soundly, that every unlock the trace reported is stored,
# and that the next game starts from the file and completes.
#   bash tools/crash_trials.sh [TRIALS per file, default 200] [HOSPITAL, default build/release/hospital] [WORK folder]
set -uo pipefail
trials=${1:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
hospital=${2:-$root/build/release/hospital}
work=${3:-$root/build/crash-trials}
mkdir -p "$work"
db=$work/prefs.db
trace=$work/trace.jsonl

fail() { echo "crash trials: $*" >&2; failures=$((failures + 1)); }

# A full file: every level completed, and many keys of no meaning to the game.
make_full() {
  rm -f "$db" "$db-journal"
  {
    printf '{"scene": 0, "steps": [], "prefs": {'
    for k in $(seq 1 10); do printf '"unlock%d": 1, ' "$k"; done
    for k in $(seq 1 1000); do printf '"note%d": %d, ' "$k" "$k"; done
    printf '"menu_page": 0}}\n'
  } > "$work/full.json"
  "$hospital" run "$work/full.json" --prefs "$db" > /dev/null || fail "cannot make the full file"
}

# How long one whole game takes here on this kind of file (the second of two runs), so
# that kills fall anywhere in it.
measure() {
  for run in 1 2; do
    [ "$1" = fresh ] && rm -f "$db" "$db-journal"
    start=$EPOCHREALTIME
    "$hospital" play --prefs "$db" --trace "$trace" > /dev/null
    span=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
  done
}

failures=0
for kind in fresh full; do
  killed=0 finished=0 ahead=0
  [ "$kind" = full ] && make_full
  measure "$kind"
  for i in $(seq 1 "$trials"); do
    [ "$kind" = fresh ] && rm -f "$db" "$db-journal"
    rm -f "$trace"
    delay=$(awk -v s="$span" -v r="$RANDOM" 'BEGIN { printf "%.4f", s * r / 32767 }')
    "$hospital" play --prefs "$db" --trace "$trace" > /dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    if kill -9 "$pid" 2> /dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    wait "$pid" 2> /dev/null

    if [ -e "$db" ] || [ "$kind" = full ]; then
      listed=$("$hospital" prefs --prefs "$db" 2>&1) || { fail "$kind trial $i: the listing fails: $listed"; continue; }
    else
      listed=""
    fi
    # Every unlock the trace reported as stored is in the file.
    traced=$(grep -o '"ev":"pref","key":"[^"]*","value":-\?[0-9]*}' "$trace" 2> /dev/null |
             sed 's/.*"key":"\([^"]*\)","value":\(-\?[0-9]*\)}/\1 = \2/' | sort -u)
    while IFS= read -r line; do
      [ -z "$line" ] && continue
      grep -qxF "$line" <<< "$listed" || fail "$kind trial $i: the trace reported '$line', the file lacks it"
    done <<< "$traced"
    # What the file gained that the trace does not show yet: at most the one write that the
    # kill caught between its commit and its trace event.
    if [ "$kind" = fresh ]; then
      gained=0
      while IFS= read -r line; do
        [ -z "$line" ] && continue
        grep -qxF "$line" <<< "$traced" || gained=$((gained + 1))
      done <<< "$listed"
      [ "$gained" -gt 1 ] && fail "$kind trial $i: the file holds $gained writes the trace lacks"
      ahead=$((ahead + gained))
    fi
    # The next game starts from the file and completes.
    out=$("$hospital" play --continue --prefs "$db" 2>&1) || { fail "$kind trial $i: the next game fails: $out"; continue; }
    after=$("$hospital" prefs --prefs "$db" 2>&1)
    for k in $(seq 1 10); do
      grep -qx "unlock$k = 1" <<< "$after" || fail "$kind trial $i: unlock$k is not stored after the next game"
    done
  done
  echo "$kind file: $trials trials, $killed killed during the game, $finished finished first," \
       "$ahead kills between a write's commit and its trace event"
done
echo "crash trials: $failures faults found"
[ "$failures" -eq 0 ]
