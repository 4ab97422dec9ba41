#!/usr/bin/env bash
# The speed of the real program against the tools users compare it with:
# tarnwick /force task.buj and tarnwick /restore task.rsj, the task files
# written by hand, each row ours and its peers alternately, ROUNDS times
# (default 3), medians; every command runs once untimed first, so each
# tool's tree is as warm as the others'.
#
#   first plain backup        cp -a, cp -a && sync, rsync -a
#   unchanged rerun           rsync -a, caches warm
#   unchanged rerun           rsync -a, caches dropped before every run
#                             (the next day's run; only where this machine
#                             lets us drop them, the row says so otherwise)
#   rerun after rewriting 1 % rsync -a
#   restore into a new folder rsync -a
#   one zip archive           zip -r -6, 7zz a -tzip -mx5 (and the sizes)
#   per-file .gz              pigz -6 over the same files
#   one large file            dd conv=fsync
#   memory                    peak RSS of a first backup at 16 x the files
#
#   bench/speed.sh [FILES]    FILES: small files of the tree, and three large
#                             ones (default 10000; 40000 is the full size,
#                             1.6 GB). The memory row compares FILES/4 and
#                             4 x FILES tiny files; the large file has
#                             1 GiB (4 GiB from 40000 files on).
#
# Environment: ROUNDS; BENCH_BUILD, a build folder of your own (Release,
# made when missing); BENCH_OURS, a tarnwick built elsewhere (an older one,
# to compare) instead of building; TMPDIR for the work folder (about three
# times the tree and the large file). Ours is always durable; the peers are
# not unless the row says so. A ratio is ours / peer: below 1 we are
# faster. Each row names the load averages before and after it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/tarnwick.sh"
files=${1:-10000}
rounds=${ROUNDS:-3}
build="${BENCH_BUILD:-$top/build-bench}"
ours=${BENCH_OURS:-}
if [ -z "$ours" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON -DTN_BUILD_TESTS=OFF >/dev/null
  fi
  nice cmake --build "$build" --target tarnwick -- -j3 >/dev/null
  ours="$build/main/tarnwick"
fi
for tool in rsync zip pigz /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup.sh installs it)" >&2; exit 2; }
done
command -v 7zz >/dev/null || command -v 7z >/dev/null || { echo "missing: 7zz or 7z" >&2; exit 2; }
sevenzip=$(command -v 7zz || command -v 7z)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tn_setup "$ours" "$work"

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

