# Preload walks run over testkit pieces in the node world, with the
# function table and hook doubles.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
