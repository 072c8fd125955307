# Reads of icon variables run over testkit pieces.
set(L6_EXTRA_DEPS l6testkit)
