#!/usr/bin/env bash
# Builds the developer build and renders every window offscreen into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target tillora-screenshots
mkdir -p docs/screenshots
shots=build/dev/stage/bin/linux64/tillora-screenshots
QT_QPA_PLATFORM=offscreen "$shots" docs/screenshots
# The main window filling a counter's screen, and at scale 2.
screens=$(mktemp -d)
trap 'rm -rf "$screens"' EXIT
for size in 1366x768 1920x1080; do
  cat >"$screens/$size.json" <<EOF
{"screens": [{"name": "counter", "x": 0, "y": 0, "width": ${size%x*}, "height": ${size#*x},
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
EOF
  QT_QPA_PLATFORM="offscreen:configfile=$screens/$size.json" "$shots" --fill docs/screenshots "_fill_$size"
done
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$shots" --main docs/screenshots _scale2
