// Printing the screen: the default printer's entry, the scale to the
// printer's resolution and the fit to the page, the failures of alert 36,
// the cancel dialog, the kept settings across a change of the default
// printer, pages of the file printer, and PrintScreen's trust check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "flow/sfprint.h"
#include "hostlink/inet.h"
#include "platform/backend/backend.h"
#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "present/prn.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "shell/wnd.h"
#include "tests/common/golden.h"
#include "tests/common/printfix.h"

namespace {

using namespace pf;

// The arguments are the printer's dpi across and down, the page's width and height, then the
// picture's width and height. The first case follows from 600 / 96 = 6.25, which makes 640 x 480
// into 4000 x 3000 printer pixels, well inside 5100 x 6600.
TEST(PrintScreenScale, ResolutionAndFit) {
    double x = 0, y = 0;
    // 600 dpi on a letter page at 600 dpi: 6.25 printer pixels a pixel.
    ASSERT_EQ(prn_scale(600, 600, 5100, 6600, 640, 480, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 6.25);
    EXPECT_DOUBLE_EQ(y, 6.25);
    // Too big for the page: 99 % of the largest fitting size.
    ASSERT_EQ(prn_scale(600, 600, 2000, 3000, 640, 480, &x, &y), 1);
    // At 6.25 the picture would be 4000 wide on a page of 2000, while its height of 3000 just
    // fits. The width therefore sets the factor of one half, and both axes take it so that the
    // picture keeps its shape: 6.25 x 0.99 x 0.5 = 3.09375.
    EXPECT_DOUBLE_EQ(x, 6.25 * 0.99 * (2000.0 / 4000.0));
    EXPECT_DOUBLE_EQ(y, x);
    // Within 1 % of the page's size is shrunk too.
    ASSERT_EQ(prn_scale(96, 96, 645, 2000, 640, 480, &x, &y), 1);
    // At 96 dpi the 640 pixels would fit into 645 unscaled, but they pass 99 % of it (638.55), so
    // the scale drops to about 0.998. On a page 700 wide the limit is 693 and the scale stays 1.
    EXPECT_DOUBLE_EQ(x, 0.99 * 645.0 / 640.0);
    ASSERT_EQ(prn_scale(96, 96, 700, 2000, 640, 480, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 1.0);
    // A zero-sized presentation has no scale.
    EXPECT_EQ(prn_scale(600, 600, 5100, 6600, 0, 480, &x, &y), 0);
    EXPECT_EQ(prn_scale(600, 600, 5100, 6600, 640, 0, &x, &y), 0);
}

TEST(PrintScreenDevice, TheDefaultPrintersEntry) {
    // The longest name or port accepted and one byte more. The rows keep pointers into p80, so it
    // has to live as long as they do.
    const std::string p80(80, 'p'), p81(81, 'p');
    struct Row {
        std::string text;
        int ok;
        const char *name, *driver, *port;
    };
    // Blanks before the driver are dropped while a blank inside the name stays. An entry with an
    // empty or absent name or port is refused.
    const Row rows[] = {{"Office,winspool,LPT1:", 1, "Office", "winspool", "LPT1:"},
                        {"Office Laser,  winspool, \\\\server\\q", 1, "Office Laser", "winspool", "\\\\server\\q"},
                        {"Office,winspool", 0, "", "", ""},
                        {"Office,winspool,", 0, "", "", ""},
                        {",winspool,LPT1:", 0, "", "", ""},
                        {"", 0, "", "", ""},
                        {p80 + ",d," + p80, 1, p80.c_str(), "d", p80.c_str()},
                        {p81 + ",d,LPT1:", 0, "", "", ""},
                        {"a,d," + p81, 0, "", "", ""}};
    for (const Row& r : rows) {
        PrnDevice d;
        EXPECT_EQ(prn_parse_device(r.text.c_str(), &d), r.ok) << r.text;
        // After a refusal only the return value counts; the fields of d are not compared.
        if (!r.ok) continue;
        EXPECT_STREQ(d.name, r.name);
        EXPECT_STREQ(d.driver, r.driver);
        EXPECT_STREQ(d.port, r.port);
    }
}

class PrintScreenRun : public l6test::PrintWorld {
public:
    HWND window = 0;

    void SetUp() override {
        PrintWorld::SetUp();
        gdi_set_display_depth(32);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        // The screen: the desktop, with a window of red and blue panels.
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PrintLike";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "PrintLike", "p", WS_POPUP | WS_VISIBLE, 40, 20, 200, 120, 0, 0, 0, nullptr);
        HDC dc = GetDC(window);
        RECT all{0, 0, 200, 120}, left{0, 0, 100, 120};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
        // Blue goes over the whole window first and red then covers the left half, so the order
        // matters. With the window at (40, 20), red lies at screen x 40 to 139 and blue at x 140
        // to 239, both at y 20 to 139; the page tests pick their pixels from these ranges.
        FillRect(dc, &all, blue);
        FillRect(dc, &left, red);
        DeleteObject(red);
        DeleteObject(blue);
        ReleaseDC(window, dc);
        // The window was painted by hand, so its update region is emptied and no paint message
        // stays pending.
        ValidateRect(window, nullptr);
    }
    void TearDown() override {
        prn_release();
        scr_shutdown();
        // Done here and not in the test that sets the mode, so that it also happens when an ASSERT
        // leaves that test early.
        inet_test_set_trust_mode(-1);
        wnd_registry_free();
        PrintWorld::TearDown();
    }

    // Gives an empty text when fewer alerts were shown, so a missing alert fails a comparison
    // instead of indexing past the end.
    std::string alert_text(size_t i) const { return i < ui_shown().size() ? ui_shown()[i].item_text(MSG_ITEM_TEXT) : ""; }
    static std::string variant(const char* text) { return std::string(text) + ". Printing request cancelled."; }
};

TEST_F(PrintScreenRun, APageFromTheFilePrinter) {
    // The paper is given in tenths of a millimetre: 100 mm at 96 dpi is 377.95 pixels and 80 mm is
    // 302.4, both cut to whole pixels.
    file_printer(1000, 800);   // 377 x 302 pixels: the 320 x 240 screen fits unscaled
    ASSERT_EQ(prn_print_screen(1), 1) << alert_text(0);
    EXPECT_TRUE(ui_shown().empty());
    Surface page;
    ASSERT_TRUE(surface_load_png(page, pages + "/page1.png"));
    ASSERT_EQ(page.width, 377);
    ASSERT_EQ(page.height, 302);
    const uint32_t white = pixel_from_colorref(RGB(255, 255, 255));
    EXPECT_EQ(page.at(50, 60), pixel_from_colorref(RGB(255, 0, 0))) << "the window's red half";
    EXPECT_EQ(page.at(200, 60), pixel_from_colorref(RGB(0, 0, 255))) << "its blue half";
    EXPECT_EQ(page.at(350, 100), white) << "right of the screen's picture";
    EXPECT_EQ(page.at(100, 280), white) << "below it";
    golden::check(page, std::string(L6_TEST_DATA) + "/page_whole_screen.png", L6_BIN_DIR);
    // With no active window IsWindow is false and the template is not asked for.
    EXPECT_FALSE(IsWindow(GetActiveWindow()) && GetActiveWindow() != window && dlg_template_id(GetActiveWindow()) == 223)
        << "the cancel dialog is gone";
}

TEST_F(PrintScreenRun, APictureTooBigIsShrunkToNinetyNinePercentOfTheFit) {
    file_printer(600, 600);   // 226 x 226 pixels
    ASSERT_EQ(prn_print_screen(1), 1);
    Surface page;
    ASSERT_TRUE(surface_load_png(page, pages + "/page1.png"));
    // 320 x 240 at 0.99 x 226 / 320: 223 x 167.
    const uint32_t white = pixel_from_colorref(RGB(255, 255, 255));
    // The scale is about 0.699, so page pixel (100, 40) shows screen pixel (143, 57), just inside
    // the blue half. Page x 221 comes from screen x 316, which is right of the window and so shows
    // the desktop.
    EXPECT_EQ(page.at(100, 40), pixel_from_colorref(RGB(0, 0, 255)));
    EXPECT_EQ(page.at(224, 100), white);
    EXPECT_EQ(page.at(100, 168), white);
    EXPECT_EQ(page.at(221, 100), pixel_from_colorref(RGB(0, 128, 128))) << "the desktop at the screen's edge";
}

TEST_F(PrintScreenRun, FailuresAreAlertThirtySix) {
    settings("[windows]\ndevice=Pages,PNGFILE\n");
    EXPECT_EQ(prn_print_screen(1), 0);
    settings("[windows]\ndevice=" + std::string(81, 'n') + ",PNGFILE," + pages + "\n");
    EXPECT_EQ(prn_print_screen(1), 0);
    // This entry is complete, so the request gets as far as the device's capabilities; the two
    // before it already fail on the entry.
    file_printer(1000, 800, 96, "RasterCaps=0\n");
    EXPECT_EQ(prn_print_screen(1), 0);
    ASSERT_EQ(ui_shown().size(), 3u);
    const std::string none = variant(
        "Cannot load default printer. Please check your default printer setting in the Control Panel");
    EXPECT_EQ(alert_text(0), none) << "no port";
    EXPECT_EQ(alert_text(1), none) << "a name longer than 80 bytes";
    EXPECT_EQ(alert_text(2), variant("The default printer does not support bitmap transfer"));
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
}

TEST_F(PrintScreenRun, AZeroSizedPresentationPrintsNothing) {
    file_printer(1000, 800);
    // No presentation window: the presentation has no size.
    EXPECT_EQ(prn_print_screen(0), 0);
    ASSERT_EQ(ui_shown().size(), 1u);
    EXPECT_EQ(alert_text(0), variant("Insufficient memory to create printing tools"));
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
}

TEST_F(PrintScreenRun, CancelStopsTheJobWithoutAPage) {
    file_printer(1000, 800);
    // The cancel dialog takes Esc while the spooler asks the abort procedure.
    InputEvent esc;
    esc.kind = InputKind::KeyDown;
    esc.vk = 0x1B;
    // The key has to be queued beforehand, because prn_print_screen returns only when the job is
    // over.
    backend_headless()->push_input(esc);
    EXPECT_EQ(prn_print_screen(1), 0);
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
    EXPECT_TRUE(ui_shown().empty()) << "a cancelled request reports nothing";
}

TEST_F(PrintScreenRun, ANewDefaultPrinterDropsTheKeptSettings) {
    file_printer(1000, 800);
    ASSERT_EQ(prn_setup(), 1) << "the file printer asks nothing";
    ASSERT_NE(prn_kept_settings(), nullptr);
    EXPECT_STREQ(prn_kept_settings()->dmDeviceName, "Pages");
    prn_on_settings_changed("intl");
    EXPECT_NE(prn_kept_settings(), nullptr) << "another section";
    // The paper differs but the name is still Pages, and it is the name that decides whether the
    // settings are kept.
    file_printer(2000, 800);   // the same printer, another paper
    prn_on_settings_changed("Windows");
    EXPECT_NE(prn_kept_settings(), nullptr) << "the same printer keeps them";
    prn_on_settings_changed(nullptr);
    EXPECT_NE(prn_kept_settings(), nullptr);
    // Only now does the name change, from Pages to Other, and the next notice drops the settings.
    file_printer(1000, 800, 96, "", "Other");
    prn_on_settings_changed("windows");
    EXPECT_EQ(prn_kept_settings(), nullptr) << "a new default printer";
}

TEST_F(PrintScreenRun, PrintScreenRefusesWhenUntrustedAndPrintsOtherwise) {
    // The table must exist before sfprint_register enters its handlers, and it is freed last
    // because e is used until the second call.
    ASSERT_EQ(evsf_init_table(), 1);
    sfprint_register();
    const SystemFunctionEntry* e = evsf_entry(SF_PRINT_SCREEN);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->handler.integer, nullptr);
    file_printer(1000, 800);
    inet_test_set_trust_mode(1);
    e->handler.integer(0, nullptr);
    ASSERT_EQ(ui_shown().size(), 1u);
    EXPECT_EQ(alert_text(0), "Function PrintScreen not allowed in non-trusting mode.  To change security settings, "
                             "hold down the control key while opening this Lumora file.");
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
    inet_test_set_trust_mode(0);
    scr_set_window(window);
    e->handler.integer(0, nullptr);
    // Still the one alert from the refused call: the second call adds none.
    EXPECT_EQ(ui_shown().size(), 1u);
    Surface page;
    ASSERT_TRUE(surface_load_png(page, pages + "/page1.png"));
    // The window's 200 x 120 pixels fit the 377 x 302 page unscaled, so this point is counted from
    // the window's own corner and falls in its red half, x 0 to 99.
    EXPECT_EQ(page.at(45, 25), pixel_from_colorref(RGB(255, 0, 0))) << "the window's picture at the page's corner";
    evsf_free_table();
}

}  // namespace
