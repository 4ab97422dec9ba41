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
#   bench/run.sh viewer        opening a 500 MB log in the text viewer (first
#                              page, event-loop pauses, whole load)
#   bench/run.sh taskfile      reading 10,000 backup task files against
#                              Python's configparser on the same files
#   bench/run.sh zip           the zip writer against `zip -r -6` and
#                              `7z a -tzip -mx=5` on one tree (4,000 small
#                              files and three large ones, about 200 MB)
#   bench/run.sh ini           loading ini files of 10k, 100k and 1M keys
#   bench/run.sh selection     the file selection of one source entry over
#                              1,000,000 file records (files per second)
#   bench/run.sh walk          the directory walk of a run over 100,000 files
#                              with an up-to-date destination, against
#                              `rsync -a --dry-run` and `find -printf`
# Needs about 7 GB in the temporary folder (TMPDIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tn_bench_transfer tn_bench_copy tn_bench_zip tn_bench_ini tn_bench_selection tn_bench_taskfile tn_bench_viewer tn_bench_walk -- -j4 >/dev/null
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

# Seconds since the epoch, with nanoseconds, and arithmetic on them.
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

bench_zip() {
  local tree="$work/tree" out="$work/zips"
  mkdir -p "$tree" "$out"
  # Many small files: pieces of text and binaries from /usr, 1-16 KiB each.
  python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(5)
pool = []
for d in ('/usr/share/doc', '/usr/include', '/usr/lib/x86_64-linux-gnu'):
    for base, _, files in os.walk(d):
        for f in files:
            p = os.path.join(base, f)
            if os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) > 16384:
                pool.append(p)
        if len(pool) > 400:
            break
for i in range(4000):
    src = rnd.choice(pool)
    size = rnd.randint(1024, 16384)
    with open(src, 'rb') as f:
        f.seek(rnd.randint(0, os.path.getsize(src) - size))
        data = f.read(size)
    d = os.path.join(root, 'small', '%02d' % (i % 40))
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, 'file-%04d.dat' % i), 'wb').write(data)
PY
  # A few large ones: random data, the bytes of the system's libraries, and text.
  openssl rand -out "$tree/random-64M.bin" $((64 * 1024 * 1024))
  python3 - "$tree" <<'PY'
import glob, os, sys
def fill(out, limit, paths):
    with open(out, 'wb') as o:
        left = limit
        for p in sorted(paths):
            if left <= 0:
                break
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, 'rb') as f:
                    data = f.read(left)
                o.write(data)
                left -= len(data)
root = sys.argv[1]
fill(os.path.join(root, 'libraries-96M.bin'), 96 << 20, glob.glob('/usr/lib/x86_64-linux-gnu/*.so*'))
texts = [p for ext in ('txt', 'html', 'py') for p in glob.glob('/usr/share/**/*.' + ext, recursive=True)]
fill(os.path.join(root, 'text-48M.txt'), 48 << 20, texts)
PY
  sync
  echo "== $(nproc) cores, $(zip -v | sed -n 2p | sed 's/^ *//'), $($(command -v 7zz || command -v 7z) | sed -n 2p)"
  echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sb "$tree" | cut -f1) bytes"
  local t0 t1 ours zipt sevt
  t0=$(now); "$build/bench/tn_bench_zip" "$tree" "$out/ours.zip" >/dev/null; t1=$(now)
  ours=$(calc "$t1 - $t0")
  t0=$(now); (cd "$tree" && zip -qr -6 "$out/zip.zip" .); t1=$(now)
  zipt=$(calc "$t1 - $t0")
  t0=$(now); (cd "$tree" && $(command -v 7zz || command -v 7z) a -tzip -mx=5 "$out/7z.zip" . >/dev/null); t1=$(now)
  sevt=$(calc "$t1 - $t0")
  local so sz s7
  so=$(stat -c %s "$out/ours.zip"); sz=$(stat -c %s "$out/zip.zip"); s7=$(stat -c %s "$out/7z.zip")
  printf '%-22s %10s s %14s bytes\n' "tarnwick TZipWrite" "$ours" "$so" "zip -r -6" "$zipt" "$sz" \
    "7z a -tzip -mx=5" "$sevt" "$s7"
  printf 'time ratio ours/zip %.2f, ours/7z %.2f; size ratio ours/zip %.4f, ours/7z %.4f\n' \
    "$(calc "$ours / $zipt")" "$(calc "$ours / $sevt")" "$(calc "$so / $sz")" "$(calc "$so / $s7")"
  rm -rf "$tree" "$out"
}

if [ "${1:-}" = copy ]; then
  bench_copy
  exit 0
fi
bench_taskfile() {
  "$build/bench/tn_bench_taskfile" "$work"
}

if [ "${1:-}" = taskfile ]; then
  bench_taskfile
  exit 0
fi
if [ "${1:-}" = ini ]; then
  "$build/bench/tn_bench_ini" "$work"
  exit 0
fi
if [ "${1:-}" = viewer ]; then
  TMPDIR="$work" "$build/bench/tn_bench_viewer" 500
  exit 0
fi
if [ "${1:-}" = selection ]; then
  "$build/bench/tn_bench_selection"
  exit 0
fi
if [ "${1:-}" = walk ]; then
  "$build/bench/tn_bench_walk" 100000 "$work"
  exit 0
fi
if [ "${1:-}" = zip ]; then
  bench_zip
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
bench_zip
"$build/bench/tn_bench_ini" "$work"
"$build/bench/tn_bench_selection"
bench_taskfile
"$build/bench/tn_bench_walk" 100000 "$work"
