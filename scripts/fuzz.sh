#!/usr/bin/env bash
# Builds the libFuzzer targets in the checked tree (scripts/build-checked.sh)
# and runs each for a bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] (default 60).
#
# Every executable named fuzz_NAME in BUILD/fuzz is run. When a program
# seed_NAME sits beside it, it is run first with the corpus folder as its
# argument to write the seed inputs. A crash, a leak, a time-out or an
# out-of-memory stop fails the script; its input is kept in BUILD/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${FUZZ_BUILD_DIR:-build-check}"

# The fuzz targets live in the checked tree that the tests use too; when it
# has not been built yet, only the fuzz targets and what they link are built.
CONFIGURE_ONLY=1 bash scripts/build-checked.sh "$build"
mapfile -t wanted < <(cmake --build "$build" --target help | grep -oE '^(fuzz|seed)_[A-Za-z0-9_]+' | sort -u)
if [ ${#wanted[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets are defined" >&2
  exit 1
fi
bash scripts/build-checked.sh "$build" "${wanted[@]}"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

mkdir -p "$build/artifacts"

# One target's run: its seeds, then libFuzzer for the bounded time.
run_one() {
  local target="$1" name corpus
  name="$(basename "$target")"
  name="${name#fuzz_}"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -x "$build/fuzz/seed_$name" ]; then
    "$build/fuzz/seed_$name" "$corpus"
  fi
  # A target's own dictionary (NAME.dict) and options (NAME.options, one
  # line of libFuzzer flags) beside it.
  local extra=()
  if [ -f "$build/fuzz/$name.dict" ]; then extra+=("-dict=$build/fuzz/$name.dict"); fi
  if [ -f "$build/fuzz/$name.options" ]; then
    local more=()
    read -r -a more < "$build/fuzz/$name.options"
    extra+=("${more[@]}")
  fi
  "$target" "$corpus" "${extra[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/${name}-" -print_final_stats=0 \
    >"$build/fuzz_$name.log" 2>&1
}

# Each target is one process on one core, so as many run side by side as
# the machine has cores; every one still runs its whole time.
jobs="${FUZZ_JOBS:-$(nproc)}"
declare -A pids=()
failed=0
# Waits for the next target to end and reports it.
reap() {
  local pid status=0 name
  wait -n -p pid || status=$?
  name="${pids[$pid]}"
  unset "pids[$pid]"
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name: $(tail -n 1 "$build/fuzz_$name.log")"
  else
    echo "fuzz: $name FAILED; last lines of $build/fuzz_$name.log:" >&2
    tail -n 40 "$build/fuzz_$name.log" >&2
    failed=1
  fi
}
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  while [ "${#pids[@]}" -ge "$jobs" ]; do reap; done
  name="$(basename "$target")"
  name="${name#fuzz_}"
  echo "fuzz: $name for ${seconds}s"
  run_one "$target" &
  pids[$!]="$name"
done
while [ "${#pids[@]}" -gt 0 ]; do reap; done
exit "$failed"
