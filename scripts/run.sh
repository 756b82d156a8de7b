#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests) and starts a training till:
# practice payments against the built-in gateway simulator, no money and no printer needed.
# Start build/dev/stage/bin/linux64/tillora without --training for a real till.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target tillora
exec build/dev/stage/bin/linux64/tillora --training "$@"
