# The tracking functions run in a testkit piece with its user record file
# and the flow modules (per-icon records, icon expressions) around them.
set(L6_EXTRA_DEPS l6flow l6script l6store l6hostlink l6shell l6testkit)
