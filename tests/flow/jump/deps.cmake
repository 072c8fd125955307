# The jump tests run two testkit pieces with the real kernel, variable
# store and text matcher, and read and write resume files on drive C.  The
# program tests start a small recording program built here.
set(L6_EXTRA_DEPS l6interact l6present l6script l6store l6hostlink l6shell l6testkit)
if(NOT TARGET l6argrec)
  add_executable(l6argrec ${CMAKE_CURRENT_LIST_DIR}/argrec.c)
endif()
# The jump tests get its path; the end-to-end runs find it beside their
# own test programs, so that their compile lines stay as they are.
function(l6_argrec_wiring)
  if(TARGET test_flow_jump)
    add_dependencies(test_flow_jump l6argrec)
    target_compile_definitions(test_flow_jump PRIVATE "L6_ARGREC=\"$<TARGET_FILE:l6argrec>\"")
  endif()
  if(TARGET test_e2e)
    add_dependencies(test_e2e l6argrec)
  endif()
endfunction()
cmake_language(DEFER CALL l6_argrec_wiring)
