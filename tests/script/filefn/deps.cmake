# The functions run in a testkit piece opened by the kernel's fixture, with
# the variable store and the step trace.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
