# PIG streams are built by testkit, and stored bitmaps open as testkit
# stores; the memory-release callback lives in the flow.
set(L6_EXTRA_DEPS l6testkit l6flow)
