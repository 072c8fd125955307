# Palettes and painting read the running piece's root icon: the tests open
# testkit pieces.
set(L6_EXTRA_DEPS l6testkit)
