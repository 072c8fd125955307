set(L6_EXTRA_DEPS l6store l6medialink l6shell)
