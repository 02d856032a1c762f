#!/usr/bin/env bash
# Installs what the build needs, builds the tool chain and runs the sample
# project through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
echo "Tool chain built; programs are in build/bin:"
ls build/bin
