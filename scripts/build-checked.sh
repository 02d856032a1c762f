#!/usr/bin/env bash
# Configures and builds the checked tree: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage hooks, so that one build
# serves both the test suite and the fuzz targets.
# Usage: scripts/build-checked.sh [BUILD_DIR] [target...]
# With no target everything is built; CONFIGURE_ONLY=1 only configures.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-check}"
shift || true

# -O1 with line tables only: the sanitizers' reports keep file and line,
# and the tree compiles and links in far less time than with full debug
# information at -O2.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSANITIZE=ON -DFUZZ=ON \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" >/dev/null

if [ "${CONFIGURE_ONLY:-0}" = 1 ]; then
  exit 0
fi
if [ $# -gt 0 ]; then
  cmake --build "$dir" --target "$@"
else
  cmake --build "$dir"
fi
