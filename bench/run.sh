#!/usr/bin/env bash
# Builds the benchmarks (Release, own build folder) and compares the AES file
# cipher with `openssl enc -aes-256-ctr` on 1 GiB of random data, the
# deflate stream with `gzip -6` on the same files, and the copy worker with
# `cp` and `rsync --inplace` on a 2 GiB file.
#
#   bench/run.sh [FILE...]     all three; FILEs for the deflate run (default:
#                              a mix of libraries and text from /usr, at
#                              most 256 MB)
#   bench/run.sh copy          the copy benchmark alone
# Needs about 7 GB in the temporary folder (TMPDIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tn_bench_transfer tn_bench_copy -- -j4 >/dev/null
bench="$build/bench/tn_bench_transfer"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bench_copy() {
  # openssl rand takes at most 2^31 - 1 bytes at a time.
  { openssl rand $((1024 * 1024 * 1024)); openssl rand $((1024 * 1024 * 1024)); } >"$work/random-2GiB"
  touch -d "2022-05-06 07:08:09.123456789" "$work/random-2GiB"
  chmod 640 "$work/random-2GiB"
  mkdir "$work/dest"
  echo "== $(nproc) cores, $(cp --version | head -1), $(rsync --version | head -1)"
  "$build/bench/tn_bench_copy" "$work/random-2GiB" "$work/dest"
  rm -f "$work/random-2GiB"
}

if [ "${1:-}" = copy ]; then
  bench_copy
  exit 0
fi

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
rm -f "$work/random-1GiB"
bench_copy
