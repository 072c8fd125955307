set(L6_EXTRA_DEPS l6host_lib)
