# The triggers open testkit pieces with a user record file and run their
# expressions through the variable store.
set(L6_EXTRA_DEPS l6testkit)
