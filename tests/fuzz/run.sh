#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UBSan into
# build-fuzz/ and runs the zip directory target for a while.
#
#   tests/fuzz/run.sh [SECONDS]     default 300
# New inputs go to build-fuzz/corpus; a crash is written as crash-* in the
# current folder: add it to tests/transfer/data/ under a name that says what
# it shows, with a test, once the fault is fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="$top/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTN_BUILD_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target tn_fuzz_zipdir -- -j4 >/dev/null
mkdir -p "$build/corpus"
cp -n "$top"/tests/fuzz/corpus/* "$top"/tests/transfer/data/*.zip "$build/corpus/" 2>/dev/null || true
"$build/tests/fuzz/tn_fuzz_zipdir" -max_total_time="${1:-300}" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 "$build/corpus"
