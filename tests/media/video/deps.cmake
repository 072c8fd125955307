# The test video driver, built three ways into the test programs' folder
# (their program folder, where the "Video" settings name drivers): the good
# driver, one reporting interface version 3, and one without an entry.  The
# good one also goes beside runl6w32 for end-to-end runs.  Video icons run
# in a kernel world over a testkit piece.
set(L6_EXTRA_DEPS l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell
    l6testkit)
set(testvdr_src ${CMAKE_CURRENT_SOURCE_DIR}/media/drivers/testvdr/testvdr.c)
foreach(v testvdr testvdr3 testvdrx)
  add_library(${v} MODULE ${testvdr_src})
  target_include_directories(${v} PRIVATE ${PROJECT_SOURCE_DIR}/media/include)
  set_target_properties(${v} PROPERTIES PREFIX "" SUFFIX ".vdr" C_STANDARD 11 C_STANDARD_REQUIRED ON
                        C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()
target_compile_definitions(testvdr3 PRIVATE TESTVDR_VERSION=3)
target_compile_definitions(testvdrx PRIVATE TESTVDR_NO_ENTRY)
add_custom_command(TARGET testvdr POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:testvdr> ${CMAKE_BINARY_DIR}/testvdr.vdr)
cmake_language(DEFER CALL add_dependencies test_media_video testvdr testvdr3 testvdrx)
cmake_language(DEFER CALL add_dependencies runl6w32 testvdr)
# The end-to-end run of a Video icon uses the copy beside runl6w32.
cmake_language(DEFER CALL add_dependencies test_e2e testvdr)
