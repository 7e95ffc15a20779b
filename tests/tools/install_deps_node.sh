#!/usr/bin/env bash
# tools/install-deps.sh on a machine whose node is older than the page needs installs node
# from the npm registry into build/node instead of stopping, and leaves a new enough node
# alone. The scripts run from a copy of tools/ with stand-ins for node, npm and dpkg-query
# (every Debian package counts as installed), so nothing is downloaded or installed.
#   bash tests/tools/install_deps_node.sh SOURCE_DIR
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in node of a version: `node -e CHECK` passes from 20.19 on.
fake_node() { # FILE VERSION
  local major=${2%%.*} minor=${2#*.}
  minor=${minor%%.*}
  local ok=1
  if [ "$major" -gt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -ge 19 ]; }; then ok=0; fi
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\ncase "$1" in -e) exit %s ;; --version) echo v%s ;; esac\n' "$ok" "$2" > "$1"
  chmod +x "$1"
}

status=0
check() { # CASE SYSTEM_NODE INSTALLED_NODE EXPECTED_STATUS EXPECTED_NPM_CALL
  local name=$1 repo="$work/$1"
  mkdir -p "$repo/bin"
  cp -r "$root/tools" "$repo/tools"
  fake_node "$repo/bin/node" "$2"
  printf '#!/bin/sh\necho "install ok installed"\n' > "$repo/bin/dpkg-query"
  # npm notes its call and, asked to install, leaves a node of the given version in the prefix.
  cat > "$repo/bin/npm" <<NPM
#!/bin/bash
echo "npm \$*" >> "$repo/called"
while [ \$# -gt 0 ]; do [ "\$1" = --prefix ] && prefix=\$2; shift; done
. "$work/fake_node.sh"
fake_node "\$prefix/bin/node" "$3"
NPM
  chmod +x "$repo/bin/dpkg-query" "$repo/bin/npm"
  out=$(cd "$repo" && PATH="$repo/bin:/usr/bin:/bin" bash tools/install-deps.sh 2>&1)
  code=$?
  called=$(cat "$repo/called" 2>/dev/null)
  if [ $code -ne "$4" ]; then echo "$name: exit status $code, expected $4: $out"; status=1; fi
  if [ -n "$5" ] && [[ "$called" != *"$5"* ]]; then
    echo "$name: expected npm to be called with \"$5\", found \"$called\""; status=1
  fi
  if [ -z "$5" ] && [ -n "$called" ]; then echo "$name: npm was called: $called"; status=1; fi
  echo "$name: status $code; ${out:-no output}" | head -2
}
declare -f fake_node > "$work/fake_node.sh"

check old_node 18.19.0 22.23.3 0 "install --global --prefix $work/old_node/build/node"
check new_enough 20.20.2 22.23.3 0 ""
check install_fails_to_help 18.19.0 18.19.0 2 "node@"
exit $status
