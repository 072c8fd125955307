# Entry fields are built by the field module over testkit pieces, with the
# program's edit-record wiring and text styles from testkit style tables.
set(L6_EXTRA_DEPS l6app l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
