#!/usr/bin/env bash
# The long kill series: the payment driver killed KILLS times (default 1000) at random moments
# against the gateway simulator, then recovered; prints the figures. Builds the ci preset first.
# Usage: scripts/kill-series.sh [KILLS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset ci >/dev/null
cmake --build --preset ci --target pos_integration_tests
TILLORA_KILLS="${1:-1000}" build/ci/tests/pos/pos_integration_tests \
  --gtest_filter='KillSeriesTest.*'
