# The runtime tasks and the history open testkit pieces with a user record
# file.
set(L6_EXTRA_DEPS l6testkit)
