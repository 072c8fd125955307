#!/usr/bin/env bash
# The one-bit damage campaign over the bundled demo: COUNT seeded flips
# from SEED on, each played under l6host with the same input and its step
# trace set beside the clean run's; prints how many showed an alert, kept
# the flow, or changed it without a word (and which did).
# Needs a built tree (tools/dev.sh test builds it).
#   tools/demoflip.sh [COUNT] [SEED]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export L6_DEMOFLIP_COUNT=${1:-200} L6_DEMOFLIP_SEED=${2:-1}
exec "$top/build/tests/test_e2e" --gtest_filter='DemoFlip.*'
