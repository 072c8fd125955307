// A minimal piece the player opens: the file header object, a node chunk
// and an attribute chunk of a small flowline (a root Map holding a Display
// and a Calculation), with the piece's title in the root's attributes; and
// pieces whose flowline is a row of calculations.
#pragma once
#include <string>
#include <vector>

#include "testkit/calc.h"
#include "testkit/icontree.h"
#include "testkit/library.h"

namespace tk {

struct PieceOptions {
    std::string title;        // the root's title text (attribute 20); empty: none
    bool resumes = true;      // the root's resume option
    uint32_t exe_prefix = 0;  // bytes of program before the store (a bound piece)
    uint32_t background = 0xFFFFFFFFu;   // the root's background colour (attribute 26); all ones: none
    bool title_bar = true;    // the root's title-bar option
    bool menu_bar = false;    // the root's menu-bar option
    int size_option = 3;      // the window's size option (0-15; 3 is 640 x 480)
    // The stored window rectangle (attribute 21: left, top, right, bottom;
    // with size option 2 right and bottom are the width and height); empty: none.
    std::vector<int16_t> window_rect = {};
};

// The piece's libraries and the icons linked into them.
struct PieceLibraries {
    bool by_title = false;    // library icons are matched by title as well
    std::vector<LibraryEntry> libraries;
    std::vector<LibraryLink> links;
};

// Window settings that give a piece with a menu bar the 640 x 481
// presentation of a piece without one: a window of variable size whose
// stored size (640 x 482) makes that client area once the bar is shown.
void tk_window_below_menu_bar(PieceOptions& options);

IconTree tk_piece_tree(const PieceOptions& options, const PieceLibraries& libraries = {});
std::vector<uint8_t> tk_piece_file(const PieceOptions& options, const PieceLibraries& libraries = {});

// A flowline of Calculation icons under the root, numbered from 7 and
// titled "Step 1", "Step 2" ..., each running its code, with the user
// variables the code uses.
struct PieceFlow {
    std::vector<PieceVariable> variables;
    std::vector<std::string> calcs;
};
IconTree tk_flow_piece_tree(const PieceOptions& options, const PieceFlow& flow);
std::vector<uint8_t> tk_flow_piece_file(const PieceOptions& options, const PieceFlow& flow);

}  // namespace tk
