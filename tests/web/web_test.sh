#!/usr/bin/env bash
# The web page's tests, after scripts/web --tests --out SITE: the core's unit tests under node
# (CTest runs them through its emulator), the whole show in node against a native headless
# recording made here, and the page in headless Chromium (page_test.js, bounded in time).
#   tests/web/web_test.sh NATIVE_BUILD WEB_BUILD SITE
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: web_test.sh NATIVE_BUILD WEB_BUILD SITE"
native=${1:?$usage}
web=${2:?$usage}
site=${3:?$usage}
node=(node --no-experimental-fetch)

ctest --test-dir "$web" --output-on-failure -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$native/bin/quorvint" --headless --record "$scratch/native" --record-to 0 >/dev/null
"${node[@]}" "$here/show_in_node.js" "$web/bin/quorvint-core.js" "$native/share/quorvint" \
  "$native/share/quorvint-web" "$scratch/native"

timeout 600 "${node[@]}" "$here/page_test.js" "$native" "$site"
echo "web tests passed"
