#!/usr/bin/env bash
# The long sweep of the damaged-piece scan: COUNT seeded single-bit flips
# of a small piece from SEED on, each played under l6host and checked to
# play to its end or show an alert, never to stall or hang.
# Needs a built tree (tools/dev.sh test builds it).
#   tools/flipscan.sh [COUNT] [SEED]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export L6_FLIPSCAN_COUNT=${1:-500} L6_FLIPSCAN_SEED=${2:-1}
exec "$top/build/tests/test_e2e" --gtest_filter='FlipScan.*'
