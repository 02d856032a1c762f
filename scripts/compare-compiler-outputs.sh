#!/usr/bin/env bash
# Compiles the corpus units and the sample's C units with two builds'
# compilers, both compilers, with the optimiser on and off (-O-), and
# compares the objects, listings and message files byte for byte, so that
# a change made for speed shows at once if it changed an output. The
# benchmark units are compared by compiler_bench --same-as.
# Usage: scripts/compare-compiler-outputs.sh REFERENCE_BIN_DIR [BIN_DIR]
# BIN_DIR defaults to build/bin. Exits 1 when any output differs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: $0 REFERENCE_BIN_DIR [BIN_DIR]" >&2
  exit 2
fi
ref="$(cd "$1" && pwd)"
new="$(cd "${2:-build/bin}" && pwd)"
src="$PWD"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Objects carry a time stamp.
export SOURCE_DATE_EPOCH=1700000000

units=("$src"/compiler/tests/corpus/*.c "$src"/sample/*.c)
compared=0
differ=0
for compiler in penwick-extended penwick-traditional; do
  for opt in "" "-O-"; do
    for unit in "${units[@]}"; do
      # Both runs start in the same folder and see the same source path
      # and output names, which the object records (a "#line" file name is
      # taken from the folder); only the folder they write to differs.
      for side in ref new; do
        mkdir -p "$work/$side"
        bin="$ref"
        [ "$side" = new ] && bin="$new"
        rm -f "$work/$side/u.o" "$work/$side/u.err"
        (cd "$work" &&
          "$bin/$compiler" -p Q8X4171 $opt -fo="$work/$side/u.o" -fe="$work/$side/u.err" "$unit" \
            >"$work/$side/u.out" 2>&1; echo "exit $?" >>"$work/$side/u.out") || true
      done
      for file in u.o u.err u.out; do
        compared=$((compared + 1))
        if [ -e "$work/ref/$file" ] || [ -e "$work/new/$file" ]; then
          if ! cmp -s "$work/ref/$file" "$work/new/$file"; then
            echo "DIFFERS: $compiler $opt ${unit#"$src"/} ($file)"
            differ=$((differ + 1))
          fi
        fi
      done
    done
  done
done
echo "$compared outputs compared, $differ differ"
[ "$differ" = 0 ]
