// ScrollDC: pixels moved within one DC, kept inside the clip rectangle,
// and the uncovered area handed back.  Each case starts from a picture,
// scrolls, and compares the picture and the update rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/gdi/helpers.h"

namespace {

using namespace gdit;

// Runs ScrollDC over a table of small pictures and then once with a moved viewport origin. For
// each case paint turns the before rows into pixels of a new memory DC, ScrollDC shifts them, and
// picture turns the result back into rows to compare with after. The uncovered area is checked
// both as a rectangle and as a region. Uncovered pixels are reported but not erased, so after
// still shows their old colours.
struct ScrollCase {
    const char* name;
    std::vector<std::string> before;
    RECT scroll;
    int dx, dy;
    bool clipped;
    RECT clip;
    std::vector<std::string> after;
    RECT update;
};

void paint(HDC dc, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            // These letters have to agree with kLegend, which picture uses to read the bitmap
            // back; anything else is painted white.
            const COLORREF colour = c == 'r' ? kRed : c == 'b' ? kBlue : c == '#' ? kBlack : kWhite;
            SetPixel(dc, static_cast<int>(x), static_cast<int>(y), colour);
        }
}

using ScrollDcTest = GdiTest;

TEST_F(ScrollDcTest, MovesPixelsAndReportsWhatItUncovered) {
    const std::vector<std::string> bands = {"......", "rrrrrr", "bbbbbb", "......", "......", "......"};
    // In the sideways case columns 0..2 move to 2..4, but the clip ends at 4, so blue is dropped
    // and columns 0 and 1 are uncovered. "Down by one" overlaps itself: copying row 1 first would
    // overwrite blue before it had moved.
    const ScrollCase cases[] = {
        {"down past itself", bands, {0, 1, 6, 3}, 0, 2, false, {}, {"......", "rrrrrr", "bbbbbb", "rrrrrr", "bbbbbb", "......"}, {0, 1, 6, 3}},
        {"down by one", bands, {0, 1, 6, 3}, 0, 1, false, {}, {"......", "rrrrrr", "rrrrrr", "bbbbbb", "......", "......"}, {0, 1, 6, 2}},
        {"up by one", bands, {0, 1, 6, 3}, 0, -1, false, {}, {"rrrrrr", "bbbbbb", "bbbbbb", "......", "......", "......"}, {0, 2, 6, 3}},
        {"clipped below", bands, {0, 1, 6, 3}, 0, 1, true, {0, 0, 6, 3}, {"......", "rrrrrr", "rrrrrr", "......", "......", "......"}, {0, 1, 6, 2}},
        {"sideways, clipped", {"r#b...", "r#b...", "......"}, {0, 0, 3, 2}, 2, 0, true, {0, 0, 4, 3},
         {"r#r#..", "r#r#..", "......"}, {0, 0, 2, 2}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.before[0].size()), h = static_cast<int>(c.before.size());
        MemDc m(w, h);
        paint(m.dc, c.before);
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        // No case expects -1, so a rectangle that ScrollDC left unwritten fails the comparison.
        RECT box{-1, -1, -1, -1};
        ASSERT_TRUE(ScrollDC(m.dc, c.dx, c.dy, &c.scroll, c.clipped ? &c.clip : nullptr, update, &box));
        EXPECT_EQ(picture(m.dc, w, h, kLegend), c.after);
        EXPECT_EQ(box.left, c.update.left);
        EXPECT_EQ(box.top, c.update.top);
        EXPECT_EQ(box.right, c.update.right);
        EXPECT_EQ(box.bottom, c.update.bottom);
        RECT region_box;
        GetRgnBox(update, &region_box);
        EXPECT_EQ(region_box.top, c.update.top);
        EXPECT_EQ(region_box.bottom, c.update.bottom);
        DeleteObject(update);
    }
}

// A DC with its origin moved scrolls in its own (logical) coordinates.
TEST_F(ScrollDcTest, WorksInLogicalCoordinates) {
    MemDc m(6, 6);
    paint(m.dc, {"......", "......", "rrrrrr", "......", "......", "......"});
    // Logical row 0 is now device row 2, the red one.
    SetViewportOrgEx(m.dc, 0, 2, nullptr);
    const RECT scroll{0, 0, 6, 1};
    RECT box{};
    ASSERT_TRUE(ScrollDC(m.dc, 0, 2, &scroll, nullptr, 0, &box));
    // Puts the origin back so that GetPixel reads device rows: red moved from row 2 to row 4.
    SetViewportOrgEx(m.dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(m.dc, 3, 4), kRed);
    // The rectangle is logical too: 0 to 1, not the device rows 2 to 3.
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 1);
}

}  // namespace
