#!/usr/bin/env bash
# Fails when a source file's layout differs from what clang-format makes of it (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
echo "format: every source file is laid out by clang-format"
