#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout, builds with warnings as errors and runs
# every test, then builds the fuzz targets and runs each briefly on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci "$@"
scripts/fuzz-smoke.sh
