#!/usr/bin/env bash
# Builds the picture generator and redraws every picture in skins/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/skingen
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTILLORA_BUILD_TESTS=OFF -DTILLORA_BUILD_BENCH=OFF
fi
cmake --build "$build" --target tillora-skingen -j2
"$build/tools/skingen/tillora-skingen" skins
