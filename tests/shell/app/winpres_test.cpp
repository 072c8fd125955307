// The presentation's start-up step: the cursor functions answer from the
// scripting language's table, the presentation variables read the window,
// and the main window's WM_PAINT paints the piece's background.
#include "appfix.h"
#include "platform/ui/cursor.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "store/open.h"
#include "shell/app/winpres.h"
#include "shell/mainwnd.h"

namespace at {
namespace {

// Setup builds the function table, then the variable table, and only then runs winpres_start;
// teardown undoes the three in reverse order, so the presentation is freed while both tables still
// exist.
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
        // The tests change the cursor's shape, visibility and position, which would otherwise
        // carry over into a later test.
        cursor_reset();
        main_clear_window();
        AppTest::TearDown();
    }
    // Goes through evsf_call by function number instead of calling the cursor code directly. The
    // integers are wrapped as script values in argument order, and the result is read back as an
    // integer.
    int32_t call(int id, std::initializer_list<int32_t> args) {
        std::vector<ScriptValue> argv(args.size());
        size_t i = 0;
        for (int32_t a : args) ev_value_set_int(a, &argv[i++]);
        ScriptValue result;
        evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &result);
        return ev_get_int(&result);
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
    // InvalidateRect only marks the area; UpdateWindow then sends WM_PAINT at once, so the pixel
    // below can be read without running a message loop.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255));   // no piece: white
    ReleaseDC(w, dc);
    RECT client;
    GetClientRect(w, &client);
    ScriptValue v;
    ASSERT_EQ(sysvar_owner_read(SVID_WindowWidth, 0, &v), 1);
    // The 200 set above is the outer width, frame included, so the variable is compared with the
    // client rectangle, whose left edge is 0 and whose right is therefore the width.
    EXPECT_EQ(ev_get_int(&v), client.right);
    scr_clear_window();
}

}  // namespace
}  // namespace at
