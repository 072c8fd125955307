# Settings are read from testkit pieces through the node world; the run's
# random generator comes from the flow.
# The host's close is heard from a stand-in host in the test's process.
set(L6_EXTRA_DEPS l6testkit l6flow l6host_lib)
