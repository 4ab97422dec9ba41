#!/usr/bin/env bash
# The speed of whole backup runs against the tools users compare them with,
# each row ours and its peers alternately, ROUNDS times (default 5), medians:
#
#   first plain backup        cp -a, cp -a && sync, rsync -a
#   unchanged rerun           rsync -a
#   rerun after touching 1 %  rsync -a
#   one zip archive           zip -r -6, 7z a -tzip (and the archive sizes)
#   per-file .gz              pigz -6 over the same files
#   one large file            dd conv=fsync
#   memory                    peak RSS of a first backup at 16 x the files
#
#   bench/speed.sh [FILES]    FILES: small files of the tree, and three large
#                             ones (default 10000; 40000
#                             is the full size). The memory row compares
#                             FILES/4 and 4 x FILES tiny files; the large
#                             file has 1 GiB (4 GiB from 40000 files on).
#
# Environment: ROUNDS; BENCH_BUILD, a build folder of your own (made with
# TN_BUILD_BENCH=ON when missing); BENCH_OURS, a tn_bench_backup built
# elsewhere (an older one, to compare) instead of building; TMPDIR for the work folder (about three
# times the tree and the large file). Ours is always durable; the peers are
# not unless the row says so. A ratio is ours / peer: below 1 we are faster.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-10000}
rounds=${ROUNDS:-5}
build="${BENCH_BUILD:-$top/build-bench}"
ours=${BENCH_OURS:-}
if [ -z "$ours" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON -DTN_BUILD_TESTS=OFF >/dev/null
  fi
  nice cmake --build "$build" --target tn_bench_backup -- -j3 >/dev/null
  ours="$build/bench/tn_bench_backup"
fi
for tool in rsync zip pigz /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup.sh installs it)" >&2; exit 2; }
done
command -v 7zz >/dev/null || command -v 7z >/dev/null || { echo "missing: 7zz or 7z" >&2; exit 2; }
sevenzip=$(command -v 7zz || command -v 7z)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the shell string $1 with its output dropped; sets SECS and PEAK_KB.
timed() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/.time" bash -c "$1" >/dev/null 2>"$work/.err" ||
    { echo "FAILED: $1" >&2; cat "$work/.err" >&2; exit 1; }
  t1=$(date +%s.%N)
  SECS=$(awk "BEGIN { printf \"%.4f\", $t1 - $t0 }")
  PEAK_KB=$(tail -1 "$work/.time")
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# row TITLE GOAL PREPARE NAME1 CMD1 NAME2 CMD2 ...: PREPARE runs before each
# command of each round (and a sync after it); the first command is ours and
# GOAL ("1.1 cp -a && sync") the ratio it should keep against one peer.
row() {
  local title=$1 goal=$2 prepare=$3
  shift 3
  local names=() cmds=() i r
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  for ((i = 0; i < ${#names[@]}; i++)); do : >"$work/.t$i"; done
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      eval "$prepare"
      sync
      timed "${cmds[$i]}"
      echo "$SECS" >>"$work/.t$i"
    done
  done
  echo
  echo "== $title"
  local m0 m
  m0=$(median <"$work/.t0")
  printf '  %-28s %9.3f s\n' "${names[0]}" "$m0"
  for ((i = 1; i < ${#names[@]}; i++)); do
    m=$(median <"$work/.t$i")
    local mark=""
    if [ "${goal#* }" = "${names[$i]}" ]; then
      mark=$(awk -v a="$m0" -v b="$m" -v g="${goal%% *}" 'BEGIN { printf "goal <= %.2f: %s", g, (a / b <= g) ? "met" : "NOT MET" }')
    fi
    printf '  %-28s %9.3f s   ratio %6.3f   %s\n' "${names[$i]}" "$m" "$(awk "BEGIN { print $m0 / $m }")" "$mark"
  done
}

# Checks that DST holds the files of SRC byte for byte.
same_tree() {
  if rsync -rcn --itemize-changes "$1/" "$2/" | grep -q .; then
    echo "  CHECK FAILED: $2 differs from $1"
  else
    echo "  check: rsync -rcn finds the copy identical to the source"
  fi
}

echo "== machine: $(nproc) cores, $(free -g | awk '/Mem/ { print $2 }') GB, $(uname -r); $rounds rounds, medians"
src="$work/tree"
# FILES files in 50 x 40 folders: 97 % of 200 B to 16 kB of text, 3 % of
# 100 kB to 1 MB and three of 200 MB (scaled with FILES), half of the larger
# ones text and half random; 40,003 files make 1.6 GB.
python3 - "$src" "$files" <<'PY'
import os, random, sys
d, n = sys.argv[1], int(sys.argv[2])
random.seed(42)
words = [w.encode() for w in 'alpha beta gamma delta backup file copy archive zip gzip tree node value data list item'.split()]
pool = b' '.join(random.choice(words) for _ in range(400_000))
def text(size):
    start = random.randint(0, len(pool) - 1)
    return ((pool[start:] + pool) * (size // len(pool) + 1))[:size]
def put(name, data):
    os.makedirs(os.path.dirname(name), exist_ok=True)
    with open(name, 'wb') as f:
        f.write(data)
for i in range(n):
    sub = os.path.join(d, f'd{i % 50:02d}', f's{(i // 50) % 40:02d}')
    if random.random() < 0.97:
        data = text(random.randint(200, 16000))
    else:
        sz = random.randint(100_000, 1_000_000)
        data = text(sz) if random.random() < 0.5 else os.urandom(sz)
    put(os.path.join(sub, f'f{i:06d}.{random.choice(["txt","dat","log","cfg","bin"])}'), data)
large = 200_000_000 * n // 40000
for i in range(3):
    put(os.path.join(d, 'large', f'large{i}.bin'), text(large) if i % 2 else os.urandom(large))
PY
summary="$(find "$src" -type f | wc -l) files, $(du -sh "$src" | cut -f1)"

row "first plain backup: $summary" "1.1 cp -a && sync" 'rm -rf "$work/dst"' \
  "tarnwick (durable)" "'$ours' '$src' '$work/dst'" \
  "cp -a" "cp -a '$src' '$work/dst'" \
  "cp -a && sync" "cp -a '$src' '$work/dst' && sync" \
  "rsync -a" "rsync -a '$src/' '$work/dst/'"
rm -rf "$work/dst" "$work/rdst"
"$ours" "$src" "$work/dst" >/dev/null
copy="$work/dst"
same_tree "$src" "$copy"
rsync -a "$src/" "$work/rdst/"

row "unchanged rerun" "0.8 rsync -a" ':' \
  "tarnwick rerun" "'$ours' '$src' '$work/dst'" \
  "rsync -a" "rsync -a '$src/' '$work/rdst/'"

# The same 1 % of the files get a newer time before every command.
find "$src" -type f | awk 'NR % 100 == 7' >"$work/.touched"
stamp=0
touch_some() { stamp=$((stamp + 1)); xargs -d '\n' touch -d "@$(($(date +%s) + stamp * 60))" <"$work/.touched"; }
row "rerun after touching 1 % ($(wc -l <"$work/.touched") files)" "1.0 rsync -a" 'touch_some' \
  "tarnwick rerun" "'$ours' '$src' '$work/dst'" \
  "rsync -a" "rsync -a '$src/' '$work/rdst/'"
same_tree "$src" "$copy"
rm -rf "$work/dst" "$work/rdst"

echo
echo "== $(zip -v | sed -n 2p | sed 's/^ *//'); $("$sevenzip" | sed -n 2p)"
row "one zip archive of the tree" "0.6 zip -r -6" 'rm -rf "$work/zdst" "$work"/*.zip' \
  "tarnwick zip run" "'$ours' '$src' '$work/zdst' zip" \
  "zip -r -6" "cd '$src' && zip -qr -6 '$work/zip.zip' ." \
  "7z a -tzip" "cd '$src' && '$sevenzip' a -tzip '$work/7z.zip' ."
"$ours" "$src" "$work/zdst" zip >/dev/null
(cd "$src" && zip -qr -6 "$work/zip.zip" . && "$sevenzip" a -tzip "$work/7z.zip" . >/dev/null)
awk -v a="$(wc -c <"$work/zdst/tree.zip")" -v b="$(wc -c <"$work/zip.zip")" -v c="$(wc -c <"$work/7z.zip")" \
  'BEGIN { printf "  sizes: ours %d, zip -6 %d (ours / zip %.4f: %s), 7z %d\n", a, b, a / b, (a / b <= 1.02) ? "within 2 %" : "NOT within 2 %", c }'
if "$sevenzip" t "$work/zdst/tree.zip" >/dev/null; then echo "  check: 7z t finds our archive sound"; else echo "  CHECK FAILED: 7z t"; fi
rm -rf "$work/zdst" "$work"/*.zip

echo
echo "== $(pigz --version 2>&1)"
# pigz works in place: on a tree of hard links it leaves the source alone.
row "per-file .gz of the tree" "1.2 pigz -6" 'rm -rf "$work/dst" "$work/pdst"' \
  "tarnwick .gz" "'$ours' '$src' '$work/dst' gz" \
  "pigz -6" "cp -al '$src' '$work/pdst' && pigz -6 -f -r '$work/pdst'"
rm -rf "$work/dst" "$work/pdst"

big=$((files >= 40000 ? 4096 : 1024))
mkdir -p "$work/one"
head -c $((big << 20)) /dev/urandom >"$work/one/large.bin"
row "one file of $big MiB" "1.0 dd conv=fsync" 'rm -rf "$work/dst" "$work/dd.bin"' \
  "tarnwick (durable)" "'$ours' '$work/one' '$work/dst'" \
  "dd conv=fsync" "dd if='$work/one/large.bin' of='$work/dd.bin' bs=4M conv=fsync status=none"
rm -rf "$work/one" "$work/dst" "$work/dd.bin"

# Tiny files, so the count and not the bytes decides.
tiny() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(d)
    with open(os.path.join(d, "f%06d.txt" % i), "wb") as f:
        f.write(b"x" * (50 + i % 200))
PY
}
few=$((files / 4)) many=$((files * 4))
tiny "$work/few" "$few"
tiny "$work/many" "$many"
rm -rf "$work/dst"
timed "'$ours' '$work/few' '$work/dst'"
kfew=$PEAK_KB
rm -rf "$work/dst"
timed "'$ours' '$work/many' '$work/dst'"
kmany=$PEAK_KB
echo
echo "== memory of a first backup"
awk -v a="$kfew" -v b="$kmany" -v f="$few" -v m="$many" 'BEGIN {
  printf "  peak RSS %d files %8.1f MiB, %d files %8.1f MiB: ratio %.3f   goal <= 1.50: %s\n",
    f, a / 1024, m, b / 1024, b / a, (b / a <= 1.5) ? "met" : "NOT MET" }'
