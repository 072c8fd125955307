// Fixture of the palette and painting tests: the engine without windows
// (testkit world), the graphics layer reset, the palette started on the
// display depth asked for, and pieces whose root icon carries the colours
// and options a test names.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace paintfix {

// What the piece's root icon holds.
struct PieceLook {
    std::optional<uint32_t> background;        // attribute 26
    std::optional<uint32_t> key;               // attribute 31
    bool window_color = false;                 // byte 10 bit 4 of the type part
    bool full_palette = false;                 // byte 1 bit 5
    std::vector<uint8_t> stored_palette;       // attribute 36, as given
};

inline tk::IconTree look_tree(const PieceLook& look) {
    tk::PieceOptions options;
    options.title = "Paint";
    tk::IconTree tree = tk::tk_piece_tree(options);
    tk::TreeIcon* root = tree.find(1);
    root->type_part.resize(12, 0);
    if (look.window_color) root->type_part[10] |= 0x10;
    if (look.full_palette) root->type_part[1] |= 0x20;
    auto add_u32 = [&](uint16_t tag, uint32_t v) { root->attrs.push_back({tag, [v](TkBytes& b) { b.u32(v); }}); };
    if (look.background) add_u32(COLOR_ATTR_BACKGROUND, *look.background);
    if (look.key) add_u32(COLOR_ATTR_KEY, *look.key);
    if (!look.stored_palette.empty()) {
        std::vector<uint8_t> bytes = look.stored_palette;
        root->attrs.push_back({COLOR_ATTR_PALETTE, [bytes](TkBytes& b) { b.raw(bytes.data(), bytes.size()); }});
    }
    return tree;
}

class PaintWorld : public ::testing::Test {
public:
    bool open = false;
    pf::HWND window = 0;

    // A popup window whose client area is w x h at the screen's origin,
    // made the presentation window.
    void open_window(int w, int h) {
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "PaintLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "PaintLike", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, w, h, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
        scr_set_window(window);
        pf::ValidateRect(window, nullptr);
    }

    pf::COLORREF window_pixel(int x, int y) {
        pf::HDC dc = pf::GetDC(window);
        pf::COLORREF c = pf::GetPixel(dc, x, y);
        pf::ReleaseDC(window, dc);
        return c;
    }

    void SetUp() override {
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        pf::gdi_set_display_depth(32);
        tk::tk_world_up();
        ASSERT_EQ(color_init(), 1);
    }

    void TearDown() override {
        close_piece();
        scr_shutdown();
        dobj_free_background_brush();
        color_shutdown();
        tk::tk_world_down();
        pf::win_reset();
        pf::gdi_reset();
        pf::gdi_set_display_depth(32);
    }

    void use_depth(int bits) {
        pf::gdi_set_display_depth(bits);
        color_shutdown();
        ASSERT_EQ(color_init(), 1);
    }

    void open_piece_with(const PieceLook& look) {
        tk::IconTree tree = look_tree(look);
        ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
        open = true;
    }

    void close_piece() {
        if (open) tk::tk_close_running();
        open = false;
    }
};

}  // namespace paintfix
