#!/usr/bin/env bash
# Builds the developer build and renders every window offscreen into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target tillora-screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen build/dev/stage/bin/linux64/tillora-screenshots docs/screenshots
