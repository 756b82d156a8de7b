#!/usr/bin/env bash
# Builds the Debian package build/package/tillora_<version>_amd64.deb (the program, Quillet,
# tillora-call and the gateway simulator; no tests). Install it with
#   sudo apt install ./build/package/tillora_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTILLORA_BUILD_TESTS=OFF -DTILLORA_BUILD_BENCH=OFF
cmake --build build/package -j2 --target tillora tillora-call tillora-gatewaysim
(cd build/package && cpack -G DEB)
ls build/package/tillora_*_amd64.deb
