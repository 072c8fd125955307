// The minimal piece: icons 1 (root Map), 7 (Display) and 8 (Calculation),
// with icons linked into libraries when asked.
#include "testkit/piece.h"

namespace tk {

IconTree tk_piece_tree(const PieceOptions& options, const PieceLibraries& libraries) {
    IconTree tree;
    TreeIcon& root = tree.add(1, 6);
    root.type_part = {static_cast<uint8_t>(options.resumes ? 0x08 : 0x00),
                      static_cast<uint8_t>(libraries.by_title ? 0x10 : 0x00)};
    if (!options.title.empty()) {
        const std::string title = options.title;
        root.attrs.push_back({20, [title](TkBytes& b) {
                                  for (char c : title) b.u8(static_cast<uint8_t>(c));
                                  b.u8(0);
                              }});
    }
    tree.add(7, 1, 1, 2, "Welcome");
    tree.add(8, 8, 1, 2, "Count");
    if (!libraries.libraries.empty() || !libraries.links.empty())
        tk_add_libraries(tree, libraries.libraries, libraries.links);
    return tree;
}

std::vector<uint8_t> tk_piece_file(const PieceOptions& options, const PieceLibraries& libraries) {
    IconTree tree = tk_piece_tree(options, libraries);
    StoreImage image = tk_tree_image(tree, false);
    image.exe_prefix = options.exe_prefix;
    return tk_store_build(image);
}

}  // namespace tk
