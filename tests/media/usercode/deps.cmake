# User code runs beside a testkit piece opened as the running file.  The
# test libraries are built beside the program's other test libraries; the
# test program exports the player's host API to them as runl6w32 does.
set(L6_EXTRA_DEPS tp_calc_inproc l6app l6playback l6interact l6flow l6script l6plugin l6store l6present l6media l6hostlink l6shell l6testkit)
foreach(uc uctest ucother ucdraw)
  add_library(${uc} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/media/usercode/libs/${uc}.c)
  target_include_directories(${uc} PRIVATE ${PROJECT_SOURCE_DIR}/media/include)
  set_target_properties(${uc} PROPERTIES PREFIX "" SUFFIX ".ucd" C_STANDARD 11 C_STANDARD_REQUIRED ON
                        C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/usercode)
endforeach()
cmake_language(DEFER CALL add_dependencies test_media_usercode uctest ucother ucdraw)
cmake_language(DEFER CALL target_link_options test_media_usercode PRIVATE
               "LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/media/include/l6usercode.exports")
# The end-to-end runs call the first library from a piece.
cmake_language(DEFER CALL add_dependencies test_e2e uctest ucdraw)
