# The registry's tests run in a testkit piece with the flow kernel, the
# sequence numbers and the variable store.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
