# The cache and manager suites scan copies of the test Plux.
cmake_language(DEFER CALL add_dependencies test_plugin_cache tp_basic tp_always tp_failreg)
