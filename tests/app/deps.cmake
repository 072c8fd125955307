set(L6_EXTRA_DEPS l6testkit)
