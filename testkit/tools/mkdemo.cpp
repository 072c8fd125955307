// l6mkdemo PATH: writes the bundled demo piece to PATH (testkit/demo.h):
// a titled flowline on a blue background that resumes its run state.  A
// welcome display dissolves in with shapes, arrows, two bitmaps and a
// counted value and circles along a curved path inside the window; a
// Decision makes three passes, each showing the count a second; the
// welcome is cleared and a Framework's four pages wipe in one after the
// other (the last a long styled text in a scrolling field with its scroll
// bar), each staying until its "Continue" button is clicked or its
// countdown clock runs out; a short chime sounds and last a page says
// that the demo has finished, under a photograph (a JPEG encoded here),
// with a disc that the learner can drag about the window.  Beside the
// piece it writes the demo's movie file, which its movie page plays.  The build runs it so that the run command has a piece to
// play.
#include <cstdio>
#include <filesystem>
#include <string>

#include "testkit/demo.h"
#include "testkit/movenc/movenc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: l6mkdemo PATH\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = tk::tk_demo_piece();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "l6mkdemo: cannot write %s\n", argv[1]);
        return 1;
    }
    const std::string movie = (std::filesystem::path(argv[1]).parent_path() / tk::kDemoMovieFile).string();
    const std::string why = tk::tk_encode_movie(movie, tk::tk_demo_movie());
    if (!why.empty()) std::fprintf(stderr, "l6mkdemo: cannot write %s: %s\n", movie.c_str(), why.c_str());
    return why.empty() ? 0 : 1;
}
