#!/usr/bin/env bash
# Installs what the programs need, builds them (not the tests), and starts
# the main program: with arguments it passes them on; without, it opens the
# main window on a display, and where there is none (CI) it backs up the
# example task.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" programs
"$top/scripts/build.sh" programs
prog="$top/build/main/tarnwick"
if [ "$#" -gt 0 ]; then
  exec "$prog" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$prog"
fi
echo "run: no display (DISPLAY, WAYLAND_DISPLAY): backing up the example task without the main window"

# The run updates its task file (counters, last backup), so it runs a copy.
work="$top/build/example"
mkdir -p "$work"
cp "$top/examples/example.buj" "$work/example.buj"
cd "$top"
status=0
"$prog" /force "/logdir:$work/logs" "$work/example.buj" || status=$?
echo
echo "run: example task   $work/example.buj (from examples/example.buj)"
echo "run: backed up      $top/examples/sample-files"
echo "run: into           $top/build/example-backup"
echo "run: log            $work/logs/tarnwick.log"
echo "run: exit code      $status"
exit "$status"
