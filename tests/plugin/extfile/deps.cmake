# The references run in a testkit piece opened by the kernel's fixture; the
# file functions' fixture maps a temporary folder as drive D:, and the
# general functions' world adds the presentation and the program's wiring.
set(L6_EXTRA_DEPS l6app l6flow l6script l6store l6present l6media l6hostlink l6shell l6testkit)
