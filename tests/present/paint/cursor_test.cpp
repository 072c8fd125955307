// Cursors as the headless backend records them (cursor_id 0 for an image
// cursor, cursor_visible): SetCursor of built-in, arrow-meaning and file
// numbers, ShowCursor driving the count to 0 or -1, temporary cursors and
// the wait cursor giving back the requested one, a file closing, and
// damaged cursor items skipped.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/cursor.h"
#include "present/curs.h"
#include "shell/therm.h"
#include "testkit/cursors.h"
#include "tests/present/paint/paintfix.h"

namespace {

using namespace pf;

std::vector<uint8_t> cursor_item(int hot_x, int hot_y, int w = 32, int h = 32, size_t cut = 0) {
    return tk::tk_cursor_resource(hot_x, hot_y, w, h, cut);
}

struct CursorsTest : paintfix::PaintWorld {
    HeadlessBackend* hb = nullptr;
    void SetUp() override {
        PaintWorld::SetUp();
        hb = backend_headless();
        ASSERT_NE(hb, nullptr);
        ASSERT_EQ(curs_init(), 1);
        paintfix::PieceLook look;
        open_piece_with(look);
    }
    void TearDown() override {
        waitcurs_set_restore(nullptr);
        curs_shutdown();
        cursor_reset();
        PaintWorld::TearDown();
    }
    POINT hot_spot() {
        POINT p{-1, -1};
        return cursor_image(GetCursor(), &p) ? p : POINT{-1, -1};
    }
};

TEST_F(CursorsTest, SetCursorNumbers) {
    curs_sf_set_cursor(5);
    EXPECT_EQ(hb->cursor_id(), IDC_WAIT);
    curs_sf_set_cursor(20);   // 7 to 50 mean the arrow
    EXPECT_EQ(hb->cursor_id(), IDC_ARROW);
    EXPECT_EQ(curs_get_requested(), (CursRef{0, 0}));
    ASSERT_EQ(curs_add_file_cursor(1, 1, cursor_item(3, 4).data(), 10 + 2 * 128), 1);
    curs_sf_set_cursor(51);
    EXPECT_EQ(curs_get_current(), (CursRef{1, (1 << 16) | 1}));
    EXPECT_EQ(hb->cursor_id(), 0);
    EXPECT_EQ(hot_spot().x, 3);
    EXPECT_EQ(hot_spot().y, 4);
    // The program's own cursors carry their hot spots.
    const struct {
        int number, x, y;
    } own[] = {{2, 15, 16}, {3, 7, 7}, {4, 0, 0}, {6, 7, 0}};
    for (const auto& o : own) {
        curs_sf_set_cursor(o.number);
        EXPECT_EQ(hot_spot().x, o.x) << o.number;
        EXPECT_EQ(hot_spot().y, o.y) << o.number;
    }
}

TEST_F(CursorsTest, ShowCursorIsDrivenNotCounted) {
    curs_sf_show_cursor(0);
    EXPECT_FALSE(hb->cursor_visible());
    curs_sf_show_cursor(0);
    EXPECT_EQ(curs_hide_count(), -1);
    curs_sf_show_cursor(1);
    EXPECT_TRUE(hb->cursor_visible());
    EXPECT_EQ(curs_hide_count(), 0);
    EXPECT_EQ(hb->cursor_id(), IDC_ARROW);
}

TEST_F(CursorsTest, RequestedCursorSurvivesTemporaryOnes) {
    curs_sf_set_cursor(1);
    EXPECT_EQ(hb->cursor_id(), IDC_IBEAM);
    curs_set_builtin(5);          // a response's cursor, say
    curs_sf_set_cursor(6);        // waits for it
    EXPECT_EQ(hb->cursor_id(), IDC_WAIT);
    curs_restore_requested();
    EXPECT_EQ(hot_spot().x, 7);   // the hand
    EXPECT_EQ(hot_spot().y, 0);
    // The wait cursor's end shows the requested cursor again.
    waitcurs_set_restore(curs_restore_requested);
    curs_sf_set_cursor(1);
    waitcurs_begin();
    curs_set_builtin(5);
    waitcurs_end();
    EXPECT_EQ(hb->cursor_id(), IDC_IBEAM);
}

TEST_F(CursorsTest, ClosingTheFileFallsBackToTheArrow) {
    ASSERT_EQ(curs_add_file_cursor(1, 1, cursor_item(0, 0).data(), 10 + 256), 1);
    curs_sf_set_cursor(51);
    curs_free_file_cursors(1);
    EXPECT_EQ(curs_get_current(), (CursRef{0, 0}));
    EXPECT_EQ(curs_file_cursor_count(1), 0);
    // The arrow is shown, and asked for: the next SetCursor shows at once.
    EXPECT_EQ(hb->cursor_id(), IDC_ARROW);
    EXPECT_EQ(curs_get_requested(), (CursRef{0, 0}));
    curs_sf_set_cursor(5);
    EXPECT_EQ(hb->cursor_id(), IDC_WAIT);
}

TEST_F(CursorsTest, DamagedItemsAreSkippedAndShowTheArrow) {
    struct Case {
        std::vector<uint8_t> bytes;
    } cases[] = {{cursor_item(0, 0, 0, 32)}, {cursor_item(0, 0, 32, -3)}, {cursor_item(0, 0, 300, 32)},
                 {cursor_item(0, 0, 32, 32, 1)}, {std::vector<uint8_t>(9, 0)}};
    for (const Case& c : cases)
        EXPECT_EQ(curs_add_file_cursor(1, 2, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
    EXPECT_EQ(curs_file_cursor_count(1), 0);
    curs_sf_set_cursor(5);
    curs_sf_set_cursor(52);
    EXPECT_EQ(hb->cursor_id(), IDC_ARROW);
}

}  // namespace
