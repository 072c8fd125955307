# The kernel's tests open testkit pieces with a user record file and run
# attached calculations through the variable store.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
