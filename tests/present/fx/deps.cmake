# Settings are read from testkit pieces through the node world; the run's
# random generator comes from the flow.
set(L6_EXTRA_DEPS l6testkit l6flow)
