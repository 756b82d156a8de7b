#!/usr/bin/env bash
# Installs what is missing, builds the developer build and starts the till.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
exec build/dev/stage/bin/linux64/tillora "$@"
