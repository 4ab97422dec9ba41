#!/usr/bin/env bash
# Builds the tree into build/: with "programs" only the programs and their
# data (target tn_programs), else everything, the tests included. A build
# folder made for the programs alone is configured again for the tests when
# everything is asked for.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
what=${1:-all}
tests_on() { grep -q '^TN_BUILD_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; }
case "$what" in
  programs)
    if [ ! -f "$build/build.ninja" ]; then
      cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=OFF
    fi
    cmake --build "$build" --target tn_programs -- -j"$(nproc)"
    ;;
  all)
    if [ ! -f "$build/build.ninja" ] || ! tests_on; then
      cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_BUILD_TESTS=ON
    fi
    cmake --build "$build" -- -j"$(nproc)"
    ;;
  *) echo "usage: $0 [programs|all]" >&2; exit 2 ;;
esac
