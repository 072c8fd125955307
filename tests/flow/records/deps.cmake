# The runtime records and the sequence numbers run in a testkit piece with
# a user record file, and answer system variables through the scripting
# library.
set(L6_EXTRA_DEPS l6testkit)
