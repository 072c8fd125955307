# Displays are built from testkit pieces with PIG graphics, run by the flow
# kernel with the registry and drawn by the presentation.
set(L6_EXTRA_DEPS l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
