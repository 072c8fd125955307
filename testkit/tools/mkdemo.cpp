// l6mkdemo PATH: writes the bundled demo piece to PATH: a titled flowline
// on a blue background that resumes its run state.  A welcome display
// dissolves in with shapes, arrows and two bitmaps and circles along a
// curved path; then it counts three passes of a Decision, clears the
// welcome, pages through a Framework whose pages wipe in, each showing a
// panel, connected by Navigate icons (the last page a long styled text in
// a scrolling field with its scroll bar), leaves it and adds up; last it
// shows a disc that the learner can drag about the window.  The build
// runs it so that the run command has a piece to play.
#include <cstdio>

#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/waitpiece.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: l6mkdemo PATH\n");
        return 2;
    }
    tk::PieceOptions options;
    options.title = "Lumora demo";
    options.background = 0x00A06020;   // a mid blue (red 0x20, green 0x60, blue 0xA0)
    options.menu_bar = true;            // File > Quit on a menu bar; Ctrl+Q quits too
    tk::IconTree tree = tk::tk_piece_tree(options);
    tk::tk_add_variables(tree, tk::tk_flow_demo_variables());
    tk::tk_add_display_demo(tree, 1, 100, 500);
    tk::tk_add_drag_picture(tree, 200, 1, 600);
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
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
