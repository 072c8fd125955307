set(L6_EXTRA_DEPS l6app l6testkit)
