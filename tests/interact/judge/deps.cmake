# Judging, check marks and the response variables run over testkit pieces
# with the flow kernel, the registry and the presentation.
set(L6_EXTRA_DEPS l6app l6testkit)
