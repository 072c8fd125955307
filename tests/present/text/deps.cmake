# Fonts measure on the headless display; styles and maps are read from
# testkit pieces opened through the piece layer.
set(L6_EXTRA_DEPS l6testkit l6flow l6script l6store l6hostlink l6shell)
