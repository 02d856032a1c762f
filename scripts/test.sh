#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test twice: in the
# normal build and in the sanitizer build (address + undefined behaviour).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")

bash scripts/build.sh build-sanitize -DSANITIZE=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")
