# The jump tests run two testkit pieces with the real kernel, variable
# store and text matcher, and read and write resume files on drive C.  The
# program tests start a small recording program built here.
set(L6_EXTRA_DEPS l6interact l6present l6script l6store l6medialink l6shell l6testkit)
if(NOT TARGET l6argrec)
  add_executable(l6argrec ${CMAKE_CURRENT_LIST_DIR}/argrec.c)
endif()
function(l6_argrec_wiring)
  foreach(t test_flow_jump test_e2e)
    if(TARGET ${t})
      add_dependencies(${t} l6argrec)
      target_compile_definitions(${t} PRIVATE "L6_ARGREC=\"$<TARGET_FILE:l6argrec>\"")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL l6_argrec_wiring)
