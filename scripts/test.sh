#!/usr/bin/env bash
# Installs what the build needs, builds the checked tree once (clang with the
# address and undefined-behaviour sanitizers and the fuzzers' coverage hooks),
# runs every test in it with leak checking on, runs every fuzz target for a
# bounded time (FUZZ_SECONDS each, default 60; 0 skips fuzzing), then builds
# the programs plainly, takes the sample project through them, and last runs
# every test again in that plain build: the shipped programs are built
# without the sanitizers, so the code only they run (the memory limits, the
# allocators the sanitizers replace) is tested there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
stage() { echo; echo "== $* ($(date -u +%H:%M:%S))"; }

stage "checked build"
bash scripts/build-checked.sh build-check

stage "tests under the sanitizers"
# Leak checking is on for the test programs and for every program they start;
# the suppression file names each leak that is left on purpose, with why.
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
(cd build-check && ctest --output-on-failure -j "$jobs")

if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  stage "fuzz targets"
  FUZZ_BUILD_DIR=build-check bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi

stage "plain build and the sample project"
# Without debug information: nothing here is read by a debugger, and the
# tests compile in about a tenth less time.
cmake -S . -B build -G Ninja -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
bash scripts/sample.sh

stage "tests in the plain build"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
cmake --build build
(cd build && ctest --output-on-failure -j "$jobs")
stage "done"
