#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing:
# with "programs" only those the programs need (above "[tests]"), else all.
# Runs apt-get update only when something has to be installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-all}" in
  programs) list=$(sed -e '/^\[tests\]/,$d' "$here/packages.txt") ;;
  all) list=$(cat "$here/packages.txt") ;;
  *) echo "usage: $0 [programs|all]" >&2; exit 2 ;;
esac

missing=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^\[.*\]$/d' <<<"$list")

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
