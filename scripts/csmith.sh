#!/usr/bin/env bash
# Runs the Csmith differential (compiler/tests/csmith_run_tests.cpp) over any
# range of seeds and prints a summary: N programs from seed FIRST on, each
# compiled by both compilers at default options and with -O-, linked and run
# on the core model, the four checksums compared; and by both with -Oi+ and
# by avr-gcc run on simavr, those three checksums compared.
# Usage: scripts/csmith.sh [N] [FIRST]   (default: 100 seeds from 1)
# JOBS (default: the number of processors) test processes share the seeds;
# BUILD_DIR (default: build) is the build tree, whose test is built first.
# Every seed's outcome lands in BUILD_DIR/csmith/seeds.txt; the script fails
# when a seed crashed, hung, disagreed or failed otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

count="${1:-100}"
first="${2:-1}"
build="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc)}"

if ! command -v csmith >/dev/null; then
  echo "csmith.sh: csmith is not installed (Debian package csmith; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
cmake --build "$build" --target csmith_run_tests >/dev/null

out="$build/csmith"
rm -rf "$out"
mkdir -p "$out"
for ((i = 0; i < jobs; i++)); do
  CSMITH_SEEDS="$first:$count" GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$i" \
    "$build/tests/csmith_run_tests" --gtest_brief=1 >"$out/shard$i.log" 2>&1 &
done
wait || true
grep -h '^csmith-seed ' "$out"/shard*.log | sort -k2,2n >"$out/seeds.txt" || true

awk -v want="$count" -v first="$first" '
  { n++; outcome[$3]++
    if ($3 == "refused") { reason = $0; sub(/^[^:]*: /, "", reason); refused[reason]++ }
    if ($3 != "agreed" && $3 != "refused" && $3 != "budget" && $3 != "stack-overflow") bad[++nbad] = $0 }
  END {
    compiled = outcome["agreed"] + outcome["disagreed"] + outcome["budget"] + outcome["stack-overflow"] + outcome["run-fault"]
    printf "seeds %d..%d: %d of %d reported\n", first, first + want - 1, n, want
    printf "  generated        %d\n", n - outcome["no-program"]
    printf "  compiled         %d (by all the builds)\n", compiled
    printf "  refused          %d\n", outcome["refused"]
    for (r in refused) printf "    %4d  %s\n", refused[r], r
    printf "  run              %d (to the end of main in all)\n", outcome["agreed"] + outcome["disagreed"]
    printf "  agreed           %d\n", outcome["agreed"]
    printf "  disagreed        %d\n", outcome["disagreed"]
    printf "  crashed          %d\n", outcome["crashed"]
    printf "  hung             %d\n", outcome["hung"]
    printf "  not compared     %d stack overflow, %d past the instruction budget\n", outcome["stack-overflow"], outcome["budget"]
    printf "  other failures   %d compile error not on the list, %d run fault, %d generator failed\n", outcome["compile-error"], outcome["run-fault"], outcome["no-program"]
    for (i = 1; i <= nbad; i++) print "  " bad[i]
    exit (nbad > 0 || n != want) ? 1 : 0
  }' "$out/seeds.txt"
