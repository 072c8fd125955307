# The Decision, Framework and Navigate tests open testkit pieces with a
# user record file and run icon expressions through the variable store.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
