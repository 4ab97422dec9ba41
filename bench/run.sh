#!/usr/bin/env bash
# Side-by-side timing of the transfer engine and the peer tools on the same
# machine in one run. Every case runs ours and each peer once untimed (so
# each tool's tree is as warm as the others'), then alternately, ROUNDS
# times (default 3); the table shows min and median wall seconds of each and
# every ratio as ours / peer (below 1: we are faster), with sizes and peak
# memory where they matter.
#
#   bench/run.sh [CASE...]    cases: copy sparse zip gzip aes selection backup
#                             taskfile ini walk scan preview viewer window ziprun
#                             devicetree
#                             (default: all); selection is the file
#                             selection of one source entry over 1,000,000
#                             file records (files per second); taskfile
#                             reads 10,000 backup task files against
#                             Python's configparser; ini loads ini files of
#                             10k, 100k and 1M keys; backup is a whole
#                             backup run against cp -a, rsync -a and pigz;
#                             walk the directory walk of a run over 100,000
#                             files against rsync -a --dry-run and find;
#                             scan the editor's count of an entry over the
#                             same tree against find;
#                             preview the selection preview of 100,000
#                             files against find -printf;
#                             viewer opens a 500 MB log in the text viewer;
#                             ziprun is a whole backup run into one zip
#                             archive (layout 4) against zip -r -6 and
#                             7z a -tzip -mx=5 (ZIPRUN_FILES: a subset);
#                             window is the share of the progress window
#                             in a backup of 100,000 small files
#                             ftp uploads 1 GB as one file and as 10,000
#                             files to a local pyftpdlib server against curl -T,
#                             and a backup run of the 10,000 files beside it;
#                             watch starts the watchdog's watch of 100,000
#                             folders against inotifywait -r;
#                             ftptree tarnwick /force of an FTP task
#                             uploading 1,500 files of 4 kB in 15 folders
#                             and one of 300 MB against lftp mirror -R
#                             (curl -T per file without lftp)
#                             restore tarnwick /restore of 40,000 small files
#                             from a plain backup (made by tarnwick /force)
#                             into a new folder against rsync -a (with and
#                             without --fsync)
#                             verify a verification of 40,000 small files
#                             of a plain backup against rsync -rcn over
#                             the same two trees
#                             devicetree the device copier's read of a
#                             folder device of 10,000 and 30,000 objects
#                             (time per 10,000 objects), find beside it
#
# Environment: ROUNDS; BENCH_TREE, a tree made by bench-tree.sh (40,000
# files, 3.3 GB; made in the work folder when unset); TMPDIR for the work
# folder (about 12 GB, plus the copies of the tree). Our copies are always
# durable (flushed before they take their names); the peers run without
# and with their own flush (cp -a + sync, rsync -a --fsync).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD:-$top/build-bench}"  # BENCH_BUILD: a build folder of your own (with TN_BUILD_BENCH=ON)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tn_bench_transfer tn_bench_copy tn_bench_zip tn_bench_ini tn_bench_selection tn_bench_taskfile tn_bench_viewer tn_bench_walk tn_bench_scan tn_bench_preview tn_bench_backup tn_bench_window tn_bench_ftp tn_bench_ftptask tarnwick tn_bench_watch tn_bench_restore tn_bench_verify tn_bench_devicetree -- -j3 >/dev/null
bin="$build/bench"
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/tarnwick.sh"
tn_setup "$build/main/tarnwick" "$work"
sevenzip=$(command -v 7zz || command -v 7z)

# --- timing ------------------------------------------------------------------

# Runs "$@" with its output dropped; sets SECS (wall) and PEAK_KB.
timed() {
  local t0 t1 out="$work/.time"
  t0=$(date +%s.%N)
  /usr/bin/time -f %M -o "$out" "$@" >/dev/null
  t1=$(date +%s.%N)
  SECS=$(awk "BEGIN { printf \"%.4f\", $t1 - $t0 }")
  PEAK_KB=$(tail -1 "$out")
}

