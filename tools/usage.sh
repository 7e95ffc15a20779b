#!/usr/bin/env bash
# Read first by every script in tools/: with -h or --help as its first argument, prints
# the script's opening comment (what it does, its arguments) and ends it before it runs
# anything.
#   . "$(dirname "$0")/usage.sh"
case "${1:-}" in
  -h | --help)
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0
    ;;
esac
