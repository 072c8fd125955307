// Libraries for tests: a library file (a store of type "PLIB" whose root
// is node 2, with top-level icons under it), and the stored objects that
// make a piece's icons links into libraries: its library list, reference
// table and reference title pool (header words 7, 5 and 6).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

struct LibraryIcon {
    uint16_t number = 0;        // 3 and up
    uint8_t kind = 1;           // icon type
    std::string title;
    std::string second_text;
};

// A library file holding the icons as children of its root.
std::vector<uint8_t> tk_library_file(const std::vector<LibraryIcon>& icons);

struct LibraryEntry {
    std::string path;           // the library file (a path the player reads)
    bool internal = false;      // the piece itself
    bool used = true;
};

// A reference of the piece to a library icon; the linked icon is added
// to the piece's root with the reference's number (its place, from 1).
struct LibraryLink {
    uint16_t icon = 0;          // the linked icon's number in the piece
    uint8_t kind = 1;
    uint16_t library = 1;       // place in the library list, from 1
    uint16_t library_icon = 0;  // icon number in the library
    uint16_t type = 1;          // expected type of the library icon
    std::string title;          // the library icon's title ("" none)
};

constexpr uint32_t TREE_LIB_REFS = 20, TREE_LIB_TITLES = 21, TREE_LIB_LIST = 22;

// Adds the links and the three objects to a piece's tree.
void tk_add_libraries(IconTree& tree, const std::vector<LibraryEntry>& libraries,
                      const std::vector<LibraryLink>& links);

}  // namespace tk
