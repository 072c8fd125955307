# Text members are built by the Display executor from testkit pieces, with
# the program's edit-record wiring (embedded values, text links) and text
# styles from testkit style tables.
set(L6_EXTRA_DEPS l6app l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
