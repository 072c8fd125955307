# Buttons measure labels on the headless display, open testkit pieces for
# their stored definitions and draw the program's bitmaps; responses and
# calculations run over testkit pieces.
set(L6_EXTRA_DEPS l6testkit)
