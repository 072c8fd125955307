# Writes a fuzz target's seeds afresh for its replay test:
#   cmake -DPROGRAM=<seed writer> -DFOLDERS=<folder>[|<folder>...] -P seeds.cmake
# Each folder is emptied first, so that seeds a writer no longer makes are
# not replayed; the writer gets the folders as its arguments.
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
foreach(folder ${FOLDERS})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
endforeach()
execute_process(COMMAND ${PROGRAM} ${FOLDERS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()
