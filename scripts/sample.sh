#!/usr/bin/env bash
# Installs what the build needs, builds the tool chain and takes the sample
# project in sample/ through it: compile, assemble, collect into a library, link with
# a map file, then convert the executable to Intel HEX, a debug file and a
# listing. Everything is written to build/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The sample needs only the programs; the tests are built by scripts/test.sh.
bash scripts/build.sh build --target penwick penwick-extended penwick-traditional \
  brastel Harlunewin dresk kavrin quorra vintar

bin="$PWD/build/bin"
out="$PWD/build/sample"
rm -rf "$out"
mkdir -p "$out"
cp sample/*.c sample/*.asm sample/*.lkr "$out/"
cd "$out"

step() { echo; echo "== $*"; "$@"; }

step "$bin/penwick" --extended -p Q8X4171 main.c
step "$bin/penwick" --extended -p Q8X4171 table.c
step "$bin/Harlunewin" /q /y /o start.asm
step "$bin/Harlunewin" /q /y /o sfr.asm
step "$bin/Harlunewin" /q /y /o util.asm
step "$bin/Harlunewin" /q /y /o math.asm
step "$bin/dresk" /c libutil.lib util.O sfr.O math.O
step "$bin/dresk" /t libutil.lib
step "$bin/kavrin" sample.lkr start.O main.o table.o libutil.lib /m sample.map /o sample.out
step "$bin/vintar" sample.out
step "$bin/quorra" sample.out

echo
echo "== Results in build/sample:"
ls -l sample.out sample.map sample.hex sample.cod sample.lst
echo
cat sample.hex
