/* A small plug-in-like shared object for the library-loading tests. */
int l6t_entry(void) { return 42; }
