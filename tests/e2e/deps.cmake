# The end-to-end runs: this program plays the web host (the host library)
# and starts the built player on pieces from the testkit.  It links the
# program entry's library for the in-process start-ups, and knows where the
# player is built.
set(lib l6app)
# Xlib: a test watches the player's window on a private X server.  Its
# source is compiled on its own, so that Xlib's macros (None, Status...)
# reach no other test source.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/e2e/firstframe_test.cpp PROPERTIES
                            SKIP_UNITY_BUILD_INCLUSION ON)
find_package(PkgConfig REQUIRED)
pkg_check_modules(L6_E2E_X11 REQUIRED IMPORTED_TARGET x11)
set(L6_EXTRA_DEPS l6testkit l6tkmovie l6host_lib PkgConfig::L6_E2E_X11)
cmake_language(DEFER CALL add_dependencies test_e2e runl6w32 l6host ffmovie)
# The player's path and the golden folder come from a small generated
# source, as the data paths do, so that the test sources compile alike in
# every checkout and the compiler cache shares them.
set(e2e_where ${CMAKE_CURRENT_BINARY_DIR}/test_e2e_where.c)
file(GENERATE OUTPUT ${e2e_where} CONTENT
     "const char *l6_e2e_player(void) { return \"$<TARGET_FILE:runl6w32>\"; }\n\
const char *l6_e2e_golden_dir(void) { return \"${CMAKE_CURRENT_SOURCE_DIR}/e2e/golden\"; }\n")
set_source_files_properties(${e2e_where} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
cmake_language(DEFER CALL target_sources test_e2e PRIVATE ${e2e_where})
cmake_language(DEFER CALL target_compile_definitions test_e2e PRIVATE
               "L6_PLAYER=l6_e2e_player()" "L6_E2E_GOLDEN=l6_e2e_golden_dir()")
# Plux whose loading crashes, ends or blocks the process that loads it, for
# the scanner's runs; built beside the other test Plux.
foreach(v "tp_crash|TP_CRASH" "tp_exits|TP_EXIT" "tp_blocks|TP_BLOCK")
  string(REPLACE "|" ";" parts "${v}")
  list(GET parts 0 tp)
  list(GET parts 1 def)
  add_library(${tp} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_hostile.c)
  target_compile_definitions(${tp} PRIVATE ${def} "TP_NAME=\"${tp}\"")
  set_target_properties(${tp} PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                        C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
  # A deferred call reads its variables when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL add_dependencies test_e2e ${tp})")
endforeach()
cmake_language(DEFER CALL add_dependencies test_e2e tp_calc)
