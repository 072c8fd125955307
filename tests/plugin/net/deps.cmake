# Downloads run beside the host with a headless window system, a fake
# clock and an in-process net class.
set(L6_EXTRA_DEPS l6interact l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
