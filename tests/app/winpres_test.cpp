// The presentation's start-up step: the cursor functions answer from the
// scripting language's table, the presentation variables read the window,
// and the main window's WM_PAINT paints the piece's background.
#include "appfix.h"
#include "platform/ui/cursor.h"
#include "flow/exksvc.h"
#include "flow/exwind.h"
#include "present/cache.h"
#include "present/pigutl.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "present/curs.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "store/open.h"
#include "app/winpres.h"
#include "shell/mainwnd.h"
#include "store/nd.h"
#include "testkit/cursors.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace at {
namespace {

int32_t call(int id, std::initializer_list<int32_t> args) {
    std::vector<ScriptValue> argv(args.size());
    size_t i = 0;
    for (int32_t a : args) ev_value_set_int(a, &argv[i++]);
    ScriptValue result;
    evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &result);
    return ev_get_int(&result);
}

class WinPresTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(evsf_init_table(), 1);
        ASSERT_EQ(sysvar_init_table(), 1);
        ASSERT_EQ(winpres_start(), 1);
    }
    void TearDown() override {
        winpres_free();
        sysvar_free_table();
        evsf_free_table();
        cursor_reset();
        main_clear_window();
        AppTest::TearDown();
    }
};

TEST_F(WinPresTest, CursorFunctionsAnswerThroughTheTable) {
    HeadlessBackend* hb = backend_headless();
    ASSERT_NE(hb, nullptr);
    EXPECT_EQ(call(31016, {5}), 0);   // SetCursor
    EXPECT_EQ(hb->cursor_id(), IDC_WAIT);
    call(31070, {0});                 // ShowCursor
    EXPECT_FALSE(hb->cursor_visible());
    call(31070, {1});
    EXPECT_TRUE(hb->cursor_visible());
    call(31363, {12, 34});            // MoveCursor: screen coordinates without a window
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
}

TEST_F(WinPresTest, WindowPaintsTheBackgroundAndAnswersVariables) {
    ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
    HWND w = main_get_window();
    SetWindowPos(w, 0, 10, 20, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    open_get_services()->presentation_window(w);
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));   // no piece: white
    ReleaseDC(w, dc);
    RECT client;
    GetClientRect(w, &client);
    ScriptValue v;
    ASSERT_EQ(sysvar_owner_read(SVID_WindowWidth, 0, &v), 1);
    EXPECT_EQ(ev_get_int(&v), client.right);
    scr_clear_window();
}

// With a menu bar over the presentation the origin is (0, bar height):
// what is drawn at presentation y shows at client y - 20, and the cursor,
// the window's size and its corner are read and set in the same
// coordinates as the drawing, never shifted the other way.
TEST_F(WinPresTest, ANonzeroOriginMovesPointsAndDrawingAlike) {
    ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
    HWND w = main_get_window();
    SetWindowPos(w, 0, 10, 20, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    open_get_services()->presentation_window(w);
    scr_set_origin(0, 20);
    RECT client;
    GetClientRect(w, &client);
    HDC dc = scr_get_dc(w);
    ASSERT_NE(dc, 0u);
    SetPixel(dc, 40, 50, RGB(255, 0, 0));   // presentation (40, 50)
    scr_release_dc(w, dc);
    HDC plain = GetDC(w);
    EXPECT_EQ(GetPixel(plain, 40, 30), RGB(255, 0, 0));   // client (40, 30)
    ReleaseDC(w, plain);

    POINT corner{0, 0};
    ClientToScreen(w, &corner);
    auto read = [](int id) {
        ScriptValue v;
        EXPECT_EQ(sysvar_owner_read(id, 0, &v), 1) << id;
        return ev_get_int(&v);
    };
    // The cursor over the drawn pixel reads as its presentation point.
    SetCursorPos(corner.x + 40, corner.y + 30);
    EXPECT_EQ(read(SVID_CursorX), 40);
    EXPECT_EQ(read(SVID_CursorY), 50);
    // MoveCursor to the presentation point lands on the drawn pixel.
    EXPECT_EQ(call(31363, {40, 50}), 0);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, corner.x + 40);
    EXPECT_EQ(p.y, corner.y + 30);
    // The presentation reaches 20 rows above the client area.
    EXPECT_EQ(read(SVID_WindowWidth), client.right);
    EXPECT_EQ(read(SVID_WindowHeight), client.bottom + 20);
    EXPECT_EQ(read(SVID_WindowLeft), corner.x);
    EXPECT_EQ(read(SVID_WindowTop), corner.y - 20);
    scr_set_origin(0, 0);
    scr_clear_window();
}

