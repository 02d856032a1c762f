#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own tree and runs each for
# a bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] (default 60).
#
# Every executable named fuzz_NAME in BUILD/fuzz is run. When a program
# seed_NAME sits beside it, it is run first with the corpus folder as its
# argument to write the seed inputs. A crash, a leak, a time-out or an
# out-of-memory stop fails the script; its input is kept in BUILD/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"

# The tests stay configured (not every folder can be configured without
# them), but only the fuzz targets are built.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DFUZZ=ON -DSANITIZE=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
# Only the fuzz targets, their seed writers and what they link.
mapfile -t wanted < <(cmake --build "$build" --target help | grep -oE '^(fuzz|seed)_[A-Za-z0-9_]+' | sort -u)
if [ ${#wanted[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets are defined" >&2
  exit 1
fi
cmake --build "$build" --target "${wanted[@]}"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

mkdir -p "$build/artifacts"
failed=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  name="${name#fuzz_}"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -x "$build/fuzz/seed_$name" ]; then
    "$build/fuzz/seed_$name" "$corpus"
  fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" "$corpus" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/${name}-" -print_final_stats=0 \
      >"$build/fuzz_$name.log" 2>&1; then
    echo "fuzz: $name FAILED; last lines of $build/fuzz_$name.log:" >&2
    tail -n 40 "$build/fuzz_$name.log" >&2
    failed=1
  else
    tail -n 1 "$build/fuzz_$name.log"
  fi
done
exit "$failed"
