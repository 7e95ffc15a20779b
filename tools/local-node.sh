#!/usr/bin/env bash
# Read by the scripts that run node: when Debian's own node is older than the page's build
# needs, tools/install-deps.sh installs a suitable one from the npm registry into
# build/node; this puts it first on the PATH (for the script and what it starts).
#   . "$(dirname "$0")/local-node.sh"
. "$(dirname "${BASH_SOURCE[0]}")/usage.sh"
local_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/node/bin"
if [ -x "$local_node_bin/node" ]; then
  export PATH="$local_node_bin:$PATH"
fi
