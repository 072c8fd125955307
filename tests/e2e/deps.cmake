# The end-to-end runs: this program plays the web host (the host library)
# and starts the built player on pieces from the testkit.  It links the
# program entry's library for the in-process start-ups, and knows where the
# player is built.
set(lib l6app)
set(L6_EXTRA_DEPS l6testkit l6host_lib)
cmake_language(DEFER CALL add_dependencies test_e2e runl6w32 l6host)
cmake_language(DEFER CALL target_compile_definitions test_e2e PRIVATE "L6_PLAYER=\"$<TARGET_FILE:runl6w32>\"")
cmake_language(DEFER CALL target_compile_definitions test_e2e PRIVATE "L6_E2E_GOLDEN=\"${CMAKE_CURRENT_SOURCE_DIR}/e2e/golden\"")
