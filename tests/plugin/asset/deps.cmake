# Assets, the plug-in media store, their services and Sprite icons run
# beside a testkit piece opened as the running file, with the registry,
# the Display executor and the presentation.  The asset test Plux,
# tp_sprite, is built as a shared object beside the other test Plux and as
# a library whose entry points the tests register in-process.
set(L6_EXTRA_DEPS l6interact l6flow l6script l6store l6present l6hostlink l6shell l6testkit tp_sprite_inproc)
add_library(tp_sprite MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_sprite.c)
target_include_directories(tp_sprite PRIVATE ${PROJECT_SOURCE_DIR}/plugin/include)
set_target_properties(tp_sprite PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                      BUILD_RPATH "\$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
add_library(tp_sprite_inproc STATIC ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_sprite.c)
target_include_directories(tp_sprite_inproc PUBLIC ${PROJECT_SOURCE_DIR}/plugin/include)
target_compile_definitions(tp_sprite_inproc PRIVATE TP_IN_PROCESS)
set_target_properties(tp_sprite_inproc PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
cmake_language(DEFER CALL add_dependencies test_plugin_asset tp_sprite)
cmake_language(DEFER CALL add_dependencies test_e2e tp_sprite)
# The demo's player folder holds the asset Plux: runl6w32 in the build
# tree shows Sprite icons of its type.
add_custom_command(TARGET tp_sprite POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/PLUX
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tp_sprite> ${CMAKE_BINARY_DIR}/PLUX/tp_sprite.p32)
cmake_language(DEFER CALL add_dependencies runl6w32 tp_sprite)
