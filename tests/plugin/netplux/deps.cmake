# The net component test Plux, tp_net, built as the other test Plux are: C
# from the public header alone, beside them in tests/plugins of the build
# tree.
add_library(tp_net MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_net.c)
target_include_directories(tp_net PRIVATE ${PROJECT_SOURCE_DIR}/plugin/include)
set_target_properties(tp_net PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                      BUILD_RPATH "\$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
cmake_language(DEFER CALL add_dependencies test_plugin_netplux tp_net)
# This suite runs as a player of its own, whose Plux folder holds tp_net.
set(net_player ${CMAKE_BINARY_DIR}/tests/netplayer)
add_custom_command(TARGET tp_net POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${net_player}/PLUX
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tp_net> ${net_player}/PLUX/tp_net.p32)
cmake_language(EVAL CODE "cmake_language(DEFER CALL set_target_properties test_plugin_netplux PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${net_player})")
set(L6_EXTRA_DEPS l6playback l6interact l6flow l6script l6store l6present l6hostlink l6shell l6testkit)
