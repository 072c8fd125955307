# External movie drivers with the test driver: a shared object of the
# player's driver interface, put beside runl6w32 (where the player looks
# for drivers) and beside the test programs (the program folder of the
# in-process tests).
set(L6_EXTRA_DEPS l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell
    l6testkit)
add_library(testxmo MODULE ${CMAKE_CURRENT_SOURCE_DIR}/media/drivers/testxmo/testxmo.c)
target_include_directories(testxmo PRIVATE ${PROJECT_SOURCE_DIR}/media/include)
target_link_libraries(testxmo PRIVATE m)
set_target_properties(testxmo PROPERTIES PREFIX "" SUFFIX ".xmo" C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_custom_command(TARGET testxmo POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:testxmo> ${CMAKE_BINARY_DIR}/tests/testxmo.xmo)
cmake_language(DEFER CALL add_dependencies test_media_drivers testxmo)
cmake_language(DEFER CALL add_dependencies runl6w32 testxmo)
