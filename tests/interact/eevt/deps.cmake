# External events run over testkit pieces with the flow kernel and the
# variable store.
set(L6_EXTRA_DEPS l6testkit)
