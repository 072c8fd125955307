# The URL coding tests open test pieces from testkit.
set(L6_EXTRA_DEPS l6testkit)
