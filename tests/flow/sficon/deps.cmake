# The icon, context and authoring functions run over testkit pieces in the
# display world, with doubles for the owners built elsewhere.
set(L6_EXTRA_DEPS l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
