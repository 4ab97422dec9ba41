#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
prog="$top/build/main/tarnwick"
if [ ! -x "$prog" ]; then
  echo "run: the libraries are built; there is no tarnwick program yet."
  exit 0
fi
exec "$prog" "$@"
