# Icon expressions (flow) and test pieces (testkit) besides the scripting
# library.
set(L6_EXTRA_DEPS l6testkit)

# The whole suite again, with every instruction on the interpreter's
# general code instead of its decoded form.
add_test(NAME script_expr_reference_path COMMAND test_script_expr)
set_tests_properties(script_expr_reference_path PROPERTIES ENVIRONMENT "L6_BACKEND=headless;TZ=UTC;L6_EXPR_PATH=reference"
                     TIMEOUT 300)
