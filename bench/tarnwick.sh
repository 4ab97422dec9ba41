# Sourced by bench/speed.sh and bench/run.sh: runs of the real program as a
# user starts them (tarnwick /force task.buj, tarnwick /restore task.rsj)
# with task files written by hand, settings and log in a home of their own,
# no display. The runs write their task files back as they always do.

# tn_setup TARNWICK WORK: sets TN, the command line to start the program with.
tn_setup() {
  local home="$2/home"
  mkdir -p "$home/config" "$home/cache" "$home/data"
  TN="env -u DISPLAY -u WAYLAND_DISPLAY HOME='$home' XDG_CONFIG_HOME='$home/config' XDG_CACHE_HOME='$home/cache' XDG_DATA_HOME='$home/data' QT_QPA_PLATFORM=offscreen '$1'"
}

# backup_task FILE SRC DST [KEY=VALUE...]: what SRC holds backed up into DST
# with modes, owners, times and extended attributes (as cp -a and rsync -a
# keep them); more [Global] keys after DST.
backup_task() {
  local file=$1 src=$2 dst=$3
  shift 3
  {
    printf '[Global]\nDestination=%s\nDestMode=2\nCopyPermissions=1\nCopyAltStreams=1\n' "$dst"
    local kv
    for kv in "$@"; do printf '%s\n' "$kv"; done
    printf 'DirCount=1\n\n[Dir000]\nSource=%s\nEnabled=1\nBackupMode=1\n' "$src"
  } >"$file"
  chmod 600 "$file"
}

# restore_task FILE BACKUP DST: every file of the plain backup folder BACKUP
# into DST with modes, owners, times and extended attributes.
restore_task() {
  printf '[Restore]\nSource=%s\nDestDir=%s\nOverwrite=0\nCopyPermissions=1\nCopyAltStreams=1\n' "$2" "$3" >"$1"
  chmod 600 "$1"
}

# can_drop_caches: true when this machine lets us drop the page cache.
can_drop_caches() { [ -w /proc/sys/vm/drop_caches ] && (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; }
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }

# load: the load averages of the machine, for each figure.
load() { cut -d' ' -f1-3 /proc/loadavg; }
