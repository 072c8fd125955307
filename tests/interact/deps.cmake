# Buttons measure labels on the headless display, open testkit pieces for
# their stored definitions and draw the program's bitmaps; responses and
# calculations run over testkit pieces, and the flow and scripting
# libraries call each other, so the link line names them again.
set(L6_EXTRA_DEPS l6testkit l6flow l6script l6store l6medialink l6shell)
