# The framework reaches the main window and its key filter, which link the
# host channel and the file layer.
set(L6_EXTRA_DEPS l6store l6hostlink l6shell)

# A small shared object that the library-loading tests load, built beside
# the test program so that a bare name finds it in the program's folder.
add_library(l6t_dllgood MODULE ${CMAKE_CURRENT_SOURCE_DIR}/shell/ui/so/entry.c)
set_target_properties(l6t_dllgood PROPERTIES PREFIX "" SUFFIX ".p32"
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
cmake_language(DEFER CALL add_dependencies test_shell_ui l6t_dllgood)
