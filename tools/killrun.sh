#!/usr/bin/env bash
# The long run of the end-a-session-and-check harness: COUNT seeded
# sessions from SEED on, each ended one way or another mid-flow, each
# checked to resume with exactly the work done, and as many sessions of
# the demo closed by the learner at seeded moments, each checked to end at
# once and save, as many l6host programs killed in their first 150 ms
# and started again at once, each checked to leave no player behind, and
# as many first sessions whose player is killed before it saves, each
# checked to let the next session start silently.
# Needs a built tree (tools/dev.sh test builds it) and
# xvfb-run (package xvfb) for the closes under SDL2.
#   tools/killrun.sh [COUNT] [SEED]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export L6_KILLRUN_COUNT=${1:-200} L6_KILLRUN_SEED=${2:-1}
exec "$top/build/tests/test_e2e" --gtest_filter='SessionEndTest.SeededEndsAlwaysResume:CloseAnywhere.*:EarlyHostDeath.*:FirstSessionKill.*'
