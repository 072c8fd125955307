/* A program that records how it was started: its working folder and each
   argument on a line of its own, into the file L6_ARGREC_OUT names. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* out = getenv("L6_ARGREC_OUT");
    char cwd[4096];
    if (!out || !getcwd(cwd, sizeof cwd)) return 1;
    FILE* f = fopen(out, "w");
    if (!f) return 1;
    fprintf(f, "%s\n", cwd);
    for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    return fclose(f) == 0 ? 0 : 1;
}