// A snapshot is the presentation, also of a window whose paint has not
// come yet: shown, or hidden before its WM_PAINT was dispatched (as when a
// hosted run's page goes away first), it is painted before it is read.
TEST_F(WinPresTest, ASnapshotPaintsAWindowStillWaitingForItsPaint) {
    const std::string shots = dir + "/shots";
    std::filesystem::create_directories(shots);
    setenv("L6_SNAPSHOT_DIR", shots.c_str(), 1);
    const struct {
        const char* name;
        bool hide;
    } cases[] = {{"shown", false}, {"hidden", true}};
    const uint32_t background = RGB(0x20, 0x60, 0xA0);
    // The run's flush, as the program installs it: it paints what the
    // presentation has pending, which here is nothing.
    const ExkServices kept = *exk_services();
    ExkServices k;
    k.flush_display = exwind_flush_display;
    exk_set_services(&k);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(main_create_main_window(SW_SHOWNORMAL), 1);
        HWND w = main_get_window();
        SetWindowPos(w, 0, 10, 20, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
        open_get_services()->presentation_window(w);
        dobj_set_background_color(background);
        scr_update_now();
        // The window still shows something older when its paint is asked for.
        HDC dc = GetDC(w);
        RECT all{0, 0, 200, 150};
        HBRUSH stale = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        FillRect(dc, &all, stale);
        DeleteObject(stale);
        ReleaseDC(w, dc);
        InvalidateRect(w, nullptr, TRUE);
        if (c.hide) ShowWindow(w, SW_HIDE);
        ASSERT_TRUE(GetUpdateRect(w, nullptr, FALSE)) << "the paint is still to come";
        ASSERT_EQ(winpres_snapshot(c.name), 1);
        EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
        Surface shot;
        ASSERT_TRUE(surface_load_png(shot, shots + "/" + c.name + ".png"));
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(shot.width, client.right);
        for (const POINT p : {POINT{3, 3}, POINT{client.right - 1, client.bottom - 1}})
            EXPECT_EQ(shot.at(p.x, p.y), pixel_from_colorref(background)) << p.x << "," << p.y;
        scr_clear_window();
        DestroyWindow(w);
        main_clear_window();
    }
    exk_set_services(nullptr);
    exk_set_services(&kept);
    unsetenv("L6_SNAPSHOT_DIR");
}

// Pieces opened under the program's presentation wiring.
class WinPresPieceTest : public AppTest {
protected:
    NdFileServices saved;
    void SetUp() override {
        AppTest::SetUp();
        tk::tk_world_up();
        saved = *nd_get_file_services();
        ASSERT_EQ(winpres_start(), 1);
    }
    void TearDown() override {
        winpres_free();
        nd_set_file_services(&saved);
        tk::tk_world_down();
        cursor_reset();
        AppTest::TearDown();
    }
    // A piece whose header names a group holding these cursor resources
    // (none: no group).
    static std::vector<uint8_t> piece(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& cursors) {
        tk::PieceOptions o;
        o.title = "Cursors";
        tk::IconTree tree = tk::tk_piece_tree(o);
        if (!cursors.empty()) tk::tk_add_cursor_group(tree, 40, cursors);
        return tk::tk_store_build(tk::tk_tree_image(tree, false));
    }
};

TEST_F(WinPresPieceTest, OpeningAPieceMakesItsCursorsAndClosingDropsThem) {
    ASSERT_EQ(tk::tk_open_running_bytes(piece({{1, tk::tk_cursor_resource(3, 4)},
                                               {2, tk::tk_cursor_resource(0, 0, 32, 32, 1)},   // cut short: skipped
                                               {3, tk::tk_cursor_resource(5, 6, 16, 16)}})),
              0);
    const int file = open_running_file()->slot;
    EXPECT_EQ(curs_file_cursor_count(file), 2);
    HeadlessBackend* hb = backend_headless();
    ASSERT_NE(hb, nullptr);
    const struct {
        int number, id;
        POINT hot;
    } shown[] = {{51, 0, {3, 4}}, {52, IDC_ARROW, {}}, {53, 0, {5, 6}}, {1, IDC_IBEAM, {}}, {53, 0, {5, 6}}};
    for (const auto& s : shown) {
        EXPECT_EQ(call(31016, {s.number}), 0);   // SetCursor
        EXPECT_EQ(hb->cursor_id(), s.id) << s.number;
        POINT hot{-1, -1};
        if (!s.id) {
            ASSERT_NE(cursor_image(GetCursor(), &hot), nullptr) << s.number;
            EXPECT_EQ(hot.x, s.hot.x) << s.number;
            EXPECT_EQ(hot.y, s.hot.y) << s.number;
        }
    }
    tk::tk_close_running();
    EXPECT_EQ(curs_file_cursor_count(file), 0);
    EXPECT_EQ(curs_get_current(), (CursRef{0, 0}));
    // A piece without a cursor group has none: its number shows the arrow.
    ASSERT_EQ(tk::tk_open_running_bytes(piece({})), 0);
    EXPECT_EQ(curs_file_cursor_count(file), 0);
    call(31016, {5});
    call(31016, {51});
    EXPECT_EQ(hb->cursor_id(), IDC_ARROW);
}

