# Movie icons in a testkit piece run by the flow kernel: the registry, the
# motion task that steps them, the triggers, and bitmap-frame movies
# opened by the media layer below the flow.
set(L6_EXTRA_DEPS l6flow l6script l6store l6present l6media l6hostlink l6shell l6testkit)
