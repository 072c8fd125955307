// System-wide non-client metrics and the work area: what a program sets is
// what GetSystemMetrics and the non-client model of every window then use.
#include "winfix.h"

namespace wt {
namespace {

using MetricsTest = WinTest;

// EXPECT is used because the function returns a value, and a fatal ASSERT compiles only in
// functions returning void. A failed read is recorded and the caller goes on with whatever m
// holds.
NONCLIENTMETRICS current() {
    NONCLIENTMETRICS m;
    EXPECT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    return m;
}

TEST_F(MetricsTest, SetMetricsReachSystemMetricsAndWindowFrames) {
    NONCLIENTMETRICS m = current();
    EXPECT_EQ(m.iCaptionHeight, GetSystemMetrics(SM_CYCAPTION));
    EXPECT_EQ(m.iMenuHeight, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(m.iBorderWidth, GetSystemMetrics(SM_CXFRAME));

    // 20 must differ from the default caption height, because the last check of this test tells a
    // reset from the set value by it.
    m.iCaptionHeight = 20;
    m.iMenuHeight = 17;
    m.iBorderWidth = 1;
    ASSERT_TRUE(SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_SENDCHANGE));
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 20);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYFRAME), 1);

    // A captioned, sizable window's frame follows the new values.
    RECT r{0, 0, 100, 100};
    // The last argument says the window has a menu, so the top edge moves up by border, caption
    // and menu, 1 + 20 + 17 = 38, while the sides move by the border of 1.
    AdjustWindowRect(&r, WS_CAPTION | WS_THICKFRAME, TRUE);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, -(1 + 20 + 17));
    EXPECT_EQ(r.right, 101);

    win_reset();
    backend_install(backend_create_headless(640, 480));
    EXPECT_NE(GetSystemMetrics(SM_CYCAPTION), 20) << "a reset gives the defaults back";
}

TEST_F(MetricsTest, BadRequestsFailAndChangeNothing) {
    const NONCLIENTMETRICS before = current();
    // Each row spoils one part of the request. cb_delta is added to the true record size, and
    // caption is 20 where another part is wrong: a height the test above sets with success, so a
    // record taken by mistake would show.
    struct Case {
        const char* name;
        UINT action;
        UINT size;
        int cb_delta;
        int caption;
        bool null_pointer;
    } cases[] = {
        {"wrong cbSize", SPI_SETNONCLIENTMETRICS, 0, 4, 20, false},
        {"wrong size argument", SPI_SETNONCLIENTMETRICS, 3, 0, 20, false},
        {"caption of zero", SPI_SETNONCLIENTMETRICS, 0, 0, 0, false},
        {"negative caption", SPI_SETNONCLIENTMETRICS, 0, 0, -5, false},
        {"caption beyond reason", SPI_SETNONCLIENTMETRICS, 0, 0, 5000, false},
        {"null record", SPI_SETNONCLIENTMETRICS, 0, 0, 20, true},
        {"null record to read", SPI_GETNONCLIENTMETRICS, 0, 0, 20, true},
        {"unknown action", 0x7777, 0, 0, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's bad values out of the next.
        NONCLIENTMETRICS m = before;
        m.cbSize = static_cast<UINT>(sizeof m + c.cb_delta);
        m.iCaptionHeight = c.caption;
        EXPECT_FALSE(SystemParametersInfo(c.action, c.size, c.null_pointer ? nullptr : &m, 0));
        EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), before.iCaptionHeight);
    }
}

TEST_F(MetricsTest, WorkAreaIsTheScreenUntilATaskBarTakesPart) {
    RECT r;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);

    // The rectangle is the area left to programs, here all but the bottom 30 rows. Setting with a
    // null pointer later restores the whole screen, while reading into null fails.
    RECT bar{0, 0, 640, 450};
    ASSERT_TRUE(SystemParametersInfo(SPI_SETWORKAREA, 0, &bar, 0));
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0));
    EXPECT_EQ(r.bottom, 450);

    ASSERT_TRUE(SystemParametersInfo(SPI_SETWORKAREA, 0, nullptr, 0));
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0));
    EXPECT_EQ(r.bottom, 480);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
}

}  // namespace
}  // namespace wt