// The presentation keeps up to 40 prepared bitmaps, counts them for
// Preload's allowance, and lets them go when the running piece closes.
TEST_F(WinPresPieceTest, PreparedBitmapsAreCountedAndGoWithThePiece) {
    ASSERT_TRUE(cache_is_on());
    CacheEntry e;
    e.image = CreateBitmap(4, 4, 1, 32, nullptr);   // 64 bytes
    ASSERT_EQ(cache_put(7, e), 1);
    const SfServices& sf = evsf_services();
    ASSERT_NE(sf.cache_bytes_in_use, nullptr);
    EXPECT_EQ(sf.cache_bytes_in_use(), 64u);
    close_current_piece(0);
    EXPECT_EQ(cache_count(), 0);
    EXPECT_EQ(sf.cache_bytes_in_use(), 0u);
    // Unload's calls reach the same cache.
    e.image = CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_EQ(cache_put(9, e), 1);
    sf.cache_drop_key(9);
    EXPECT_EQ(cache_count(), 0);
}

// Preload's calls prepare a stored graphic in the same cache, charging
// the allowance; a blit that fails frees memory through the flow's
// callback, which drops the bitmaps the system discarded.
TEST_F(WinPresPieceTest, PreloadPreparesGraphicsAndDrawingFreesMemoryThroughTheFlow) {
    tk::PieceOptions o;
    o.title = "Graphic";
    tk::IconTree tree = tk::tk_piece_tree(o);
    std::vector<uint32_t> px(16, 0xC00000);
    tk::StoreObject graphic;
    graphic.number = 70;
    graphic.data = tk::PigBuilder({0, 0, 4, 4}).bitmap({0, 0, 4, 4}, {0, 0, 4, 4}, tk::tk_dib_image(4, 4, 24, px)).bytes();
    tree.extra.push_back(graphic);
    ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
    const uint32_t id = rm_make_id(open_running_file()->slot, 70);
    const SfServices& sf = evsf_services();
    ASSERT_NE(sf.pig_draw_graphic, nullptr);
    const int32_t size = rm_get_object_size(id, 1);
    int64_t allowance = 100000;
    EXPECT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET, 0), 0);
    EXPECT_EQ(allowance, 100000 - size) << "mode 1 charges the graphic";
    EXPECT_EQ(cache_count(), 0);
    allowance = 100000;
    EXPECT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET | PIG_GRAPHIC_CACHE, 0), 0);
    EXPECT_EQ(cache_count(), 1) << "mode 3 prepares it";
    EXPECT_EQ(allowance, 100000 - size - 4 * 16) << "and charges its device bitmap at 32 bits";
    allowance = 1000;
    EXPECT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET, 0), 0);
    EXPECT_EQ(allowance, 1000 - 64) << "charged again, the prepared graphic costs its entry's bytes";
    allowance = 10;
    cache_flush();
    EXPECT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET, 0), PIG_ERR_BUDGET) << "over the allowance";
    EXPECT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET | PIG_GRAPHIC_CACHE, 0), PIG_ERR_BUDGET);
    allowance = 100000;
    ASSERT_EQ(sf.pig_draw_graphic(id, &allowance, PIG_GRAPHIC_BUDGET | PIG_GRAPHIC_CACHE, 0), 0);
    ASSERT_NE(sf.pig_prefetch_graphic, nullptr);
    EXPECT_GE(gdi_discard_bitmaps(), 1);
    pig_release_memory();
    EXPECT_EQ(cache_count(), 0) << "the discarded entry dropped by the flow's memory release";
}

}  // namespace
}  // namespace at
