# The test Plux: shared objects named *.p32, compiled as C from the public
# header alone, exporting only their entry points, beside each other in
# tests/plugins of the build tree.
# Each variant: name|definitions separated by commas.
set(tp_variants "tp_basic|" "tp_quiet|TP_NO_ONCE" "tp_noform|TP_NO_FORM" "tp_badver|TP_ABI=99" "tp_always|TP_ALWAYS"
    "tp_failreg|TP_FAIL_REGISTER")
foreach(v ${tp_variants})
  string(REPLACE "|" ";" parts "${v}")
  list(GET parts 0 tp)
  list(LENGTH parts n)
  add_library(${tp} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/tp_basic.c)
  target_include_directories(${tp} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/include)
  if(n GREATER 1)
    list(GET parts 1 def)
    if(def)
      string(REPLACE "," ";" def "${def}")
      target_compile_definitions(${tp} PRIVATE ${def})
    endif()
  endif()
  target_compile_definitions(${tp} PRIVATE "TP_NAME=\"${tp}\"")
  set_target_properties(${tp} PROPERTIES PREFIX "" SUFFIX ".p32" C_STANDARD 11 C_STANDARD_REQUIRED ON
                        C_EXTENSIONS OFF C_VISIBILITY_PRESET hidden
                        BUILD_RPATH "\$ORIGIN" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
  # A deferred call reads its variables when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL add_dependencies test_plugin_binding ${tp})")
endforeach()
# The end-to-end runs put copies of the test Plux beside their own player.
cmake_language(DEFER CALL add_dependencies test_e2e tp_basic tp_quiet)
