set(L6_EXTRA_DEPS l6testkit l6flow l6host_lib)
