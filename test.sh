#!/usr/bin/env bash
# Installs everything the build and the tests need, builds everything, and
# runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" all
"$top/scripts/build.sh" all
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$top/build" --output-on-failure -j"$(nproc)" "$@"
