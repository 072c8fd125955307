// l6mkdemo PATH: writes the bundled demo piece (a small flowline with a
// title, resuming its run state) to PATH.  The build runs it so that the
// run command has a piece to play.
#include <cstdio>

#include "testkit/piece.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: l6mkdemo PATH\n");
        return 2;
    }
    tk::PieceOptions options;
    options.title = "Lumora demo";
    std::vector<uint8_t> bytes = tk::tk_piece_file(options);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "l6mkdemo: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
