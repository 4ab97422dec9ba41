#!/usr/bin/env bash
# Extracts the translatable texts of each text domain and merges them into
# every locale/<language>/<domain>.po (new texts arrive untranslated, texts
# no longer used are kept as obsolete entries at the end).
#   Units   : _() and N_() of the shared libraries, and the design texts of
#             the shared forms that translate themselves in "default"
#   RTL     : RtlText() and N_RTL(), standard captions and titles
#   dialogs : DialogText(), and the design texts of every form that
#             translates itself in "dialogs"
#   default : _() and N_() of the programs, their engines and forms, and the
#             design texts of the forms that translate themselves in "default"
# A form's design texts are the literals it gives its widgets (setText,
# setWindowTitle, new QLabel("..."), ...); the form translation looks them up
# when the form is made.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
pot_dir=$(mktemp -d)
trap 'rm -rf "$pot_dir"' EXIT

extract() {  # output, keywords..., -- , files...
  local out=$1; shift
  local keys=()
  while [ "$1" != "--" ]; do keys+=("--keyword=$1"); shift; done
  shift
  [ $# -gt 0 ] || return 0
  xgettext --c++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file \
    --package-name=Tarnwick --msgid-bugs-address=none -k "${keys[@]}" -o "$out" "$@"
  [ -f "$out" ] && sed -i "s/charset=CHARSET/charset=UTF-8/" "$out"
  return 0
}

design() {  # output, files...
  local out=$1; shift
  [ $# -gt 0 ] || return 0
  python3 scripts/extract-design-texts.py "$out" "$@"
}

join_pots() {  # domain, parts...
  local domain=$1; shift
  local parts=()
  for p in "$@"; do [ -f "$p" ] && parts+=("$p"); done
  [ ${#parts[@]} -gt 0 ] || return 0
  msgcat --use-first -o "$pot_dir/$domain.pot" "${parts[@]}"
}

libs=(platform foundation transfer services ui)
progs=(main programs backup editor restore scheduling)
sources() { for d in "$@"; do [ -d "$d" ] && find "$d" \( -name '*.cpp' -o -name '*.h' \); done | sort; }
mapfile -t lib_files < <(sources "${libs[@]}")
mapfile -t prog_files < <(sources "${progs[@]}")
# Forms that translate themselves in "dialogs", and the others.
split_forms() {  # files... -> $pot_dir/dialog-forms, $pot_dir/other-forms
  grep -l -E 'DialogsDomain|"dialogs"\)' "$@" >"$pot_dir/dialog-forms" || true
  printf '%s\n' "$@" | grep -v -x -F -f "$pot_dir/dialog-forms" >"$pot_dir/other-forms" || true
}

split_forms "${lib_files[@]}"
mapfile -t lib_dialogs <"$pot_dir/dialog-forms"
mapfile -t lib_others <"$pot_dir/other-forms"
split_forms "${prog_files[@]}"
mapfile -t prog_dialogs <"$pot_dir/dialog-forms"
mapfile -t prog_others <"$pot_dir/other-forms"

extract "$pot_dir/u1" _ N_ -- "${lib_files[@]}"
design "$pot_dir/u2" "${lib_others[@]}"
join_pots Units "$pot_dir/u1" "$pot_dir/u2"
extract "$pot_dir/RTL.pot" RtlText N_RTL -- "${lib_files[@]}" "${prog_files[@]}"
extract "$pot_dir/d1" DialogText -- "${lib_files[@]}" "${prog_files[@]}"
design "$pot_dir/d2" "${lib_dialogs[@]}" "${prog_dialogs[@]}"
join_pots dialogs "$pot_dir/d1" "$pot_dir/d2"
extract "$pot_dir/p1" _ N_ -- "${prog_files[@]}"
design "$pot_dir/p2" "${prog_others[@]}"
join_pots default "$pot_dir/p1" "$pot_dir/p2"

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