# min and median of the numbers on standard input.
stats() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", v[1], m }'; }

# bench_case TITLE PREPARE NAME1 CMD1 NAME2 CMD2 ...: each command (a shell
# string) runs after PREPARE (which cleans its output) once per round, the
# names in turn; the first is ours.
bench_case() {
  local title=$1 prepare=$2
  shift 2
  local names=() cmds=() i r
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  # One untimed run of each first: every tool's tree is equally warm.
  for ((i = 0; i < ${#names[@]}; i++)); do
    : >"$work/.t$i"
    : >"$work/.m$i"
    eval "$prepare"
    sync
    timed bash -c "${cmds[$i]}"
  done
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      eval "$prepare"
      sync
      timed bash -c "${cmds[$i]}"
      echo "$SECS" >>"$work/.t$i"
      echo "$PEAK_KB" >>"$work/.m$i"
    done
  done
  echo
  echo "== $title ($rounds rounds each, alternating; load $(load))"
  printf '  %-34s %9s %9s %10s %14s %14s\n' "" "min s" "median s" "peak MiB" "ours/it (min)" "ours/it (med)"
  local ours omin omed
  read -r omin omed < <(stats <"$work/.t0")
  for ((i = 0; i < ${#names[@]}; i++)); do
    local min med mem
    read -r min med < <(stats <"$work/.t$i")
    mem=$(sort -g "$work/.m$i" | tail -1)
    if [ "$i" -eq 0 ]; then
      printf '  %-34s %9s %9s %10.1f\n' "${names[$i]}" "$min" "$med" "$(awk "BEGIN { print $mem / 1024 }")"
    else
      printf '  %-34s %9s %9s %10.1f %14.2f %14.2f\n' "${names[$i]}" "$min" "$med" \
        "$(awk "BEGIN { print $mem / 1024 }")" "$(awk "BEGIN { print $omin / $min }")" \
        "$(awk "BEGIN { print $omed / $med }")"
    fi
  done
}

size_line() {  # LABEL FILE... : total bytes
  local label=$1
  shift
  printf '  size %-29s %14d bytes\n' "$label" "$(cat "$@" | wc -c)"
}

# --- data ----------------------------------------------------------------------

tree() {
  if [ -n "${BENCH_TREE:-}" ]; then
    echo "$BENCH_TREE"
  else
    [ -d "$work/tree" ] || "$top/../shared/bench/bench-tree.sh" "$work/tree" >/dev/null
    echo "$work/tree"
  fi
}

# The first N files of the tree (name order) as hard links in DIR.
subset() {
  local src=$1 n=$2 dir=$3
  mkdir -p "$dir"
  (cd "$src" && find . -type f | sort >"$work/.files")
  # Hard links where the tree is on the same file system, else copies.
  head -n "$n" "$work/.files" | (cd "$src" && xargs -d '\n' cp -a --link --parents -t "$dir" 2>/dev/null ||
    head -n "$n" "$work/.files" | xargs -d '\n' cp -a --parents -t "$dir")
}

# --- cases ---------------------------------------------------------------------

case_copy() {
  local t
  t=$(tree)
  echo "== $(nproc) cores, $(cp --version | head -1), $(rsync --version | head -1)"
  subset "$t" 1000 "$work/small"
  # Only the small files of the first thousand: the per-file cost.
  find "$work/small" -type f -size +16k -delete
  local n
  n=$(find "$work/small" -type f | wc -l)
  local prep='rm -rf "$work/dst"'
  bench_case "copy of $n small files with metadata" "$prep" \
    "tarnwick (pool, durable batch)" "'$bin/tn_bench_copy' tree '$work/small' '$work/dst'" \
    "cp -a" "cp -a '$work/small' '$work/dst'" \
    "cp -a + sync" "cp -a '$work/small' '$work/dst' && sync" \
    "rsync -a" "rsync -a '$work/small/' '$work/dst/'" \
    "rsync -a --fsync" "rsync -a --fsync '$work/small/' '$work/dst/'"
  bench_case "copy of the tree: $(find "$t" -type f | wc -l) files, $(du -sh "$t" | cut -f1)" "$prep" \
    "tarnwick (pool, durable batch)" "'$bin/tn_bench_copy' tree '$t' '$work/dst'" \
    "cp -a" "cp -a '$t' '$work/dst'" \
    "cp -a + sync" "cp -a '$t' '$work/dst' && sync" \
    "rsync -a" "rsync -a '$t/' '$work/dst/'" \
    "rsync -a --fsync" "rsync -a --fsync '$t/' '$work/dst/'"
  "$bin/tn_bench_copy" tree "$t" "$work/dst" >/dev/null
  if rsync -rcnO --itemize-changes "$t/" "$work/dst/" | grep -q .; then
    echo "  CHECK FAILED: the copy differs from the tree"
  else
    echo "  check: rsync -rc finds the copy identical to the tree"
  fi
  rm -rf "$work/dst" "$work/small"
}

# A backup run of the tree in plain form against cp -a and rsync -a into
# fresh folders, its no-change rerun against rsync's, and the .gz form
# against tar | pigz -6.
case_backup() {
  local t
  t=$(tree)
  local prep='rm -rf "$work/dst"'
  bench_case "backup run of the tree, plain: $(find "$t" -type f | wc -l) files, $(du -sh "$t" | cut -f1)" "$prep" \
    "tarnwick backup (durable batches)" "'$bin/tn_bench_backup' '$t' '$work/dst'" \
    "cp -a" "cp -a '$t' '$work/dst'" \
    "cp -a + sync" "cp -a '$t' '$work/dst' && sync" \
    "rsync -a" "rsync -a '$t/' '$work/dst/'"
  rm -rf "$work/dst" "$work/rdst"
  "$bin/tn_bench_backup" "$t" "$work/dst" >/dev/null
  rsync -a "$t/" "$work/rdst/"
  if rsync -rcn --itemize-changes "$t/" "$work/dst/" | grep -q .; then
    echo "  CHECK FAILED: the backup differs from the tree"
  else
    echo "  check: rsync -rcn finds the backup identical to the tree"
  fi
  bench_case "no-change rerun of the tree" ':' \
    "tarnwick backup rerun" "'$bin/tn_bench_backup' '$t' '$work/dst'" \
    "rsync -a rerun" "rsync -a '$t/' '$work/rdst/'"
  rm -rf "$work/dst" "$work/rdst"
  if command -v pigz >/dev/null; then
    bench_case "backup run of the tree, .gz form" 'rm -rf "$work/dst" "$work/tree.tgz"' \
      "tarnwick backup .gz" "'$bin/tn_bench_backup' '$t' '$work/dst' gz" \
      "tar | pigz -6" "tar -cf - -C '$t' . | pigz -6 >'$work/tree.tgz'"
  fi
  rm -rf "$work/dst" "$work/tree.tgz"
}

# 40,000 files of 200 to 6000 random bytes in 200 folders.
make_small40k() {
  python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
for d in range(200):
    folder = os.path.join(root, "d%03d" % (d // 20), "s%03d" % d)
    os.makedirs(folder)
    for f in range(200):
        with open(os.path.join(folder, "f%03d.txt" % f), "wb") as out:
            out.write(os.urandom(random.randint(200, 6000)))
PY
}

case_restore() {
  local src="$work/small40k"
  [ -d "$src" ] || make_small40k "$src"
  rm -rf "$work/rbackup"
  mkdir "$work/rbackup"
  backup_task "$work/rbackup.buj" "$src" "$work/rbackup"
  eval "$TN /force '$work/rbackup.buj'" >/dev/null 2>&1
  local backup="$work/rbackup"
  restore_task "$work/restore.rsj" "$backup" "$work/rout"
  bench_case "restore of $(find "$backup" -type f | wc -l) small files from a plain backup" \
    'rm -rf "$work/rout"' \
    "tarnwick /restore (durable)" "$TN /restore '$work/restore.rsj'" \
    "rsync -a" "rsync -a '$backup/' '$work/rout/'" \
    "rsync -a --fsync" "rsync -a --fsync '$backup/' '$work/rout/'"
  rm -rf "$work/rout"
  eval "$TN /restore '$work/restore.rsj'" >/dev/null 2>&1
  if rsync -rcnlt --delete --itemize-changes "$src/" "$work/rout/" | grep -q .; then
    echo "  CHECK FAILED: the restored tree differs from the source"
  else
    echo "  check: rsync -rcnlt --delete finds the restored tree identical to the source"
  fi
  rm -rf "$work/rout" "$work/rbackup"
}

case_verify() {
  local src="$work/small40k"
  [ -d "$src" ] || make_small40k "$src"
  rm -rf "$work/vbackup"
  "$bin/tn_bench_backup" "$src" "$work/vbackup" >/dev/null
  local top
  top=$(find "$work/vbackup" -name f000.txt -path '*d000/s000/*' | head -1)
  top=${top%/d000/s000/f000.txt}
  bench_case "verification of $(find "$work/vbackup" -type f | wc -l) small files of a plain backup" ':' \
    "tarnwick verify" "'$bin/tn_bench_verify' '$top' '$src'" \
    "rsync -rcn" "rsync -rcn '$top/' '$src/'"
  "$bin/tn_bench_verify" "$top" "$src" >/dev/null && echo "  check: every file verified" ||
    echo "  CHECK FAILED: the verification found differences"
  rm -rf "$work/vbackup"
}

case_sparse() {
  local src="$work/sparse.img"
  truncate -s 4G "$src"
  for at in 0 1024 3000 4095; do
    head -c 1048576 /dev/urandom | dd of="$src" bs=1M seek="$at" conv=notrunc status=none
  done
  bench_case "copy of a sparse 4 GiB file (4 MiB of data)" 'rm -f "$work/sparse.copy"' \
    "tarnwick (worker, flushed)" "'$bin/tn_bench_copy' file '$src' '$work/sparse.copy'" \
    "cp -a" "cp -a '$src' '$work/sparse.copy'" \
    "cp -a + sync" "cp -a '$src' '$work/sparse.copy' && sync"
  "$bin/tn_bench_copy" file "$src" "$work/sparse.copy" >/dev/null
  echo "  allocated: source $(du -k "$src" | cut -f1) KiB, copy $(du -k "$work/sparse.copy" | cut -f1) KiB"
  rm -f "$src" "$work/sparse.copy"
}

case_zip() {
  local t
  t=$(tree)
  subset "$t" 10000 "$work/zipsrc"
  echo "== $(zip -v | sed -n 2p | sed 's/^ *//'), $("$sevenzip" | sed -n 2p)"
  bench_case "zip of 10,000 files, level 6 ($(du -sh "$work/zipsrc" | cut -f1))" 'rm -f "$work"/*.zip' \
    "tarnwick TZipWrite" "'$bin/tn_bench_zip' '$work/zipsrc' '$work/ours.zip'" \
    "zip -r -6" "cd '$work/zipsrc' && zip -qr -6 '$work/zip.zip' ." \
    "7z a -tzip -mx=5" "cd '$work/zipsrc' && '$sevenzip' a -tzip -mx=5 '$work/7z.zip' ."
  "$bin/tn_bench_zip" "$work/zipsrc" "$work/ours.zip" >/dev/null
  (cd "$work/zipsrc" && zip -qr -6 "$work/zip.zip" . && "$sevenzip" a -tzip -mx=5 "$work/7z.zip" . >/dev/null)
  size_line "tarnwick" "$work/ours.zip"
  size_line "zip -r -6" "$work/zip.zip"
  size_line "7z -mx=5" "$work/7z.zip"
  rm -rf "$work/zipsrc" "$work"/*.zip
}

case_gzip() {
  mkdir -p "$work/gz" "$work/gzout"
  # Five files of 200 MB: text of the bench tree's kind with random runs.
  python3 - "$work/gz" <<'PY'
import os, random, sys
random.seed(7)
words = 'alpha beta gamma delta backup file copy archive zip gzip tree node value data list item'.split()
for i in range(5):
    with open(os.path.join(sys.argv[1], 'part%d.dat' % i), 'wb') as f:
        left = 200_000_000
        while left > 0:
            chunk = (' '.join(random.choice(words) for _ in range(20000))).encode() + os.urandom(4096)
            f.write(chunk[:left])
            left -= len(chunk)
PY
  local files=("$work"/gz/part*.dat)
  echo "== $(pigz --version 2>&1), $(gzip --version | head -1)"
  bench_case "gzip of 5 x 200 MB, one .gz per file, level 6" 'rm -f "$work"/gzout/*' \
    "tarnwick (.gz worker)" "'$bin/tn_bench_transfer' gz '$work/gzout' ${files[*]}" \
    "pigz -6" "for f in ${files[*]}; do pigz -6 -c \"\$f\" >'$work/gzout/'\$(basename \"\$f\").gz; done" \
    "gzip -6" "for f in ${files[*]}; do gzip -6 -c \"\$f\" >'$work/gzout/'\$(basename \"\$f\").gz; done"
  "$bin/tn_bench_transfer" gz "$work/gzout" "${files[@]}" >/dev/null
  size_line "tarnwick" "$work"/gzout/*.gz
  gzip -t "$work"/gzout/*.gz && echo "  check: gzip -t accepts our .gz files"
  rm -f "$work"/gzout/*
  for f in "${files[@]}"; do pigz -6 -c "$f" >"$work/gzout/$(basename "$f").gz"; done
  size_line "pigz -6" "$work"/gzout/*.gz
  rm -rf "$work/gz" "$work/gzout"
}

case_aes() {
  local src="$work/random-1GiB"
  openssl rand -out "$src" $((1024 * 1024 * 1024))
  echo "== $(openssl version)"
  local key iv
  key=$(printf '7%.0s' $(seq 64))
  iv=$(printf '0%.0s' $(seq 32))
  bench_case "AES-256 of 1 GiB into a file (ours: .enc with HMAC-SHA1; openssl: CTR only)" 'rm -f "$work/out.enc"' \
    "tarnwick (.enc worker)" "'$bin/tn_bench_transfer' enc '$src' '$work/out.enc'" \
    "openssl enc -aes-256-ctr" "openssl enc -aes-256-ctr -K $key -iv $iv -in '$src' -out '$work/out.enc'" \
    "openssl enc ... + sync" "openssl enc -aes-256-ctr -K $key -iv $iv -in '$src' -out '$work/out.enc' && sync"
  rm -f "$src" "$work/out.enc"
}

case_selection() {
  echo
  "$bin/tn_bench_selection"
}

case_ini() {
  echo
  "$bin/tn_bench_ini" "$work"
}

case_taskfile() {
  echo
  "$bin/tn_bench_taskfile" "$work"
}

case_viewer() {
  echo
  TMPDIR="$work" "$bin/tn_bench_viewer" 500
}

case_watch() {
  echo
  "$bin/tn_bench_watch" 100000 "$work"
}

case_walk() {
  echo
  "$bin/tn_bench_walk" 100000 "$work"
}

case_devicetree() {
  echo
  "$bin/tn_bench_devicetree" 10000 30000 "$work"
}

case_scan() {
  echo
  "$bin/tn_bench_scan" 100000 "$work"
}

case_preview() {
  echo
  "$bin/tn_bench_preview" 100000 "$work/preview"
}

# A backup run of the tree into one zip archive against zip -r -6 and
# 7z a -tzip -mx=5 of the same files; sizes, and 7z t of our archive.
case_ziprun() {
  local t src
  t=$(tree)
  src=$t
  if [ -n "${ZIPRUN_FILES:-}" ]; then
    subset "$t" "$ZIPRUN_FILES" "$work/ziprunsrc"
    src="$work/ziprunsrc"
  fi
  local title
  title="backup run into one zip: $(find "$src" -type f | wc -l) files, $(du -sh "$src" | cut -f1)"
  echo "== $(zip -v | sed -n 2p | sed 's/^ *//'), $("$sevenzip" | sed -n 2p)"
  bench_case "$title" 'rm -rf "$work/zdst" "$work"/*.zip' \
    "tarnwick zip run" "'$bin/tn_bench_backup' '$src' '$work/zdst' zip" \
    "zip -r -6" "cd '$src' && zip -qr -6 '$work/zip.zip' ." \
    "7z a -tzip -mx=5" "cd '$src' && '$sevenzip' a -tzip -mx=5 '$work/7z.zip' ."
  rm -rf "$work/zdst" "$work"/*.zip
  "$bin/tn_bench_backup" "$src" "$work/zdst" zip >/dev/null
  (cd "$src" && zip -qr -6 "$work/zip.zip" . && "$sevenzip" a -tzip -mx=5 "$work/7z.zip" . >/dev/null)
  size_line "tarnwick zip run" "$work/zdst/tree.zip"
  size_line "zip -r -6" "$work/zip.zip"
  size_line "7z -mx=5" "$work/7z.zip"
  awk -v a="$(wc -c <"$work/zdst/tree.zip")" -v b="$(wc -c <"$work/zip.zip")" \
    'BEGIN { printf "  size ours / zip -6: %.4f\n", a / b }'
  if "$sevenzip" t "$work/zdst/tree.zip" >/dev/null; then
    echo "  check: 7z t finds our archive sound"
  else
    echo "  CHECK FAILED: 7z t rejects our archive"
  fi
  rm -rf "$work/zdst" "$work"/*.zip "$work/ziprunsrc"
}

case_window() {
  echo
  "$bin/tn_bench_window" 100000 "$work"
}

case_ftp() {
  local py=/usr/bin/python3 root="$work/ftproot"
  mkdir -p "$root" "$work/ftpsmall"
  head -c 1000000000 /dev/urandom >"$work/one.bin"
  # 10,000 files of 100 kB (1 GB in all), cut from the big one.
  (cd "$work/ftpsmall" && split -b 100000 -a 5 -d "$work/one.bin" f && for f in f*; do mv "$f" "$f.bin"; done)
  coproc FTPD { "$py" "$top/tests/support/ftp_server.py" "$root" "$work/ftp.log" plain /dev/null /dev/null 127.0.0.1 2>/dev/null; }
  local port
  read -r port <&"${FTPD[0]}"
  local url="ftp://ftpuser:S3cret%20pass@127.0.0.1:$port/" prep='rm -rf "$root"/*'
  echo "== FTP uploads to pyftpdlib $("$py" -c 'import pyftpdlib; print(pyftpdlib.__ver__)') on 127.0.0.1, $(curl --version | head -1 | cut -d' ' -f1-2)"
  bench_case "FTP upload of one 1 GB file" "$prep" \
    "tarnwick (TExtFtp)" "'$bin/tn_bench_ftp' 127.0.0.1 $port ftpuser 'S3cret pass' '$work/one.bin'" \
    "curl -T" "curl -sS -T '$work/one.bin' '$url'"
  bench_case "FTP upload of 10,000 files of 100 kB" "$prep" \
    "tarnwick (TExtFtp)" "'$bin/tn_bench_ftp' 127.0.0.1 $port ftpuser 'S3cret pass' '$work/ftpsmall'" \
    "curl -T (one connection)" "curl -sS -T '$work/ftpsmall/f[00000-09999].bin' '$url'"
  bench_case "FTP backup run of 10,000 files of 100 kB" "$prep" \
    "tarnwick (backup run)" "'$bin/tn_bench_backup' '$work/ftpsmall' 'ftp://127.0.0.1:$port/'" \
    "curl -T (one connection)" "curl -sS -T '$work/ftpsmall/f[00000-09999].bin' '$url'"
  eval "exec ${FTPD[1]}>&-"
  wait "$FTPD_PID" 2>/dev/null || true
  rm -rf "$root" "$work/ftpsmall" "$work/one.bin"
}

# A tree of 1,500 small files in 15 folders and one large file, backed up
# by the program (tarnwick /force of an FTP task, settings in a home of its
# own) against lftp mirror -R (or curl -T per file without lftp), each into
# an emptied server folder.
case_ftptree() {
  local py=/usr/bin/python3 root="$work/ftproot" tree="$work/ftptree" home="$work/ftphome"
  mkdir -p "$root" "$home"
  rm -rf "$tree"
  for d in $(seq -w 1 15); do
    mkdir -p "$tree/d$d"
    for f in $(seq -w 1 100); do head -c 4096 /dev/urandom >"$tree/d$d/f$f.bin"; done
  done
  head -c 300000000 /dev/urandom >"$tree/large.bin"
  coproc FTPD { "$py" "$top/tests/support/ftp_server.py" "$root" "$work/ftp.log" plain /dev/null /dev/null 127.0.0.1 2>/dev/null; }
  local port
  read -r port <&"${FTPD[0]}"
  local prep='rm -rf "$root"/* && mkdir -p "$root/t"' peer peername
  if command -v lftp >/dev/null; then
    peername="lftp mirror -R"
    peer="lftp -u 'ftpuser,S3cret pass' -p $port -e 'set net:max-retries 1; mirror -R --no-perms \"$tree\" /t; quit' 127.0.0.1 >/dev/null"
  else
    peername="curl -T per file"
    peer="cd '$tree' && for f in large.bin */*.bin; do curl -sS --ftp-create-dirs -T \"\$f\" \"ftp://ftpuser:S3cret%20pass@127.0.0.1:$port/t/\$f\"; done"
  fi
  local env="env HOME='$home' XDG_CONFIG_HOME='$home/config' XDG_CACHE_HOME='$home/cache' XDG_DATA_HOME='$home/data' QT_QPA_PLATFORM=offscreen"
  eval "$env '$bin/tn_bench_ftptask' '$work/ftptree.buj' '$tree' 127.0.0.1 $port /t"
  local ours="$env '$build/main/tarnwick' /force '/logdir:$work/ftplogs' '$work/ftptree.buj'"
  echo "== FTP tree of 1,500 files of 4 kB in 15 folders and one of 300 MB to pyftpdlib on 127.0.0.1"
  bench_case "FTP backup of a tree of 1,501 files" "$prep" \
    "tarnwick /force (FTP task)" "$ours" \
    "$peername" "$peer"
  # Both put the same files on the server.
  eval "$prep"
  eval "$ours >/dev/null 2>&1" || echo "  CHECK FAILED: the run's exit code is $?"
  if diff -r "$tree" "$root/t" >/dev/null; then echo "  check: the server holds the tree (diff -r)"; else echo "  CHECK FAILED: diff -r finds differences"; fi
  eval "exec ${FTPD[1]}>&-"
  wait "$FTPD_PID" 2>/dev/null || true
  rm -rf "$root" "$tree" "$home"
}

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(copy sparse zip gzip aes ini selection taskfile viewer walk scan preview window backup ziprun watch devicetree)
echo "== machine: $(nproc) cores, $(free -g | awk '/Mem/ { print $2 }') GB; $(uname -r)"
for c in "${cases[@]}"; do
  "case_$c"
done
