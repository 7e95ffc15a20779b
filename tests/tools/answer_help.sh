#!/usr/bin/env bash
# Every script in tools/ answers --help (and -h) with what it does, and runs nothing: the
# commands a script would build, install or test with are stand-ins here that note each
# call, and none may be called.
#   bash tests/tools/answer_help.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for command in cmake ctest ninja npm npx node sudo apt-get dpkg-query emcmake strace chromium; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$command" "$work" > "$work/bin/$command"
  chmod +x "$work/bin/$command"
done
status=0
scripts=("$root"/tools/*.sh)
[ ${#scripts[@]} -gt 1 ] || { echo "no scripts found in $root/tools" >&2; exit 1; }
for script in "${scripts[@]}"; do
  for flag in --help -h; do
    rm -f "$work/called"
    out=$(cd "$work" && PATH="$work/bin:$PATH" bash "$script" "$flag" 2>&1)
    code=$?
    name=${script#"$root"/}
    if [ $code -ne 0 ]; then echo "$name $flag: exit status $code"; status=1; fi
    if [ "$(printf '%s\n' "$out" | grep -c '[a-z]')" -lt 1 ]; then
      echo "$name $flag: printed no help"; status=1
    fi
    if [ -s "$work/called" ]; then
      echo "$name $flag: ran $(head -1 "$work/called")"; status=1
    fi
  done
done
[ $status -eq 0 ] && echo "${#scripts[@]} scripts answer --help and -h, running nothing"
exit $status
