// The button renderers, pixel by pixel from their rules: mark sizes and
// centring, face colours by state, pressed edges exchanged, the default
// frames, the engraved marks of disabled boxes, the native kinds by look,
// and one reviewed sheet of every kind in every state.
#include <gtest/gtest.h>

#include <string>

#include "interact/btnr.h"
#include "platform/backend/surface.h"
#include "tests/common/golden.h"
#include "tests/interact/btnfix.h"

namespace {

using namespace btnfix;
using pf::COLORREF;
using pf::RECT;

// Paints buttons through btnr_draw and compares single pixels with colours worked out by hand. One
// test walks a table of kind, state, box and flags; another switches the look with
// util_set_win95_ui_for_test and probes the kinds that depend on it; a third compares the device
// context before and after drawing; the last paints a whole sheet and passes it to golden::check.
// The look lives outside the canvas, so a test that depends on it sets it before it draws.
constexpr COLORREF kGrey7F = BTNR_MAC_GREY;

// One probed pixel. Coordinates are those of the canvas, which equal those of the box because the
// boxes in the table start at (0, 0).
struct Px {
    int x, y;
    COLORREF want;
};

// One drawing and the pixels it must give. In state, 4 means checked and the rest is 0 for up, 2
// for pressed and 3 for disabled, so 6 is checked and pressed, and 7 is checked and disabled.
struct RenderCase {
    const char* what;
    int kind, state;
    RECT box;
    int is_default, in_control;
    std::vector<Px> pixels;
};

class BtnrTest : public ButtonTest {};

TEST_F(BtnrTest, EveryKindFollowsItsRulesPixelByPixel) {
    // Right and bottom are exclusive: the last pixel of the 40 x 20 box is (39, 19), and that of
    // the 13 x 13 mark is (12, 12).
    const RECT push{0, 0, 40, 20}, mark13{0, 0, 13, 13}, mark12{0, 0, 12, 12};
    // Marks keep their size and are centred. In the 21 x 21 box a 13-pixel mark starts at (21 -
    // 13) / 2 = 4 and ends at 16, so 3 and 17 stay background. In the 9 x 9 box it starts at -2,
    // so box pixel (0, 0) is the mark's (2, 2), already past its two-pixel edge and therefore
    // white.
    const RenderCase cases[] = {
        // Windows 3.1 push button: corners left out, raised edges two thick.
        {"win31 push up", 1, 0, push, 0, 0,
         {{0, 0, kBack}, {1, 0, kBlack}, {0, 1, kBlack}, {2, 2, kWhite}, {3, 3, kFace}, {20, 10, kFace},
          {37, 17, kShadow}, {38, 10, kShadow}, {20, 18, kShadow}}},
        {"win31 push down: shadow top-left, the face moved down-right", 1, 2, push, 0, 0,
         {{1, 1, kShadow}, {20, 1, kShadow}, {2, 2, kFace}, {37, 17, kFace}, {38, 18, kFace}}},
        {"win31 push default: a second frame", 1, 0, push, 1, 0, {{1, 1, kBlack}, {38, 18, kBlack}, {2, 2, kWhite}}},
        {"win31 push in a control: corners kept, edges one thick", 1, 0, push, 0, 1,
         {{0, 0, kBlack}, {1, 1, kWhite}, {2, 2, kFace}, {38, 18, kShadow}, {37, 17, kFace}}},
        // Windows push button: the edge colours exchange when pressed.
        {"win push up", 3, 0, push, 0, 0,
         {{0, 0, kWhite}, {39, 19, kBlack}, {1, 1, kFace}, {38, 18, kShadow}, {20, 10, kFace}}},
        {"win push down", 3, 2, push, 0, 0,
         {{0, 0, kBlack}, {39, 19, kWhite}, {1, 1, kShadow}, {38, 18, kFace}, {20, 10, kFace}}},
        {"win push default", 3, 0, push, 1, 0, {{0, 0, kBlack}, {39, 19, kBlack}, {1, 1, kWhite}, {38, 18, kBlack}}},
        // Windows 3.1 check box: a sunken 13 x 13 box, the X of 3 x 3 squares.
        {"win31 check up", 7, 0, mark13, 0, 0,
         {{0, 0, kShadow}, {12, 12, kWhite}, {12, 0, kWhite}, {1, 1, kBlack}, {11, 11, kFace}, {6, 6, kWhite}}},
        {"win31 check pressed: no window colour", 7, 2, mark13, 0, 0, {{6, 6, kFace}, {2, 2, kFace}}},
        {"win31 check checked", 7, 4, mark13, 0, 0,
         {{2, 2, kBlack}, {6, 6, kBlack}, {10, 10, kBlack}, {2, 10, kBlack}, {10, 2, kBlack}, {6, 2, kWhite}}},
        {"win31 check disabled and checked: engraved", 7, 7, mark13, 0, 0,
         {{2, 2, kShadow}, {10, 10, kShadow}, {11, 10, kWhite}, {6, 2, kFace}}},
        {"win31 check centred in a larger box", 7, 0, RECT{0, 0, 21, 21}, 0, 0,
         {{3, 3, kBack}, {4, 4, kShadow}, {16, 16, kWhite}, {17, 17, kBack}, {10, 10, kWhite}}},
        {"win31 check partly outside a smaller box", 7, 0, RECT{0, 0, 9, 9}, 0, 0, {{0, 0, kWhite}, {8, 8, kWhite}}},
        // Windows 3.1 radio button: a sunken circle, a 5-pixel dot.
        {"win31 radio", 8, 0, mark13, 0, 0, {{6, 0, kShadow}, {12, 6, kWhite}, {0, 0, kBack}, {6, 6, kWhite}}},
        {"win31 radio checked", 8, 4, mark13, 0, 0, {{6, 6, kBlack}, {4, 6, kBlack}, {3, 6, kWhite}}},
        {"win31 radio disabled and checked", 8, 7, mark13, 0, 0, {{6, 6, kShadow}, {9, 6, kWhite}, {3, 3, kFace}}},
        // Windows check box and radio button.
        {"win check", 4, 0, mark13, 0, 0, {{0, 0, kShadow}, {1, 1, kBlack}, {12, 12, kWhite}, {6, 6, kWhite}}},
        {"win check checked", 4, 4, mark13, 0, 0, {{3, 5, kBlack}, {3, 7, kBlack}, {5, 9, kBlack}, {9, 3, kBlack}, {3, 8, kWhite}}},
        {"win check disabled and checked", 4, 7, mark13, 0, 0, {{3, 5, kShadow}, {6, 2, kFace}}},
        {"win radio", 5, 0, mark12, 0, 0, {{5, 0, kShadow}, {0, 0, kBack}, {5, 5, kWhite}}},
        {"win radio checked", 5, 4, mark12, 0, 0, {{5, 5, kBlack}, {6, 6, kBlack}, {3, 3, kWhite}}},
        {"win radio pressed", 5, 2, mark12, 0, 0, {{5, 5, kFace}}},
        // Macintosh: black and white, grey when disabled.
        {"mac check", 9, 0, mark12, 0, 0, {{0, 0, kBlack}, {11, 11, kBlack}, {1, 1, kWhite}, {5, 5, kWhite}}},
        {"mac check checked and pressed: the X and the inner frame", 9, 6, mark12, 0, 0,
         {{1, 5, kBlack}, {5, 5, kBlack}, {6, 5, kBlack}, {3, 5, kWhite}}},
        {"mac check disabled", 9, 3, mark12, 0, 0, {{0, 0, kGrey7F}, {1, 1, kWhite}}},
        {"mac radio", 10, 0, mark12, 0, 0, {{5, 0, kBlack}, {5, 1, kWhite}, {0, 0, kBack}}},
        {"mac radio pressed: a thicker ring", 10, 2, mark12, 0, 0, {{5, 1, kBlack}, {5, 2, kWhite}}},
        {"mac radio checked", 10, 4, mark12, 0, 0, {{5, 5, kBlack}, {5, 3, kBlack}, {5, 2, kWhite}}},
        {"mac radio disabled and checked", 10, 7, mark12, 0, 0, {{5, 5, kGrey7F}, {5, 0, kGrey7F}}},
        {"mac push", 2, 0, RECT{0, 0, 60, 30}, 0, 0, {{30, 0, kBack}, {30, 4, kBlack}, {30, 15, kWhite}}},
        {"mac push pressed", 2, 2, RECT{0, 0, 60, 30}, 0, 0, {{30, 4, kBlack}, {30, 15, kBlack}}},
        {"mac push default: a three-pixel ring", 2, 0, RECT{0, 0, 60, 30}, 1, 0,
         {{30, 0, kBlack}, {30, 2, kBlack}, {30, 3, kBack}, {30, 4, kBlack}}},
        {"mac push disabled", 2, 3, RECT{0, 0, 60, 30}, 0, 0, {{30, 4, kGrey7F}}},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new canvas for each case, so that kBack in the table really means "not painted". 64 x
        // 32 holds the largest box, 60 x 30.
        Canvas canvas(64, 32);
        btnr_draw(canvas.dc, c.kind, c.state, c.box, c.is_default, c.in_control);
        // EXPECT rather than ASSERT, so that one run reports all the wrong pixels of a case and
        // goes on to the next.
        for (const Px& p : c.pixels) EXPECT_EQ(canvas.at(p.x, p.y), p.want) << "at " << p.x << "," << p.y;
    }
}

TEST_F(BtnrTest, NativeKindsFollowTheLookAndOthersDrawNothing) {
    const RECT push{0, 0, 40, 20};
    struct Case {
        int kind, newer;
        COLORREF corner;   // Windows: highlight; Windows 3.1: the corner left out
    };
    // The corner at (0, 0) tells which family drew. Kind 6 has a highlight there in the newer
    // look, as kind 3 does, and none in the older, as kind 1. Kind 11 expects the shadow in both
    // looks because kinds 4 and 7 both begin with it; the corner of a radio button lies outside
    // its circle.
    for (const Case& c : {Case{6, 1, kWhite}, Case{6, 0, kBack}, Case{11, 1, kShadow}, Case{11, 0, kShadow},
                          Case{12, 0, kBack}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " newer " << c.newer);
        // Set before btnr_draw, which picks the concrete kind from the look at the time of the
        // call.
        util_set_win95_ui_for_test(c.newer);
        Canvas canvas(64, 32);
        // Kind 6 is a push button and gets the wide box; 11 and 12 are marks and get one of 13 x
        // 13.
        btnr_draw(canvas.dc, c.kind, 0, c.kind == 6 ? push : RECT{0, 0, 13, 13}, 0, 0);
        EXPECT_EQ(canvas.at(0, 0), c.corner);
    }
    // The last case of the loop left the older look set, so 12 maps to the Windows 3.1 radio
    // button here, and to the Windows one once the look is switched below.
    EXPECT_EQ(btnr_map_kind(12), 8);
    util_set_win95_ui_for_test(1);
    EXPECT_EQ(btnr_map_kind(12), 5);
    // Values on both sides of the valid range 1 to 12, with 255 as one far outside. The default
    // flag is set too, so a frame drawn without a valid kind would show.
    for (int kind : {0, 13, -1, 255}) {
        Canvas canvas(64, 32);
        btnr_draw(canvas.dc, kind, 0, push, 1, 0);
        btnr_draw_win(canvas.dc, 0, push, 1, 0);     // a family's other kinds draw nothing
        btnr_draw_mac(canvas.dc, 0, push, 7, 0);
        btnr_draw_win31(canvas.dc, 0, push, 3, 0, 0);
        // Samples every second pixel in both directions, and ASSERT ends the test at the first
        // painted one instead of repeating the failure for a whole area.
        for (int y = 0; y < 32; y += 2)
            for (int x = 0; x < 64; x += 2) ASSERT_EQ(canvas.at(x, y), kBack) << kind;
    }
}

TEST_F(BtnrTest, EachRendererLeavesTheContextAsItFoundIt) {
    Canvas canvas(64, 32);
    // A raster operation other than plain copying, so a renderer that merely put back the usual
    // mode would be noticed as well.
    pf::SetROP2(canvas.dc, pf::R2_XORPEN);
    pf::HGDIOBJ brush = pf::GetCurrentObject(canvas.dc, pf::OBJ_BRUSH), pen = pf::GetCurrentObject(canvas.dc, pf::OBJ_PEN);
    // State 6 with the default flag asks for the mark, the pressed look and the frame together, so
    // the pens and brushes of these parts are in use before the context is compared.
    for (int kind = 1; kind <= 12; ++kind) btnr_draw(canvas.dc, kind, 6, RECT{0, 0, 60, 30}, 1, 0);
    EXPECT_EQ(pf::GetROP2(canvas.dc), pf::R2_XORPEN);
    EXPECT_EQ(pf::GetCurrentObject(canvas.dc, pf::OBJ_BRUSH), brush);
    EXPECT_EQ(pf::GetCurrentObject(canvas.dc, pf::OBJ_PEN), pen);
}

// Rows: kinds 1-12 in the newer look, then the native kinds 6, 11, 12 in
// the older; columns: states 0-7, then state 0 with the default frame.
TEST_F(BtnrTest, TheSheetOfEveryKindAndState) {
    // A cell is the 40 x 20 box with a margin of 4 on each side: 48 x 28.
    constexpr int kCellW = 48, kCellH = 28, kCols = 9;
    const int rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 6, 11, 12};
    const int row_count = static_cast<int>(std::size(rows));
    // Fifteen rows of nine cells give a canvas of 432 x 420. Its white ground also explains the
    // white expected below at the missing corner of the first button.
    Canvas canvas(kCols * kCellW, row_count * kCellH, kWhite);
    for (int r = 0; r < row_count; ++r) {
        // The first twelve rows use the newer look; from row 12 on the native kinds are repeated
        // in the older one.
        util_set_win95_ui_for_test(r < 12 ? 1 : 0);
        for (int col = 0; col < kCols; ++col) {
            const RECT box{col * kCellW + 4, r * kCellH + 4, col * kCellW + 44, r * kCellH + 24};
            // Column 8 is not a state: it draws state 0 again with the default flag set.
            btnr_draw(canvas.dc, rows[r], col < 8 ? col : 0, box, col == 8, 0);
        }
    }
    // A few pixels from the rules: the Windows 3.1 push button's face and
    // missing corner, the Windows one's highlight, the Macintosh default ring.
    EXPECT_EQ(canvas.at(4, 4), kWhite);
    // Box pixel (20, 10) of the first cell, the middle of kind 1 in the up state.
    EXPECT_EQ(canvas.at(24, 14), kFace);
    // Row 2 holds kind 3, and this is the top-left pixel of its box.
    EXPECT_EQ(canvas.at(4, 2 * kCellH + 4), kWhite);
    // Row 1 holds kind 2 and column 8 the default frame; the point is box pixel (20, 0), halfway
    // along the top of the ring.
    EXPECT_EQ(canvas.at(8 * kCellW + 24, kCellH + 4), kBlack);
    pf::Surface s(canvas.w, canvas.h);
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x) {
            const COLORREF p = canvas.at(x, y);
            // COLORREF keeps red in the low byte, while the surface takes alpha, red, green and
            // blue from the high byte down. Pure red, 0x000000FF, becomes 0xFFFF0000.
            s.set(x, y, 0xFF000000u | (pf::GetRValue(p) << 16) | (pf::GetGValue(p) << 8) | pf::GetBValue(p));
        }
    golden::check(s, std::string(L6_TEST_DATA) + "/btnr_sheet.png", L6_BIN_DIR);
}

}  // namespace
