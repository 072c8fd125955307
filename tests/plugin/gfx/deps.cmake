set(L6_EXTRA_DEPS l6testkit)
# The transition test Plux, built as the binding tests build theirs: C from
# the public header alone, beside the others in tests/plugins of the build
# tree.
add_library(tp_fade MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_fade.c)
target_include_directories(tp_fade PRIVATE ${PROJECT_SOURCE_DIR}/plugin/include)
set_target_properties(tp_fade PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                      BUILD_RPATH "\$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
cmake_language(DEFER CALL add_dependencies test_plugin_gfx tp_fade)
cmake_language(DEFER CALL add_dependencies test_e2e tp_fade)
# This suite runs as a player of its own: its program folder holds a Plux
# folder with the transition Plux, which no other suite's host sees.
set(gfx_player ${CMAKE_BINARY_DIR}/tests/gfxplayer)
add_custom_command(TARGET tp_fade POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${gfx_player}/PLUX
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tp_fade> ${gfx_player}/PLUX/tp_fade.p32)
# A deferred call reads its variables when it runs: the folder goes in now.
cmake_language(EVAL CODE "cmake_language(DEFER CALL set_target_properties test_plugin_gfx PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${gfx_player})")
