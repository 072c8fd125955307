# The host's services run beside a testkit piece opened as the running
# file, with the registry, the Display executor and the presentation.
set(L6_EXTRA_DEPS l6interact l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
