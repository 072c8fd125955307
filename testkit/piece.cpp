// The minimal piece: icons 1 (root Map), 7 (Display) and 8 (Calculation),
// with icons linked into libraries when asked.
#include "testkit/piece.h"

namespace tk {

namespace {

// The root Map: the size option, the resume option, matching by title, the
// piece's title.
TreeIcon& add_root(IconTree& tree, const PieceOptions& options, bool by_title) {
    TreeIcon& root = tree.add(1, 6);
    // The size option fills the high four bits of the first byte. The default options give 0x30
    // for size 3, 0x08 for resuming and 0x02 for the title bar, together 0x3A.
    root.type_part = {static_cast<uint8_t>((options.size_option & 0x0F) << 4 | (options.resumes ? 0x08 : 0x00) |
                                          (options.title_bar ? 0x02 : 0x00) | (options.menu_bar ? 0x04 : 0x00)),
                      static_cast<uint8_t>(by_title ? 0x10 : 0x00)};
    if (!options.title.empty()) {
        const std::string title = options.title;
        // The closure is kept in the tree and can run after options is gone, so it holds a copy of
        // the title; the attributes below do the same.
        root.attrs.push_back({20, [title](TkBytes& b) {
                                  for (char c : title) b.u8(static_cast<uint8_t>(c));
                                  b.u8(0);
                              }});
    }
    // A rectangle of any other length is left out without an error.
    if (options.window_rect.size() == 4) {
        const std::vector<int16_t> r = options.window_rect;
        root.attrs.push_back({21, [r](TkBytes& b) {
                                  for (int16_t v : r) b.u16(static_cast<uint16_t>(v));
                              }});
    }
    // All ones stands for no colour, so that value itself cannot be stored.
    if (options.background != 0xFFFFFFFFu) {
        const uint32_t color = options.background;
        root.attrs.push_back({26, [color](TkBytes& b) { b.u32(color); }});
    }
    return root;
}

}  // namespace

void tk_window_below_menu_bar(PieceOptions& options) {
    options.menu_bar = true;
    options.size_option = 2;
    options.window_rect = {0, 0, 640, 482};
}

IconTree tk_piece_tree(const PieceOptions& options, const PieceLibraries& libraries) {
    IconTree tree;
    add_root(tree, options, libraries.by_title);
    tree.add(7, 1, 1, 2, "Welcome");
    tree.add(8, 8, 1, 2, "Count");
    // Without libraries or links the tree holds just the root and its two icons.
    if (!libraries.libraries.empty() || !libraries.links.empty())
        tk_add_libraries(tree, libraries.libraries, libraries.links);
    return tree;
}

std::vector<uint8_t> tk_piece_file(const PieceOptions& options, const PieceLibraries& libraries) {
    IconTree tree = tk_piece_tree(options, libraries);
    StoreImage image = tk_tree_image(tree, false);
    // The prefix is a property of the store image, not of the tree, so it must be set before the
    // build.
    image.exe_prefix = options.exe_prefix;
    return tk_store_build(image);
}

}  // namespace tk

namespace tk {

IconTree tk_flow_piece_tree(const PieceOptions& options, const PieceFlow& flow) {
    IconTree tree;
    add_root(tree, options, false);
    // The same variable list is added to the tree here and given to tk_compile below, so both see
    // the variables in one order.
    tk_add_variables(tree, flow.variables);
    for (size_t i = 0; i < flow.calcs.size(); ++i) {
        std::string title = "Step ";
        title += std::to_string(i + 1);
        // The third calculation becomes icon 9 with the title "Step 3".
        tk_add_calc(tree, static_cast<uint16_t>(7 + i), 1, title, tk_compile(flow.calcs[i], flow.variables));
    }
    return tree;
}

std::vector<uint8_t> tk_flow_piece_file(const PieceOptions& options, const PieceFlow& flow) {
    IconTree tree = tk_flow_piece_tree(options, flow);
    StoreImage image = tk_tree_image(tree, false);
    image.exe_prefix = options.exe_prefix;
    return tk_store_build(image);
}

}  // namespace tk
