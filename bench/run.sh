#!/usr/bin/env bash
# Builds the benchmarks (Release, own build folder) and compares the AES file
# cipher with `openssl enc -aes-256-ctr` on 1 GiB of random data, and the
# deflate stream with `gzip -6` on the same files.
#
#   bench/run.sh [FILE...]     files for the deflate run; default: a mix of
#                              libraries and text from /usr, at most 256 MB
# Needs about 1.3 GB in the temporary folder (TMPDIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tn_bench_transfer -- -j4 >/dev/null
bench="$build/bench/tn_bench_transfer"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl rand -out "$work/random-1GiB" $((1024 * 1024 * 1024))

if [ $# -gt 0 ]; then
  files=("$@")
else
  # Shared libraries (binary data) and documentation (text), in name order.
  pick() { sort -t$'\t' -k2 | awk -F'\t' -v limit="$1" '{ if (sum + $1 > limit) exit; sum += $1; print $2 }'; }
  mapfile -t libs < <(find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +1M \
                        -printf '%s\t%p\n' 2>/dev/null | pick $((160 * 1000 * 1000)))
  mapfile -t texts < <(find /usr/share -type f \( -name '*.txt' -o -name '*.html' -o -name '*.xml' \
                         -o -name '*.py' -o -name '*.h' \) -size +8k -printf '%s\t%p\n' 2>/dev/null |
                       pick $((96 * 1000 * 1000)))
  files=("${libs[@]}" "${texts[@]}")
fi

echo "== $(nproc) cores, $(openssl version), $(gzip --version | head -1)"
"$bench" encrypt "$work/random-1GiB"
"$bench" deflate "${files[@]}"
