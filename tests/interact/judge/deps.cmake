# Judging, check marks and the response variables run over testkit
# pieces with the flow kernel, the registry and the presentation; the
# libraries below call each other, so the link line names them again.
set(L6_EXTRA_DEPS l6app l6flow l6script l6store l6present l6medialink l6shell l6testkit)
