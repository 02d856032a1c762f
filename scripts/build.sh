#!/usr/bin/env bash
# Configures and builds one tree.
# Usage: scripts/build.sh [BUILD_DIR] [cmake options...] [--target target...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
options=()
while [ $# -gt 0 ] && [ "$1" != --target ]; do
  options+=("$1")
  shift
done
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir" "$@"
