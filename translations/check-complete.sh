#!/bin/sh
# Checks that a .ts file translates every text of the sources: lupdate brings the
# sources' texts into a copy, which must then hold no text that is new (unfinished),
# untranslated or no longer in the sources (vanished, obsolete).
# check-complete.sh LUPDATE TS-FILE SOURCE-FOLDER...
set -eu
lupdate=$1
ts=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$ts")"
cp "$ts" "$copy"
"$lupdate" -silent -locations none -extensions cpp,h,ui "$@" -ts "$copy"

if grep -n -B3 -E 'type="(unfinished|vanished|obsolete)"' "$copy"; then
    echo "$ts: the texts above are not translated or no longer used;" \
         "run: cmake --build build --target kaoqin_update_translations, then translate them" >&2
    exit 1
fi
messages=$(grep -c '<message' "$copy" || true)
echo "$ts: all $messages texts translated"
