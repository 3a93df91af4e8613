#!/usr/bin/env bash
# The web page's tests, after scripts/web --tests: the core's unit tests under node (CTest runs
# them through its emulator), then the whole show in node against a native headless recording
# made here.
#   tests/web/web_test.sh NATIVE_BUILD WEB_BUILD
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
native=${1:?usage: web_test.sh NATIVE_BUILD WEB_BUILD}
web=${2:?usage: web_test.sh NATIVE_BUILD WEB_BUILD}
node=(node --no-experimental-fetch)

ctest --test-dir "$web" --output-on-failure -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$native/bin/quorvint" --headless --record "$scratch/native" --record-to 0 >/dev/null
"${node[@]}" "$here/show_in_node.js" "$web/bin/quorvint-core.js" "$native/share/quorvint" \
  "$native/share/quorvint-web" "$scratch/native"
echo "web tests passed"
