// The system menu's additions, the enable table, the version text and the
// about box's life on the virtual clock.
#include <cstring>
#include <string>

#include "appfix.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/menu.h"
#include "shell/mainwnd.h"
#include "shell/mnsys.h"
#include "shell/mode.h"
#include "shell/util.h"

namespace at {
namespace {

// Gives each test a newly created main window with its menu state reset. The tests force the look
// with 0 or 1, and TearDown hands back -1 so that no forced look reaches the next test.
class MnsysTest : public AppTest {
protected:
    HWND w = 0;
    void SetUp() override {
        AppTest::SetUp();
        ui_menu_reset();
        main_clear_window();
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        w = main_get_window();
        ASSERT_NE(w, 0u);
    }
    void TearDown() override {
        // Goes first, while the main window and the menu tables that the module works on are still
        // there; the menu reset comes last.
        mnsys_shutdown();
        util_set_win95_ui_for_test(-1);
        main_clear_window();
        AppTest::TearDown();
        ui_menu_reset();
    }
};

TEST_F(MnsysTest, InitAddsAboutOnceAndCopiesTheMenu) {
    ASSERT_EQ(mnsys_init(), 1);
    HMENU sys = GetSystemMenu(w, FALSE);
    // Counted after the init, so n already includes the separator at n - 2 and About at n - 1.
    int n = GetMenuItemCount(sys);
    EXPECT_EQ(GetMenuItemID(sys, n - 1), static_cast<UINT>(MNSYS_ABOUT_COMMAND));
    char text[32];
    GetMenuString(sys, MNSYS_ABOUT_COMMAND, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About...");
    EXPECT_TRUE(GetMenuState(sys, static_cast<UINT>(n - 2), MF_BYPOSITION) & MF_SEPARATOR);
    HMENU copy = mnsys_popup();
    ASSERT_EQ(GetMenuItemCount(copy), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(GetMenuItemID(copy, i), GetMenuItemID(sys, i));
    mnsys_shutdown();
    EXPECT_FALSE(IsMenu(copy));
    ASSERT_EQ(mnsys_init(), 1);
    // About stays in the window's system menu through the shut-down, so the second init has to
    // notice it; adding blindly would raise the count above n.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(w, FALSE)), n) << "About is not added twice";
    // A menu bar that owns the copy keeps it past shut-down.
    HMENU owned = mnsys_popup();
    // The flag hands the copy's lifetime to the menu bar: the same shut-down that destroyed the
    // unowned copy above must now leave this one valid.
    mnsys_set_popup_owned(1);
    EXPECT_EQ(mnsys_popup_owned(), 1);
    mnsys_shutdown();
    EXPECT_TRUE(IsMenu(owned));
    // The two flag words differ only in bit 0x8000, which is MF_MOUSESELECT, so the answer has to
    // turn on that bit alone.
    EXPECT_EQ(mnsys_is_mouse_select(0x8090), 1);
    EXPECT_EQ(mnsys_is_mouse_select(0x0090), 0);
}

TEST_F(MnsysTest, EnableTableByStyleAndState) {
    struct Case {
        const char* name;
        LONG style;
        int show;      // SW_ state
        int win95;
        const char* greyed;   // R M S N X: restore, move, size, minimise, maximise
    } cases[] = {
        {"normal, full frame, old look", WS_OVERLAPPEDWINDOW, SW_RESTORE, 0, "R"},
        {"normal, full frame, new look", WS_OVERLAPPEDWINDOW, SW_RESTORE, 1, "RX"},
        {"no sizing frame or boxes", WS_CAPTION | WS_SYSMENU, SW_RESTORE, 0, "RSNX"},
        {"maximised", WS_OVERLAPPEDWINDOW, SW_MAXIMIZE, 0, "MSX"},
        {"minimised", WS_OVERLAPPEDWINDOW, SW_MINIMIZE, 0, "SN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util_set_win95_ui_for_test(c.win95);
        // Leaves the maximised or minimised state of the case before, so each case changes style
        // and state from a normal window.
        ShowWindow(w, SW_RESTORE);
        // Swaps only the frame, caption and box bits and keeps the other style bits. The third
        // case thus ends with a caption and system menu but no sizing frame, minimise box or
        // maximise box.
        SetWindowLong(w, GWL_STYLE, (GetWindowLong(w, GWL_STYLE) & ~WS_OVERLAPPEDWINDOW) | c.style);
        ShowWindow(w, c.show);
        HMENU m = CreatePopupMenu();
        const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, 30002};
        // Every item starts greyed, so a letter missing from the result proves that the call
        // enabled that item, and a Close still grey proves it was not touched.
        for (UINT id : ids) AppendMenu(m, MF_STRING | MF_GRAYED, id, "x");
        mnsys_enable_items(m);
        std::string greyed;
        // The letters run parallel to the first five ids, and greyed is built in this order, so a
        // wanted string must keep it too: a maximised window gives MSX, never XMS.
        const char letters[] = "RMSNX";
        for (int i = 0; i < 5; ++i)
            if (GetMenuState(m, ids[i], MF_BYCOMMAND) & MF_GRAYED) greyed += letters[i];
        EXPECT_EQ(greyed, c.greyed);
        EXPECT_TRUE(GetMenuState(m, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) << "other commands are left alone";
        DestroyMenu(m);
    }
    ShowWindow(w, SW_RESTORE);
}

TEST_F(MnsysTest, MenuBitmapIsTheRightHalfOfTheCloseImage) {
    for (int look : {1, 0}) {
        SCOPED_TRACE(look);
        util_set_win95_ui_for_test(look);
        HBITMAP bm = mnsys_make_menu_bitmap();
        ASSERT_NE(bm, 0u);
        BITMAP b;
        ASSERT_TRUE(GetObject(bm, sizeof b, &b));
        // The old look's image is square, one pixel less than the caption metric: a metric of 19
        // would give 18 x 18, and the pixel read below would be (17, 9), in the last column at mid
        // height.
        int side = GetSystemMetrics(SM_CYCAPTION) - 1;
        EXPECT_EQ(b.bmWidth, look ? 16 : side);
        EXPECT_EQ(b.bmHeight, look ? 16 : side);
        if (!look) {
            HDC dc = CreateCompatibleDC(0);
            HGDIOBJ old = SelectObject(dc, bm);
            EXPECT_EQ(GetPixel(dc, side - 1, side / 2), RGB(0, 0, 0)) << "the line at its right edge";
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // old one goes back before the DeleteObject below.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        DeleteObject(bm);
    }
}

TEST_F(MnsysTest, VersionTextByProcessorAndCodePage) {
    struct Case {
        bool mmx;
        unsigned code_page;
        const char* want;
    } cases[] = {
        {false, 1252, "6.5 F1  (32-bit)"},
        {true, 1252, "6.5 F1  (MMX(tm) technology)"},
        {false, 932, "6.5 F1  (32-bit) (2-byte)"},
        {true, 932, "6.5 F1  (MMX(tm) technology) (2-byte)"},
    };
    // Both settings are global and outlive the test. The loop uses only EXPECT checks, which do
    // not return early, so a failing case still reaches the restore.
    const uint32_t saved_b = mode_word_b;
    const unsigned saved_cp = str_get_code_page();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // The tested bit is set in every case, so a clear MMX bit stands for a finished test that
        // found none; the old MMX bit is cleared first so one case cannot colour the next.
        mode_word_b = (mode_word_b & ~MODE_B_MMX) | MODE_B_MMX_TESTED | (c.mmx ? MODE_B_MMX : 0);
        str_set_code_page(c.code_page);
        char text[128];
        config_get_version_text(text, sizeof text);
        EXPECT_STREQ(text, c.want);
        // Even the shortest text has 16 characters, so each case overflows these 8 bytes; a length
        // of 7 means the last byte holds the terminator.
        char tiny[8];
        config_get_version_text(tiny, sizeof tiny);
        EXPECT_EQ(std::strlen(tiny), 7u) << "cut to the buffer";
    }
    mode_word_b = saved_b;
    str_set_code_page(saved_cp);
}

// ---- the about box ----

struct AboutRun {
    int clicks = 0;   // 1: a click as the box shows; 2: a key
    // Tick count when the hook ran; the tests subtract it from the tick count after about_show to
    // learn how long the box lasted.
    DWORD shown = 0;
    bool saw = false;
    RECT rect{};
    uint32_t picture = 0, corner = 0;
};

// Runs inside about_show, which returns only when the box has ended, so this is where the box can
// be measured and where the input that closes it must be queued.
void about_hook(HWND dlg, const UiShown& shown, void* data) {
    auto* r = static_cast<AboutRun*>(data);
    r->saw = shown.template_id == 1100;
    r->shown = GetTickCount();
    GetWindowRect(dlg, &r->rect);
    // Paints what is pending and then brings it to the headless screen; the pixels read below
    // would otherwise be stale.
    UpdateWindow(dlg);
    win_flush_screen();
    const Surface& s = backend_headless()->screen();
    RECT c;
    GetClientRect(dlg, &c);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    // A box that ends at once may never be laid out: read only what lies on the screen.
    auto pixel = [&s](int x, int y) {
        // A point off the screen reads as 0, and the mask drops the top byte so that only the
        // colour is compared.
        return x >= 0 && y >= 0 && x < s.width && y < s.height ? s.at(x, y) & 0xFFFFFFu : 0u;
    };
    // Client column 88 is the middle of the 177-pixel layout; the corner sample lies two pixels in
    // from the right and bottom edges.
    r->picture = pixel(o.x + 88, o.y + 10);
    r->corner = pixel(o.x + c.right - 2, o.y + c.bottom - 2);
    if (r->clicks == 1) {
        InputEvent e;
        e.kind = InputKind::MouseDown;
        e.x = o.x + 5;
        e.y = o.y + 5;
        backend_headless()->push_input(e);
        e.kind = InputKind::MouseUp;
        backend_headless()->push_input(e);
    } else if (r->clicks == 2) {
        InputEvent e;
        e.kind = InputKind::KeyDown;
        e.vk = 'A';
        backend_headless()->push_input(e);
    }
}

class AboutTest : public MnsysTest {};

TEST_F(AboutTest, ClosesAfterThreeSecondsSixAsASplashAtOnceOnAClickOrKey) {
    struct Case {
        const char* name;
        int splash, input;
        DWORD lasted;
    } cases[] = {
        {"from the menu", 0, 0, 3000},
        {"as a splash", 1, 0, 6000},
        {"a click", 1, 1, 0},
        {"a key", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the virtual clock makes the time-outs exact without real waiting: a box shown
        // at 5000 is gone at 8000 from the menu and at 11000 as a splash.
        clock_use_virtual(5000);
        AboutRun run;
        run.clicks = c.input;
        ui_set_modal_hook(about_hook, &run);
        about_show(c.splash);
        EXPECT_TRUE(run.saw);
        EXPECT_EQ(GetTickCount() - run.shown, c.lasted);
        // Layout A's 177 x 234 inside the dialog frame, centred on the screen.
        EXPECT_EQ(run.rect.right - run.rect.left, 177 + 2 * GetSystemMetrics(SM_CXDLGFRAME));
        EXPECT_EQ(run.rect.bottom - run.rect.top, 234 + 2 * GetSystemMetrics(SM_CYDLGFRAME));
        // With a dialog frame of 3 pixels the box would be 183 wide, and its left edge (640 - 183)
        // / 2 = 228 after integer division.
        EXPECT_EQ(run.rect.left, (640 - (run.rect.right - run.rect.left)) / 2);
        EXPECT_EQ(FindWindow("LMAbout", nullptr), 0u);
        // The hook holds a pointer to run, which dies with this pass of the loop, so it is taken
        // out first.
        ui_set_modal_hook(nullptr, nullptr);
    }
}

TEST_F(AboutTest, BelowEightBitsBitmapFourOnWhite) {
    for (int depth : {32, 4}) {
        SCOPED_TRACE(depth);
        gdi_set_display_depth(depth);
        clock_use_virtual(5000);
        AboutRun run;
        // The click ends the box at once; the hook has sampled both pixels before it queues the
        // click.
        run.clicks = 1;
        ui_set_modal_hook(about_hook, &run);
        about_show(0);
        // The picture's deep blue field is the same in both bitmaps; the
        // 4-bit one is smaller and drawn on white (the 8-bit one fills the
        // box itself).
        EXPECT_EQ(run.picture, 0x000080u);
        EXPECT_EQ(run.corner, depth >= 8 ? 0x000080u : 0xFFFFFFu);
        ui_set_modal_hook(nullptr, nullptr);
    }
    // The depth is global, so the 4 left by the last pass must not reach later tests.
    gdi_set_display_depth(32);
}

// Without its layout, or with one shorter than 52 bytes, the box beeps and
// ends at once instead of sizing and painting from bytes it does not have.
TEST_F(AboutTest, WithoutItsLayoutTheBoxEndsAtOnce) {
    // Two bytes short of the 52 the box needs.
    const uint8_t short_layout[50] = {177, 0, 234, 0};
    struct Case {
        const char* name;
        const uint8_t* bytes;
        uint32_t size;
    } cases[] = {{"missing", nullptr, 0}, {"short", short_layout, sizeof short_layout}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_use_virtual(5000);
        // The last argument switches the replacement on. It is needed because a null layout of
        // size 0 is itself the missing case; the same null with 0 after the loop switches it off.
        about_use_layout_for_test(c.bytes, c.size, 1);
        AboutRun run;
        ui_set_modal_hook(about_hook, &run);
        about_show(0);
        // No input is queued, so a working box would last 3000 here. Zero also shows that the hook
        // ran: shown would otherwise still be 0 and the difference at least 5000.
        EXPECT_EQ(GetTickCount() - run.shown, 0u) << "no timer ran";
        EXPECT_EQ(FindWindow("LMAbout", nullptr), 0u);
        ui_set_modal_hook(nullptr, nullptr);
    }
    about_use_layout_for_test(nullptr, 0, 0);
}

}  // namespace
}  // namespace at
