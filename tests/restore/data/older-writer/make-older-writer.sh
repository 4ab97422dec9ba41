#!/usr/bin/env bash
# Makes the backups in this folder with the suite's own writer as it was
# before zip entries were marked as made on Unix (names in code page 437,
# "\" taken for a folder separator, link descriptors with absolute targets).
# It was run once with that build; running it again with a later build
# would write the newer forms, so keep the files as they are. The backups
# go into backups.tar (their names are not all UTF-8); restored-*.txt are
# listing.py's view of what the restore of that build gave back.
#   make-older-writer.sh <build>/main/tarnwick
set -euo pipefail
tarnwick=$1
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/tn-older-writer
rm -rf "$work"
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
src=$work/src
mkdir -p "$src/sub/deep" "$src/empty"
printf 'plain\n' > "$src/plain.txt"
printf 'cp437\n' > "$src/naïve café.txt"
printf 'utf-8 only\n' > "$src/日本語.txt"
printf 'latin-1 e-acute\n' > "$src/caf$(printf '\351').txt"
printf 'back slash\n' > "$src/back\\slash.txt"
printf 'inner\n' > "$src/sub/inner.txt"
printf 'deep\n' > "$src/sub/deep/deep.txt"
printf 'a user file, not a descriptor\n' > "$src/sub/a.tnlink"
printf 'a user file, not encrypted\n' > "$src/sub/z.enc"
ln -s deep "$src/sub/rel-dir"
ln -s "$src/sub/deep" "$src/abs-dir"
touch -d '2021-03-04 05:06:08' "$src"/*.txt "$src"/sub/*.txt "$src"/sub/deep/*.txt "$src/sub/a.tnlink" "$src/sub/z.enc"
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen TZ=UTC
backup() {  # name, extra global lines
  printf '[Global]\r\nDestination=%s\r\n%bDirCount=1\r\n[Dir000]\r\nSource=%s\r\nEnabled=1\r\nBackupMode=1\r\n' \
    "$work/$1" "$2" "$src" > "$work/$1.buj"
  chmod 600 "$work/$1.buj"
  "$tarnwick" /force "$work/$1.buj" || echo "exit $? for $1" >&2
}
backup one-zip 'DestMode=4\r\nZipName=Older\r\nCompress=1\r\n'
backup zip-per-folder 'DestMode=7\r\nZipName=Older\r\nCompress=1\r\n'
backup zip-copies 'DestMode=2\r\nCompress=1\r\nCompressAsZip=1\r\nIgnoreJunctions=0\r\n'
cd "$work"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime='2021-03-04 00:00Z' \
  -cf "$here/backups.tar" one-zip zip-per-folder zip-copies
