# The store's tests open testkit pieces with a user record file through
# the module-state table.
set(L6_EXTRA_DEPS l6testkit)
