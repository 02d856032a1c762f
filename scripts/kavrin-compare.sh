#!/usr/bin/env bash
# Links the same inputs with two builds' kavrin and compares what they
# leave: the messages, the exit status, the executable and the map, byte
# for byte. The inputs are the sample project, every unit of the compiler
# corpus (compiled once by the reference build) and any benchmark input
# directories given (kept with KAVRIN_BENCH_KEEP; each holds a.lkr).
# Usage: scripts/kavrin-compare.sh REFERENCE_BIN [NEW_BIN] [BENCH_DIR...]
# NEW_BIN defaults to build/bin. Exits 1 when any output differs.
set -euo pipefail
cd "$(dirname "$0")/.."
ref="$(cd "$1" && pwd)"
shift
new="$PWD/build/bin"
if [ $# -gt 0 ] && [ -x "$1/kavrin" ]; then
  new="$(cd "$1" && pwd)"
  shift
fi
work="$(mktemp -d)"
[ -n "${KAVRIN_COMPARE_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC
differ=0
compared=0

# Links in directory $1 with the arguments after it, once with each build,
# and compares the results.
both() {
  local dir="$1"
  shift
  local side
  for side in ref new; do
    local bin="$ref"
    [ "$side" = new ] && bin="$new"
    local status=0
    (cd "$dir" && "$bin/kavrin" "$@" /m "$side.map" /o "$side.out" >"$side.msg" 2>&1) || status=$?
    echo "$status" >"$dir/$side.status"
  done
  local part
  for part in msg status out map; do
    if [ -e "$dir/ref.$part" ] || [ -e "$dir/new.$part" ]; then
      if ! cmp -s "$dir/ref.$part" "$dir/new.$part"; then
        echo "DIFFERS: $dir ($part)"
        differ=1
      fi
    fi
  done
  compared=$((compared + 1))
}

# The sample project, built by the reference programs.
sample="$work/sample"
mkdir -p "$sample"
cp sample/*.c sample/*.asm sample/*.lkr "$sample/"
(
  cd "$sample"
  "$ref/penwick" --extended -p Q8X4171 main.c
  "$ref/penwick" --extended -p Q8X4171 table.c
  for f in start sfr util math; do "$ref/Harlunewin" /q /y /o "$f.asm"; done
  "$ref/dresk" /c libutil.lib util.O sfr.O math.O
) >/dev/null
both "$sample" sample.lkr start.O main.o table.o libutil.lib

# Every corpus unit, linked as the sample links main.c.
for unit in compiler/tests/corpus/*.c; do
  name="$(basename "$unit" .c)"
  dir="$work/corpus/$name"
  mkdir -p "$dir"
  cp "$unit" "$dir/u.c"
  cp "$sample"/sample.lkr "$sample"/start.O "$sample"/libutil.lib "$dir/"
  (cd "$dir" && "$ref/penwick" --extended -p Q8X4171 u.c) >/dev/null 2>&1 || true
  [ -e "$dir/u.o" ] || continue
  both "$dir" sample.lkr start.O u.o libutil.lib
done

# Benchmark inputs.
for dir in "$@"; do
  both "$(cd "$dir" && pwd)" /q a.lkr
done

echo "$compared links compared"
if [ "$differ" -ne 0 ]; then
  exit 1
fi
echo "all outputs identical"
