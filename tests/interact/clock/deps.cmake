# Clocks are registry objects over testkit pieces, run by the flow kernel
# with runtime tasks and drawn with the program's symbols.
set(L6_EXTRA_DEPS l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
