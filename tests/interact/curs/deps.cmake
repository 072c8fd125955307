# Response cursors are tracked over testkit pieces with the registry and
# the flow kernel.
set(L6_EXTRA_DEPS l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