# row TITLE GOALS PREPARE NAME1 CMD1 NAME2 CMD2 ...: PREPARE runs before each
# command of each round (and a sync after it), and before the untimed run of
# each command that comes first; the first command is ours. GOALS holds
# "RATIO PEER" pairs separated by ";" ("0.7 cp -a && sync; keep rsync -a"):
# the ratio ours / PEER should stay at or below RATIO ("keep": no goal).
row() {
  local title=$1 goals=$2 prepare=$3
  shift 3
  local names=() cmds=() i r before
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  before=$(load)
  for ((i = 0; i < ${#names[@]}; i++)); do
    : >"$work/.t$i"
    eval "$prepare"
    sync
    timed "${cmds[$i]}"
  done
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      eval "$prepare"
      sync
      timed "${cmds[$i]}"
      echo "$SECS" >>"$work/.t$i"
    done
  done
  echo
  echo "== $title (load $before, after $(load))"
  local m0 m
  m0=$(median <"$work/.t0")
  printf '  %-28s %9.3f s\n' "${names[0]}" "$m0"
  for ((i = 1; i < ${#names[@]}; i++)); do
    m=$(median <"$work/.t$i")
    local mark="" goal
    while IFS= read -r goal; do
      goal=$(echo "$goal" | sed 's/^ *//; s/ *$//')
      [ "${goal#* }" = "${names[$i]}" ] || continue
      if [ "${goal%% *}" = keep ]; then
        mark="goal: keep"
      else
        mark=$(awk -v a="$m0" -v b="$m" -v g="${goal%% *}" 'BEGIN { printf "goal <= %.2f: %s", g, (a / b <= g) ? "met" : "NOT MET" }')
      fi
    done < <(echo "$goals" | tr ';' '\n')
    printf '  %-28s %9.3f s   ratio %6.3f   %s\n' "${names[$i]}" "$m" "$(awk "BEGIN { print $m0 / $m }")" "$mark"
  done
}

# Checks that DST holds the files of SRC byte for byte, with their links,
# modes and times, and nothing else.
same_tree() {
  if rsync -rcnlt --delete --itemize-changes "$1/" "$2/" | grep -q .; then
    echo "  CHECK FAILED: $2 differs from $1"
    rsync -rcnlt --delete --itemize-changes "$1/" "$2/" | head -5
  else
    echo "  check: rsync -rcnlt --delete finds $3 identical to the source"
  fi
}

echo "== machine: $(nproc) cores, $(free -g | awk '/Mem/ { print $2 }') GB, $(uname -r); $rounds rounds, medians"
echo "== $("$sevenzip" | sed -n 2p | sed 's/^ *//'); $(rsync --version | head -1); $(cp --version | head -1)"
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

# Our backups land in DST itself (the task's DestMode=2).
backup_task "$work/plain.buj" "$src" "$work/dst"
backup="$work/dst"
row "first plain backup: $summary" "0.7 cp -a && sync; keep rsync -a" 'rm -rf "$work/dst" "$work/cdst" && mkdir "$work/dst"' \
  "tarnwick /force (durable)" "$TN /force '$work/plain.buj'" \
  "cp -a" "cp -a '$src' '$work/cdst'" \
  "cp -a && sync" "cp -a '$src' '$work/cdst' && sync" \
  "rsync -a" "rsync -a '$src/' '$work/cdst/'"
rm -rf "$work/dst" "$work/cdst" "$work/rdst"
mkdir "$work/dst"
eval "$TN /force '$work/plain.buj'" >/dev/null 2>&1
same_tree "$src" "$backup" "the backup"
rsync -a "$src/" "$work/rdst/"

row "unchanged rerun, caches warm" "0.6 rsync -a" ':' \
  "tarnwick /force" "$TN /force '$work/plain.buj'" \
  "rsync -a" "rsync -a '$src/' '$work/rdst/'"

if can_drop_caches; then
  row "unchanged rerun, caches dropped before each run" "0.8 rsync -a" 'drop_caches' \
    "tarnwick /force" "$TN /force '$work/plain.buj'" \
    "rsync -a" "rsync -a '$src/' '$work/rdst/'"
else
  echo
  echo "== unchanged rerun, caches dropped before each run: not measured, this machine does not let us drop the caches (/proc/sys/vm/drop_caches needs root and a writable /proc/sys)"
fi

# The same 1 % of the files get new bytes before every command, a size
# that differs from their last two, and a time at least 4 s after the one
# before (the rewrite waits for it, untimed): a tool that compares times
# within a tolerance of seconds (ours: 2 s by default) sees every change.
find "$src" -type f | awk 'NR % 100 == 7' >"$work/.rewritten"
stamp=0
rewrite_some() {
  stamp=$((stamp + 1))
  python3 - "$work/.rewritten" "$stamp" "$work/.rewrite-time" <<'PY'
import os, sys, time
stamp, last = int(sys.argv[2]), sys.argv[3]
if os.path.exists(last):
    time.sleep(max(0.0, float(open(last).read()) + 4 - time.time()))
mark = b'rewritten %08d ' % stamp
for name in open(sys.argv[1]).read().splitlines():
    with open(name, 'r+b') as f:
        size = os.fstat(f.fileno()).st_size - (stamp - 1) % 3
        f.write(mark)
        f.truncate(size + stamp % 3)
open(last, 'w').write(repr(time.time()))
PY
}
row "rerun after rewriting 1 % ($(wc -l <"$work/.rewritten") files)" "0.8 rsync -a" 'rewrite_some' \
  "tarnwick /force" "$TN /force '$work/plain.buj'" \
  "rsync -a" "rsync -a '$src/' '$work/rdst/'"
# The last rewrite came after our last run.
eval "$TN /force '$work/plain.buj'" >/dev/null 2>&1
same_tree "$src" "$backup" "the backup"
rm -rf "$work/rdst"

restore_task "$work/plain.rsj" "$backup" "$work/rout"
row "restore of the whole backup into a new folder" "0.5 rsync -a" 'rm -rf "$work/rout"' \
  "tarnwick /restore (durable)" "$TN /restore '$work/plain.rsj'" \
  "rsync -a" "rsync -a '$backup/' '$work/rout/'"
rm -rf "$work/rout"
eval "$TN /restore '$work/plain.rsj'" >/dev/null 2>&1
same_tree "$src" "$work/rout" "the restored tree"
rm -rf "$work/dst" "$work/rout"

echo
echo "== $(zip -v | sed -n 2p | sed 's/^ *//'); $("$sevenzip" | sed -n 2p | sed 's/^ *//')"
backup_task "$work/zip.buj" "$src" "$work/zdst" DestMode=4 ZipName=tree Compress=1
row "one zip archive of the tree" "keep zip -r -6; 0.3 7zz -mx5" 'rm -rf "$work/zdst" "$work"/*.zip && mkdir "$work/zdst"' \
  "tarnwick /force zip" "$TN /force '$work/zip.buj'" \
  "zip -r -6" "cd '$src' && zip -qr -6 '$work/zip.zip' ." \
  "7zz -mx5" "cd '$src' && '$sevenzip' a -tzip -mx5 '$work/7z.zip' ."
rm -rf "$work/zdst" "$work"/*.zip
mkdir "$work/zdst"
eval "$TN /force '$work/zip.buj'" >/dev/null 2>&1
(cd "$src" && zip -qr -6 "$work/zip.zip" . && "$sevenzip" a -tzip -mx5 "$work/7z.zip" . >/dev/null)
awk -v a="$(wc -c <"$work/zdst/tree.zip")" -v b="$(wc -c <"$work/zip.zip")" -v c="$(wc -c <"$work/7z.zip")" \
  'BEGIN { printf "  sizes: ours %d, zip -6 %d, 7zz -mx5 %d; ours / zip %.4f, ours / 7zz %.4f\n", a, b, c, a / b, a / c }'
if "$sevenzip" t "$work/zdst/tree.zip" >/dev/null; then echo "  check: 7zz t finds our archive sound"; else echo "  CHECK FAILED: 7zz t"; fi
rm -rf "$work/zdst" "$work"/*.zip

echo
echo "== $(pigz --version 2>&1)"
backup_task "$work/gz.buj" "$src" "$work/dst" Compress=1
# pigz works in place: on a tree of hard links it leaves the source alone.
row "per-file .gz of the tree" "1.2 pigz -6" 'rm -rf "$work/dst" "$work/pdst" && mkdir "$work/dst"' \
  "tarnwick /force .gz" "$TN /force '$work/gz.buj'" \
  "pigz -6" "cp -al '$src' '$work/pdst' && pigz -6 -f -r '$work/pdst'"
rm -rf "$work/dst" "$work/pdst"

big=$((files >= 40000 ? 4096 : 1024))
mkdir -p "$work/one"
head -c $((big << 20)) /dev/urandom >"$work/one/large.bin"
backup_task "$work/one.buj" "$work/one" "$work/dst"
row "one file of $big MiB" "1.0 dd conv=fsync" 'rm -rf "$work/dst" "$work/dd.bin" && mkdir "$work/dst"' \
  "tarnwick /force (durable)" "$TN /force '$work/one.buj'" \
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
backup_task "$work/few.buj" "$work/few" "$work/dst"
backup_task "$work/many.buj" "$work/many" "$work/dst"
rm -rf "$work/dst" && mkdir "$work/dst"
timed "$TN /force '$work/few.buj'"
kfew=$PEAK_KB
rm -rf "$work/dst" && mkdir "$work/dst"
timed "$TN /force '$work/many.buj'"
kmany=$PEAK_KB
echo
echo "== memory of a first backup"
awk -v a="$kfew" -v b="$kmany" -v f="$few" -v m="$many" 'BEGIN {
  printf "  peak RSS %d files %8.1f MiB, %d files %8.1f MiB: ratio %.3f   goal <= 1.50: %s\n",
    f, a / 1024, m, b / 1024, b / a, (b / a <= 1.5) ? "met" : "NOT MET" }'
