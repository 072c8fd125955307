# Resource groups and icon titles read the object store, the node world
# and compiled expressions; test pieces come from testkit.
set(L6_EXTRA_DEPS l6testkit)
