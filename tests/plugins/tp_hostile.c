/*
 * tp_hostile: Plux whose loading goes wrong, for the tests of the Plux
 * scanner.  The constructor logs "<name> load" (when L6_TEST_PLUX_LOG
 * names a file) and then, by the variant it is built as:
 *   TP_CRASH  the process gets SIGSEGV;
 *   TP_EXIT   the process ends (_exit) at once;
 *   TP_BLOCK  the process waits for good (signals only interrupt the wait).
 * It never gets as far as its entry points, which it does not have.
 */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#ifndef TP_NAME
#define TP_NAME "tp_hostile"
#endif

static void tp_log(const char* what) {
    const char* path = getenv("L6_TEST_PLUX_LOG");
    FILE* f;
    if (!path || !*path) return;
    f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %s\n", TP_NAME, what);
    fclose(f);
}

__attribute__((constructor)) static void tp_misbehave(void) {
    tp_log("load");
#if defined(TP_CRASH)
    raise(SIGSEGV);
#elif defined(TP_EXIT)
    _exit(3);
#elif defined(TP_BLOCK)
    for (;;) pause();
#endif
}
