set(L6_EXTRA_DEPS l6host_lib)
# The program tests run the l6host program itself.
cmake_language(DEFER CALL add_dependencies test_media_host l6host)
