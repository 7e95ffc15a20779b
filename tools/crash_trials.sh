#!/bin/bash
# Kills `hospital play` with SIGKILL against a fresh preferences file and against a full one
# (a thousand other keys, no level completed yet), and checks after each kill that the
# file lists soundly, that every unlock the trace reported is stored, and that the next
# game starts from the file and completes.
#   bash tools/crash_trials.sh [TRIALS per file, default 200] [HOSPITAL] [WORK folder]
#     kills at random moments of the game;
#   bash tools/crash_trials.sh each-call [HOSPITAL] [WORK folder]
#     kills at every call the game makes to open, write, sync, move or remove a file (strace);
#   bash tools/crash_trials.sh setup [HOSPITAL] [WORK folder]
#     kills a game on a fresh file at every sync and move of its new store into place.
# HOSPITAL defaults to build/release/hospital, WORK to build/crash-trials.
. "$(dirname "$0")/usage.sh"
set -uo pipefail
trials=${1:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
hospital=${2:-$root/build/release/hospital}
work=${3:-$root/build/crash-trials}
mkdir -p "$work"
rm -f "$work/full.db" "$work/full.db-wal" "$work/full.db-shm"
db=$work/prefs.db
trace=$work/trace.jsonl
calls=(openat write pwrite64 fdatasync fsync renameat2 link unlink ftruncate)
kinds=(fresh full)
if [ "$trials" = each-call ] || [ "$trials" = setup ]; then
  command -v strace > /dev/null || { echo "crash trials: strace is not installed"; exit 77; }
  strace -o /dev/null true 2> /dev/null || { echo "crash trials: strace may not trace here"; exit 77; }
fi
if [ "$trials" = setup ]; then
  calls=(fsync renameat2 link)
  kinds=(fresh)
fi

fail() { echo "crash trials: $*" >&2; failures=$((failures + 1)); }

# A full file: a thousand keys of no meaning to the game over many pages, and every level
# not completed yet, so that the game writes each unlock into it.
make_full() {
  if [ ! -e "$work/full.db" ]; then
    {
      printf '{"scene": 0, "steps": [], "prefs": {'
      for k in $(seq 1 10); do printf '"unlock%d": 0, ' "$k"; done
      for k in $(seq 1 1000); do printf '"note%d": %d, ' "$k" "$k"; done
      printf '"menu_page": 0}}\n'
    } > "$work/full.json"
    "$hospital" run "$work/full.json" --prefs "$work/full.db" > /dev/null || fail "cannot make the full file"
  fi
  cp "$work/full.db" "$db"
}

# Each trial starts from a fresh or a full file and no trace (nor a new store that a kill
# left unfinished beside the file).
fresh_start() {
  rm -f "$db" "$db-journal" "$db-wal" "$db-shm" "$db-new" "$trace"
  [ "$1" = full ] && make_full
  base=""
  [ "$1" = full ] && base=$("$hospital" prefs --prefs "$work/full.db")
}

# How long one whole game takes here on this kind of file (the second of two runs), so
# that random kills fall anywhere in it.
measure() {
  for run in 1 2; do
    fresh_start "$1"
    start=$EPOCHREALTIME
    "$hospital" play --prefs "$db" --trace "$trace" > /dev/null
    span=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
  done
}

# After a kill: the listing, the trace against the file, the next game.
check_after() {
  local kind=$1 label=$2 listed traced gained out after
  if [ -e "$db" ]; then
    listed=$("$hospital" prefs --prefs "$db" 2>&1) || { fail "$label: the listing fails: $listed"; return; }
  else
    listed=""
  fi
  # Every unlock the trace reported as stored is in the file.
  traced=$(grep -o '"ev":"pref","key":"[^"]*","value":-\?[0-9]*}' "$trace" 2> /dev/null |
           sed 's/.*"key":"\([^"]*\)","value":\(-\?[0-9]*\)}/\1 = \2/' | sort -u)
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    grep -qxF "$line" <<< "$listed" || fail "$label: the trace reported '$line', the file lacks it"
  done <<< "$traced"
  # What the file gained that neither it held before nor the trace shows: at most the
  # one write that the kill caught between its commit and its trace event.
  gained=$(comm -23 <(sort <<< "$listed") <(printf '%s\n%s\n' "$base" "$traced" | sort) | grep -c .)
  [ "$gained" -gt 1 ] && fail "$label: the file holds $gained writes the trace lacks"
  ahead=$((ahead + gained))
  # The next game starts from the file and completes.
  out=$("$hospital" play --continue --prefs "$db" 2>&1) || { fail "$label: the next game fails: $out"; return; }
  after=$("$hospital" prefs --prefs "$db" 2>&1)
  [ -e "$db-new" ] && fail "$label: the next game left the file its store was built in"
  for k in $(seq 1 10); do
    grep -qx "unlock$k = 1" <<< "$after" || fail "$label: unlock$k is not stored after the next game"
  done
}

failures=0
for kind in "${kinds[@]}"; do
  killed=0 finished=0 ahead=0 made=0
  if [ "$trials" = each-call ] || [ "$trials" = setup ]; then
    for call in "${calls[@]}"; do
      fresh_start "$kind"
      count=$(strace -f -c -e trace="$call" "$hospital" play --prefs "$db" --trace "$trace" 2>&1 > /dev/null |
              awk -v c="$call" '$NF == c { print ($4 ~ /^[0-9]+$/) ? $4 : 0 }')
      for n in $(seq 1 "${count:-0}"); do
        fresh_start "$kind"
        strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$n" \
          "$hospital" play --prefs "$db" --trace "$trace" > /dev/null 2>&1
        if [ $? -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
        made=$((made + 1))
        check_after "$kind" "$kind file, kill at $call call $n"
      done
    done
    what="kills at calls"
    [ "$made" -gt 0 ] || fail "$kind file: the game made none of the calls ${calls[*]}"
  else
    measure "$kind"
    for i in $(seq 1 "$trials"); do
      fresh_start "$kind"
      delay=$(awk -v s="$span" -v r="$RANDOM" 'BEGIN { printf "%.4f", s * r / 32767 }')
      "$hospital" play --prefs "$db" --trace "$trace" > /dev/null 2>&1 &
      pid=$!
      sleep "$delay"
      if kill -9 "$pid" 2> /dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
      wait "$pid" 2> /dev/null
      made=$((made + 1))
      check_after "$kind" "$kind file, trial $i"
    done
    what="random kills"
  fi
  echo "$kind file: $made $what, $killed killed during the game, $finished finished first," \
       "$ahead kills between a write's commit and its trace event"
done
echo "crash trials: $failures faults found"
[ "$failures" -eq 0 ]
