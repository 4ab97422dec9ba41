#!/usr/bin/env bash
# Extracts the translatable texts of each text domain and merges them into
# every locale/<language>/<domain>.po (new texts arrive untranslated, texts
# no longer used are kept as obsolete entries at the end).
#   Units   : _() and N_() of the shared libraries
#   RTL     : RtlText() and N_RTL(), standard captions and titles
#   dialogs : DialogText(), the literal texts of the shared dialogs
#   default : _() and N_() of the programs themselves
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
pot_dir=$(mktemp -d)
trap 'rm -rf "$pot_dir"' EXIT

extract() {  # domain, keywords..., -- , folders...
  local domain=$1; shift
  local keys=()
  while [ "$1" != "--" ]; do keys+=("--keyword=$1"); shift; done
  shift
  [ $# -gt 0 ] || return 0
  local files
  files=$(find "$@" -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
  [ -n "$files" ] || return 0
  # shellcheck disable=SC2086
  xgettext --c++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file \
    --package-name=Tarnwick --msgid-bugs-address=none -k "${keys[@]}" \
    -o "$pot_dir/$domain.pot" $files
  [ -f "$pot_dir/$domain.pot" ] && sed -i "s/charset=CHARSET/charset=UTF-8/" "$pot_dir/$domain.pot"
  return 0
}

libs=(platform foundation transfer services ui)
progs=(main programs)
existing() { for d in "$@"; do [ -d "$d" ] && echo "$d"; done; }

extract Units _ N_ -- $(existing "${libs[@]}")
extract RTL RtlText N_RTL -- $(existing "${libs[@]}")
extract dialogs DialogText -- $(existing "${libs[@]}")
extract default _ N_ -- $(existing "${progs[@]}")

for pot in "$pot_dir"/*.pot; do
  domain=$(basename "$pot" .pot)
  for lang_dir in locale/*/; do
    po="$lang_dir$domain.po"
    if [ -f "$po" ]; then
      msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file "$po" "$pot"
    else
      msginit --no-translator --locale="$(basename "$lang_dir")" -i "$pot" -o "$po" 2>/dev/null
    fi
  done
done
