#!/usr/bin/env bash
# Assembles every source given with two builds of Harlunewin, under several
# option sets, in one directory (the files name it), and compares every file
# each run writes byte for byte. Not a test: run it by hand after a change.
#   compare_outputs.sh REFERENCE_BIN_DIR NEW_BIN_DIR SOURCE...
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: compare_outputs.sh REFERENCE_BIN_DIR NEW_BIN_DIR SOURCE..." >&2
  exit 2
fi
ref="$(cd "$1" && pwd)/Harlunewin"
new="$(cd "$2" && pwd)/Harlunewin"
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
optionSets=("/q" "/q /x" "/q /o" "/q /c- /x" "/q /y /o" "/q /dEXTRA=2 /x")
failures=0
runs=0
for source in "$@"; do
  name=$(basename "$source")
  for options in "${optionSets[@]}"; do
    for side in ref new; do
      rm -rf "$work/run" && mkdir -p "$work/run" "$work/$side"
      cp "$source" "$work/run/$name"
      bin=$ref
      [ "$side" = new ] && bin=$new
      # shellcheck disable=SC2086
      (cd "$work/run" && SOURCE_DATE_EPOCH=1700000000 TZ=UTC "$bin" $options "$name" >stdout 2>stderr;
       echo $? >status)
      rm -rf "${work:?}/$side" && mv "$work/run" "$work/$side"
    done
    runs=$((runs + 1))
    if ! diff -r "$work/ref" "$work/new" >/dev/null; then
      failures=$((failures + 1))
      echo "DIFFERS: $source with $options"
      diff -rq "$work/ref" "$work/new" | head -5
    fi
  done
done
echo "$runs runs, $failures differ"
[ "$failures" -eq 0 ]
