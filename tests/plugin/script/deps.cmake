# The scripting test Plux, tp_calc: a shared object beside the other test
# Plux, and the same source built into a library whose entry points the
# tests register as an in-process provider.
add_library(tp_calc MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_calc.c)
target_include_directories(tp_calc PRIVATE ${PROJECT_SOURCE_DIR}/plugin/include)
set_target_properties(tp_calc PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                      BUILD_RPATH "\$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
add_library(tp_calc_inproc STATIC ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_calc.c)
target_include_directories(tp_calc_inproc PUBLIC ${PROJECT_SOURCE_DIR}/plugin/include)
target_compile_definitions(tp_calc_inproc PRIVATE TP_IN_PROCESS)
set_target_properties(tp_calc_inproc PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
cmake_language(DEFER CALL add_dependencies test_plugin_script tp_calc)
cmake_language(DEFER CALL add_dependencies test_e2e tp_calc)
set(L6_EXTRA_DEPS l6testkit tp_calc_inproc)
# The end-to-end runs restore the calculator's objects in a later session
# of their own process.
cmake_language(DEFER CALL target_link_libraries test_e2e PRIVATE tp_calc_inproc)
# The demo's player folder holds the calculator too: the demo's last page
# calls it.
add_custom_command(TARGET tp_calc POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/PLUX
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tp_calc> ${CMAKE_BINARY_DIR}/PLUX/tp_calc.p32)
cmake_language(DEFER CALL add_dependencies runl6w32 tp_calc)
