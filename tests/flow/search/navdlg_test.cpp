// The Find Word and Recent Pages palettes, headless in process: labels
// from the piece, the hit list of each form, one form at a time, sizes,
// the link's search type and preset text, the Pause button, the Recent
// Pages list and going back from it, and remembered places.
#include "flow/excontxt.h"
#include "flow/exhsdlg.h"
#include "flow/exk.h"
#include "pagefix.h"
#include "platform/ui/dlg.h"
#include "shell/mainwnd.h"
#include "shell/wndpt.h"

namespace kerntest {
namespace {

std::vector<uint8_t> text_bytes(const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

class FindDialog : public PageWorld {
protected:
    static pf::HWND open_find(int in_context, int search_type = 0, uint16_t source = 2) {
        LinkRecord l;
        l.kind = LINK_FIND;
        l.source = static_cast<int32_t>(id(source));
        l.in_context = static_cast<uint32_t>(in_context);
        l.search_type = static_cast<uint16_t>(search_type);
        EXPECT_EQ(exhylk_follow(&l), 1);
        return wnd_find_by_kind(static_cast<uint16_t>(in_context ? 101 : 100));
    }
    static void press(pf::HWND d, int item) {
        pf::SendMessage(d, pf::WM_COMMAND, pf::MAKEWPARAM(item, pf::BN_CLICKED),
                        static_cast<pf::LPARAM>(pf::GetDlgItem(d, item)));
    }
    static void search(pf::HWND d, const std::string& text) {
        dlg_set_item_text(d, 3, text.c_str());
        press(d, 1);
    }
    static int lines(pf::HWND d, int item = 4) {
        return static_cast<int>(pf::SendMessage(pf::GetDlgItem(d, item), pf::LB_GETCOUNT, 0, 0));
    }
    static std::string item_text(pf::HWND d, int item) {
        char t[256] = {};
        dlg_get_item_text(d, item, t, sizeof t);
        return t;
    }
};

TEST_F(FindDialog, ARootTextReplacesGoToPageAndTheButtonRowMakesRoom) {
    const std::string mine = "Take me to the page I picked";
    build_pages("a cat", {tk::tk_attr_bytes('/', text_bytes(mine))});
    pf::HWND d = open_find(0);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(item_text(d, 5), mine);
    EXPECT_EQ(item_text(d, 1), "Find");
    EXPECT_EQ(item_text(d, 2), "Cancel");
    const pf::RECT go = dlg_get_item_rect(d, 5), pause = dlg_get_item_rect(d, 6), cancel = dlg_get_item_rect(d, 2);
    pf::RECT client{};
    pf::GetClientRect(d, &client);
    // The button is wider than the template's 40 units and the buttons
    // after it moved right, still inside the widened window.
    EXPECT_GT(go.right - go.left, 100);
    EXPECT_GE(pause.left, go.right);
    EXPECT_GE(cancel.left, pause.right);
    EXPECT_LE(cancel.right, client.right);
}

TEST_F(FindDialog, EachFormListsItsHitsAndOnlyOneIsOpen) {
    build_pages("the cat and the cat");
    pf::HWND d100 = open_find(0);
    ASSERT_NE(d100, 0u);
    EXPECT_EQ(item_text(d100, 5), "Go to Page");
    search(d100, "cat");
    EXPECT_EQ(lines(d100), 2);   // pages 10 and 13, once each
    // By title: "D13" before "Page A".
    EXPECT_EQ(dlg_get_list_data(d100, 4, 1), static_cast<uintptr_t>(id(13)));
    EXPECT_EQ(dlg_get_list_data(d100, 4, 2), static_cast<uintptr_t>(id(10)));
    // The other form closes this one.
    pf::HWND d101 = open_find(1);
    ASSERT_NE(d101, 0u);
    EXPECT_FALSE(pf::IsWindow(d100));
    EXPECT_EQ(wnd_find_by_kind(100), 0u);
    search(d101, "cat");
    EXPECT_EQ(lines(d101), 6);   // every occurrence
    EXPECT_EQ(exhylk_found_count(), 6);
    EXPECT_EQ(exhylk_get_match_count(), 6);
    // Opening it again only raises it.
    EXPECT_EQ(open_find(1), d101);
    EXPECT_EQ(lines(d101), 6);
    EXPECT_EQ(item_text(d101, 3), "cat");
}

TEST_F(FindDialog, ASavedRectangleBelowTheMinimumIsEnlarged) {
    build_pages("a cat");
    const int32_t small[4] = {20, 30, 40, 20};
    exhylk_set_dialog_place(EXHYLK_DIALOG_FIND, small);
    pf::HWND d = open_find(0);
    ASSERT_NE(d, 0u);
    auto* area = static_cast<FindArea*>(dlg_get_user_area(d));
    ASSERT_NE(area, nullptr);
    pf::RECT w{};
    pf::GetWindowRect(d, &w);
    EXPECT_GT(area->min_width, 40);
    EXPECT_GE(w.right - w.left, area->min_width);
    EXPECT_GE(w.bottom - w.top, area->min_height);
    EXPECT_EQ(w.left, 20);
    EXPECT_EQ(w.top, 30);
    // Closing keeps its rectangle for the next opening.
    dlg_close(d, 2, 1);
    int32_t kept[4];
    ASSERT_EQ(exhylk_get_dialog_place(id(1), EXHYLK_DIALOG_FIND, kept), 1);
    EXPECT_EQ(kept[2], w.right - w.left);
}

TEST_F(FindDialog, LinkSearchTypesAndTheTextLimit) {
    tk::IconTree t = tree();
    tk::tk_add_framework(t, 3, 1, "Frame");
    t.add(10, kMap, 3, 2, "Text page");
    texts(t, 11, 10, {"a cat"});
    t.add(12, kMap, 3, 2, "Keyword page");
    texts(t, 13, 12, {"nothing"}).keywords = tk::tk_keyword_item({"cat"});
    start(t);
    // Link types 0-3 search text and keywords, keywords, text, text.
    const std::vector<std::vector<uint16_t>> expected = {{12, 10}, {12}, {10}, {10}};
    for (int type = 0; type < 4; ++type) {
        pf::HWND d = open_find(0, type);
        ASSERT_NE(d, 0u);
        search(d, "cat");
        std::vector<uint16_t> pages;
        for (int n = 1; n <= lines(d); ++n) pages.push_back(nd_number_of(static_cast<NodeId>(dlg_get_list_data(d, 4, n))));
        EXPECT_EQ(pages, expected[static_cast<size_t>(type)]) << type;
        dlg_close(d, 2, 1);
    }
    pf::HWND d = open_find(0);
    search(d, "cat " + std::string(200, 'y'));
    EXPECT_EQ(std::string(exhylk_last_search_string()), "cat " + std::string(123, 'y'));
}

TEST_F(FindDialog, APresetSearchRunsAtOnceAndPauseFlipsItsLabel) {
    tk::IconTree t = tree();
    tk::tk_add_framework(t, 3, 1, "Frame");
    t.add(10, kMap, 3, 2, "Page A");
    texts(t, 11, 10, {"a cat and a cat"});
    tk::TreeIcon& nav = tk::tk_add_navigate(t, 20, 1, {.kind = 8, .search_at_once = true, .in_context = true});
    nav.attrs.push_back(tk::tk_attr_bytes(LINK_EXPR_SEARCH_TEXT, tk::tk_compile("\"cat\"", vars, 0)));
    start(t);
    LinkRecord link;
    ASSERT_EQ(hyperlk_read_icon_link(id(20), &link), 1);
    ASSERT_EQ(exhylk_follow(&link), 1);
    pf::HWND d = wnd_find_by_kind(101);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(item_text(d, 3), "cat");
    EXPECT_EQ(lines(d), 2);
    EXPECT_FALSE(dlg_is_item_enabled(d, 6));   // the search is over
    // A search going on in the background: Pause suspends it and says Resume.
    pf::clock_use_fake(1000);
    struct Slow {
        static int hit(SearchContext* c, const SfFoundPage* h, void*) {
            if (c && h) pf::clock_advance(2000);
            return 1;
        }
    };
    exhylk_find_text("cat", 0, 0, 0, 0, 0, 1, Slow::hit, nullptr, 0);
    ASSERT_EQ(exhylk_search_running(), 1);
    press(d, 6);
    EXPECT_EQ(item_text(d, 6), "Resume");
    press(d, 6);
    EXPECT_EQ(item_text(d, 6), "Pause");
    exhylk_cancel_search();
}

TEST_F(FindDialog, AStoredPlaceIsMadeAScreenPlace) {
    build_pages("a cat", {tk::tk_attr_bytes(50, {5, 0, 6, 0, 0x2C, 0x01, 0xC8, 0x00})});
    main_clear_window();
    ASSERT_EQ(main_create_main_window(pf::SW_SHOWNORMAL), 1);
    pf::HWND main = main_get_window();
    pf::SetWindowPos(main, 0, 100, 50, 400, 300, pf::SWP_NOZORDER | pf::SWP_NOACTIVATE);
    pf::RECT margins{};
    wnd_get_frame_margins(main, &margins);
    int32_t place[4];
    ASSERT_EQ(exhylk_get_dialog_place(id(1), EXHYLK_DIALOG_FIND, place), 1);
    EXPECT_EQ(place[0], 100 + margins.left + 5);
    EXPECT_EQ(place[1], 50 + margins.top + 6);
    EXPECT_EQ(place[2], 300);
    EXPECT_EQ(place[3], 200);
    pf::DestroyWindow(main);
    main_clear_window();
}

// The palette may hold its main window off while it is open; once it is
// closed that window is enabled and active again with the keyboard focus,
// so the learner's next key goes to it.
TEST_F(FindDialog, ClosingItGivesTheKeysBackToTheMainWindow) {
    build_pages("a cat");
    pf::SetActiveWindow(window);
    pf::SetFocus(window);
    pf::HWND d = open_find(0);
    ASSERT_NE(d, 0u);
    pf::SetActiveWindow(d);   // as a click on it makes it
    dlg_close(d, 2, 1);
    EXPECT_FALSE(pf::IsWindow(d));
    EXPECT_TRUE(pf::IsWindowEnabled(window));
    EXPECT_EQ(pf::GetActiveWindow(), window);
    EXPECT_EQ(pf::GetFocus(), window);
}

TEST_F(FindDialog, ADrawNoticeOfTheProgressTextOutlinesItsRectangleWithTheDialogsPen) {
    build_pages("a cat");
    pf::HWND d = open_find(0);
    ASSERT_NE(d, 0u);
    const pf::COLORREF white = pf::RGB(255, 255, 255), black = pf::RGB(0, 0, 0);
    pf::HDC dc = pf::GetDC(d);
    const pf::RECT area{8, 10, 34, 26};
    pf::HBRUSH brush = pf::CreateSolidBrush(white);
    pf::FillRect(dc, &area, brush);
    pf::DeleteObject(brush);
    pf::ReleaseDC(d, dc);

    DlgItemDraw draw{};
    draw.rect[0] = 10;
    draw.rect[1] = 12;
    draw.rect[2] = 30;
    draw.rect[3] = 22;
    DialogMessage m{};
    m.kind = 100;
    m.dialog = d;
    m.context = dlg_get_context(d);
    m.item = 7;
    m.notify = DLGN_DRAW;
    m.pointer = &draw;
    EXPECT_EQ(exhsdlg_find_proc(DLGM_COMMAND, &m), 0);
    dc = pf::GetDC(d);
    // The outline's corners and edges in the default pen, one pixel wide,
    // inside the rectangle's right and bottom; nothing else is touched.
    struct Probe {
        int x, y;
        pf::COLORREF color;
    } probes[] = {
        {10, 12, black}, {29, 12, black}, {10, 21, black}, {29, 21, black}, {20, 12, black}, {10, 17, black},
        {20, 17, white}, {11, 13, white}, {30, 12, white}, {10, 22, white}, {9, 11, white},
    };
    for (const Probe& p : probes) EXPECT_EQ(pf::GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
    pf::ReleaseDC(d, dc);
}

class RecentPages : public FindDialog {};

TEST_F(RecentPages, ASettingOfThreeShowsThreeAndADoubleClickGoesBackUnrecorded) {
    tk::IconTree t = tree();
    // Root icon-type bytes 5-6: the number of recent pages shown.
    t.find(1)->type_part = {0x08, 0, 0, 0, 0, 3, 0, 0};
    tk::tk_add_framework(t, 3, 1, "Frame");
    for (uint16_t n = 10; n <= 13; ++n) t.add(n, kMap, 3, 2, "Page " + std::to_string(n));
    start(t);
    run();
    for (uint16_t n = 11; n <= 13; ++n) {
        exhylk_go(id(n), 0, 0);
        run();
    }
    ASSERT_EQ(exhist_get_page(1), id(13));
    LinkRecord l;
    l.kind = LINK_RECENT_PAGES;
    l.source = static_cast<int32_t>(id(10));
    ASSERT_EQ(exhylk_follow(&l), 1);
    pf::HWND d = wnd_find_by_kind(102);
    ASSERT_NE(d, 0u);
    ASSERT_EQ(lines(d, 3), 3);
    char title[64] = {};
    pf::SendMessage(pf::GetDlgItem(d, 3), pf::LB_GETTEXT, 0, reinterpret_cast<pf::LPARAM>(title));
    EXPECT_STREQ(title, "Page 13");
    pf::GetWindowText(d, title, sizeof title);
    EXPECT_STREQ(title, "Recent Pages");
    dlg_set_list_selection(d, 3, 2);
    pf::SendMessage(d, pf::WM_COMMAND, pf::MAKEWPARAM(3, pf::LBN_DBLCLK), static_cast<pf::LPARAM>(pf::GetDlgItem(d, 3)));
    run();
    EXPECT_EQ(exbr_get_current_child(id(3)), id(12));
    EXPECT_EQ(exhist_get_page(1), id(13));   // going back is not recorded
    EXPECT_EQ(lines(d, 3), 3);
}

}  // namespace
}  // namespace kerntest
namespace kerntest {
namespace navdlg_face_t {

// The set-up widens the palette by its labels before it first shows: the
// frame drawn at its narrower width must not stay behind in its client
// area, which shows the dialog's face colour wherever no control lies.
TEST_F(FindDialog, APaletteWidenedBeforeItShowsKeepsNoTraceOfItsNarrowerFrame) {
    build_pages("a cat");
    const pf::HWND d = open_find(1);
    ASSERT_NE(d, 0u);
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    pf::win_flush_screen();
    const pf::Surface& screen = pf::backend_headless()->screen();
    pf::RECT client{};
    pf::GetClientRect(d, &client);
    pf::POINT origin{0, 0};
    pf::ClientToScreen(d, &origin);
    const uint32_t face = 0xC0C0C0;
    // Two client rows that no control reaches: the top one and the bottom one.
    for (int y : {1, static_cast<int>(client.bottom) - 2}) {
        for (pf::HWND c = pf::GetWindow(d, pf::GW_CHILD); c; c = pf::GetWindow(c, pf::GW_HWNDNEXT)) {
            pf::RECT r{};
            pf::GetWindowRect(c, &r);
            ASSERT_FALSE(origin.y + y >= r.top && origin.y + y < r.bottom) << "row " << y << " meets item " << pf::GetDlgCtrlID(c);
        }
        for (int x = 0; x < client.right; ++x)
            ASSERT_EQ(screen.at(origin.x + x, origin.y + y) & 0xFFFFFF, face) << "client " << x << "," << y;
    }
}

}  // namespace navdlg_face_t
}  // namespace kerntest
