// The button controls: "custbutt" notifications, capture and drawn states
// with the piece's definitions (in a dialog made from a template), and
// "BmpButt" clicks, radio groups and the disabled pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interact/btnwnd.h"
#include "platform/backend/surface.h"
#include "platform/backend/vkeys.h"
#include "present/font.h"
#include "resources/res.h"
#include "tests/common/golden.h"
#include "tests/common/pinned.h"
#include "tests/interact/btnpiece.h"

namespace {

using namespace btnfix;
using namespace pf;

// Drives two control classes with window messages and watches the commands their parent receives,
// the mouse capture, and the state and pixels of the control. parent_proc appends commands to this
// list and make_parent empties it, so a fixture starts with none. What a control sends is in the
// list when SendMessage returns; what it posts arrives only after pump has run. The fixtures
// register the control class first and then create the parent that make puts its controls in.
std::vector<std::pair<int, int>> g_commands;   // (id, notification)

// Notes WM_COMMAND as (id, notification), the low and high words of wParam, and then lets the
// default procedure handle the message like any other.
LRESULT parent_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND) g_commands.emplace_back(LOWORD(w), HIWORD(w));
    return DefWindowProc(h, m, w, l);
}

// A top-level parent that records the commands it is sent or posted.
HWND make_parent() {
    WNDCLASS wc;
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "ButtonParent";
    // A class brush may be given as a system colour index plus one, which keeps index 0 apart from
    // "no brush".
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClass(&wc);
    // The list outlives a single test, so commands left by an earlier one must go before new
    // controls can report.
    g_commands.clear();
    return CreateWindowEx(0, "ButtonParent", "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, 0, 0, 0, nullptr);
}

// Dispatches what is queued and returns as soon as the queue is empty; it does not wait for
// messages. Posted commands reach parent_proc here.
void pump() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Packs a mouse position as the button messages carry it: x in the low word, y in the high word,
// relative to the control's client area.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// Reads the state the control keeps in its extra window bytes at offset 2. The values seen here
// are 0 for up and 2 for pressed, with 4 added when checked.
int drawn_state(HWND h) { return static_cast<int>(GetWindowLong(h, 2)); }

// Sets up the piece fixture, the "custbutt" class and a parent, in that order. A failed step stops
// the test before a control is made without its class or parent.
class CustbuttTest : public PieceFixture {
protected:
    HWND parent = 0;
    void SetUp() override {
        PieceFixture::SetUp();
        ASSERT_EQ(custbutt_register_class(0), 1);
        parent = make_parent();
        ASSERT_NE(parent, 0u);
    }
    // Creates a 40 x 30 control, so (5, 5) is inside it and (80, 5) outside. Its id is 0, which is
    // why the expected commands start with 0. The definition number is not a creation argument and
    // follows in a message.
    HWND make(DWORD style, int number) {
        HWND h = CreateWindowEx(0, "custbutt", "", WS_CHILD | WS_VISIBLE | style, 10, 10, 40, 30, parent, 0, 0, nullptr);
        SendMessage(h, CUSTBUTT_SET_NUMBER, static_cast<WPARAM>(number), 0);
        return h;
    }
};

TEST_F(CustbuttTest, StyleOneReportsClickedOnThePressAndNeverCaptures) {
    HWND h = make(CUSTBUTT_NO_CAPTURE, 15);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{0, CUSTBUTT_CLICKED}}));
    // The click was already reported on the press, so the release must add nothing.
    SendMessage(h, WM_LBUTTONUP, 0, at(5, 5));
    EXPECT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(CustbuttTest, StyleTwoNotifiesPressMoveAndReleaseInOrder) {
    HWND h = make(CUSTBUTT_NOTIFY_ALL, 15);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    EXPECT_EQ(GetCapture(), h);
    EXPECT_EQ(drawn_state(h), 2);
    SendMessage(h, WM_MOUSEMOVE, 0, at(6, 6));
    // A release inside gives two notifications, the release first and the click after it.
    SendMessage(h, WM_LBUTTONUP, 0, at(6, 6));
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{
                              {0, CUSTBUTT_PRESSED}, {0, CUSTBUTT_MOVED}, {0, CUSTBUTT_RELEASED}, {0, CUSTBUTT_CLICKED}}));
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(drawn_state(h), 0);
    // Released outside: no click.
    g_commands.clear();
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    // x = 80 lies beyond the 40-pixel width. The control holds the capture, so a release there
    // still belongs to it, but it counts as a release without a click.
    SendMessage(h, WM_LBUTTONUP, 0, at(80, 5));
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{0, CUSTBUTT_PRESSED}, {0, CUSTBUTT_RELEASED}}));
}

TEST_F(CustbuttTest, ACheckedDrawnStateWithoutTheFlagDrawsCheckedButTracksUnchecked) {
    HWND h = make(0, 15);
    // Changes the drawn state alone; the checked flag stays clear.
    SendMessage(h, CUSTBUTT_SET_STATE, 4, 0);
    // The checked image of the strip (at the control's origin) is
    // inverted: black inside its frame.
    HDC dc = GetDC(h);
    EXPECT_EQ(GetPixel(dc, 3, 3), kBlack);
    ReleaseDC(h, dc);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    // The press starts from the flag, not from the drawn state: 2, not 4 + 2 = 6. After the
    // release the drawn 4 is gone as well.
    EXPECT_EQ(drawn_state(h), 2);
    SendMessage(h, WM_LBUTTONUP, 0, at(5, 5));
    EXPECT_EQ(drawn_state(h), 0);
    // With the flag the press is the checked down state.
    SendMessage(h, CUSTBUTT_SET_CHECKED, 1, 0);
    EXPECT_EQ(SendMessage(h, CUSTBUTT_GET_CHECKED, 0, 0), 1);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    // Checked (4) plus pressed (2).
    EXPECT_EQ(drawn_state(h), 6);
    SendMessage(h, WM_LBUTTONUP, 0, at(5, 5));
}

TEST_F(CustbuttTest, MessagesKeysAndTheDisabledLook) {
    HWND h = make(0, 16);
    EXPECT_EQ(SendMessage(h, CUSTBUTT_GET_NUMBER, 0, 0), 16);
    SendMessage(h, CUSTBUTT_SET_STYLE, 7, 0);
    EXPECT_EQ(SendMessage(h, CUSTBUTT_GET_STYLE, 0, 0), 7);
    EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON));
    // The space bar clicks within the one message: no key release is sent, yet the command is
    // noted and the state is back at 0.
    SendMessage(h, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{0, CUSTBUTT_CLICKED}}));
    EXPECT_EQ(drawn_state(h), 0);
    SendMessage(h, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(g_commands.size(), 1u);
    // Disabled: the strip's fourth image, whose glyph is dotted.
    SendMessage(h, WM_ENABLE, 0, 0);
    HDC dc = GetDC(h);
    const int x = 14, y = 10;   // inside the arrow's head
    // In a dotted glyph neighbouring pixels differ, while in a solid one they would be equal.
    EXPECT_NE(GetPixel(dc, x, y), GetPixel(dc, x + 1, y));
    ReleaseDC(h, dc);
    SendMessage(h, CUSTBUTT_RESET_STATE, 0, 0);
    EXPECT_EQ(drawn_state(h), 0);
}

// The template has no field for the definition number, so it is set at WM_INITDIALOG, when the
// controls exist. Returning TRUE there leaves the initial focus to the dialog manager.
intptr_t dialog_proc(HWND d, UINT m, WPARAM, LPARAM) {
    if (m != WM_INITDIALOG) return FALSE;
    SendMessage(GetDlgItem(d, 100), CUSTBUTT_SET_NUMBER, 52, 0);
    return TRUE;
}

TEST_F(CustbuttTest, ADialogShowsThePiecesDefinition) {
    const std::string problem = l6test::pinned_problem();
    ASSERT_TRUE(problem.empty()) << problem;
    // The piece's definition 52: strip 216 (right arrow) with "Next" beside it.
    Def d;
    d.flags = BTN_F_STRIP | BTN_F_BESIDE;
    d.width = 24;
    d.height = 22;
    d.source = 216;
    // First lets all eight states borrow image and label; the two lines after it then replace
    // states 0 and 2, so they must follow the loop. State 0 brings both image and label, state 2
    // an image alone.
    for (int s = 0; s < 8; ++s) d.state[s] = Entry{static_cast<uint8_t>(BTN_S_BORROW_IMAGE | BTN_S_BORROW_LABEL), 0, 1};
    d.state[0] = Entry{BTN_S_IMAGE | BTN_S_LABEL, 0, 1};
    d.state[2] = Entry{BTN_S_IMAGE, 1, 1};
    Build b;
    b.defs = {{52, definition_bytes(d, false)}};
    // The definitions have to be open before the dialog is created, because dialog_proc assigns
    // number 52 during the creation.
    ASSERT_EQ(open(b), 0);
    DlgTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 60;
    t.cy = 30;
    t.points = 8;
    t.face = "Helv";
    DlgItemTemplate item;
    item.style = WS_CHILD | WS_VISIBLE;
    item.cls = "custbutt";
    item.text = "Next";
    item.id = 100;
    // Template positions and sizes are dialog units that scale with the font. The size in pixels
    // is therefore read from the client rectangle below and not assumed.
    item.x = 2, item.y = 2, item.cx = 50, item.cy = 24;
    t.items = {item};
    const std::vector<uint8_t> bytes = dlg_build_template(t);
    HWND dlg = CreateDialogIndirectParam(0, bytes.data(), bytes.size(), 0, dialog_proc, 0);
    ASSERT_NE(dlg, 0u);
    HWND ctl = GetDlgItem(dlg, 100);
    ASSERT_NE(ctl, 0u);
    // Paints at once, so that the pixels read below are there without running a message loop.
    UpdateWindow(dlg);
    RECT c;
    GetClientRect(ctl, &c);
    HDC dc = GetDC(ctl);
    // The strip's frame at the left, centred vertically; white inside it.
    const int top = (c.bottom - 22) / 2;
    // With 22 as the strip's height, a client height of 40, say, would put its top at (40 - 22) /
    // 2 = 9.
    EXPECT_EQ(GetPixel(dc, 1, top), kBlack);
    EXPECT_EQ(GetPixel(dc, 2, top + 2), kWhite);
    Surface s(c.right, c.bottom);
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x) {
            const COLORREF p = GetPixel(dc, x, y);
            s.set(x, y, 0xFF000000u | (GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p));
        }
    ReleaseDC(ctl, dc);
    golden::check(s, std::string(L6_TEST_DATA) + "/custbutt_dialog.png", L6_BIN_DIR);
    DestroyWindow(dlg);
}

// ---- BmpButt ----

// A 10 x 8 one-bit bitmap, black with a white dot, as symbol bitmap 805.
std::vector<uint8_t> small_bitmap() {
    TkBytes b;
    // A 40-byte bitmap header: width 10, height 8, one plane, one bit per pixel, the remaining
    // fields zero.
    b.u32(40).u32(10).u32(8).u16(1).u16(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // The two palette entries, as blue, green, red and a spare byte: index 0 is black, index 1
    // white.
    b.u8(0).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255).u8(0);
    // Rows are padded to four bytes and stored bottom up, so stored row 4 is row 8 - 1 - 4 = 3
    // from the top. In 0x08 the fifth bit from the left is set, which is column 4: the dot is at
    // (4, 3).
    for (int y = 0; y < 8; ++y) b.u8(y == 4 ? 0x08 : 0).u8(0).u8(0).u8(0);
    return b.bytes();
}

class BmpButtTest : public ButtonTest {
protected:
    HWND parent = 0;
    // The resource table points into this vector, so it must neither change nor go away while the
    // table is in use.
    std::vector<uint8_t> bitmap = small_bitmap();
    RcResource table[1]{};
    void SetUp() override {
        ButtonTest::SetUp();
        table[0] = RcResource{2, 805, static_cast<uint32_t>(bitmap.size()), bitmap.data()};
        rc_use_resources(table, 1);
        ASSERT_EQ(bmpbutt_register_class(0), 1);
        parent = make_parent();
    }
    void TearDown() override {
        // Takes the table out of use before the members it points to are destroyed with the
        // fixture.
        rc_use_resources(nullptr, 0);
        ButtonTest::TearDown();
    }
    // For a child window the menu argument carries the control's id. The buttons are 30 x 20; x
    // lets a test place several side by side without overlap.
    HWND make(DWORD style, int id, int x = 10) {
        return CreateWindowEx(0, "BmpButt", "", WS_CHILD | WS_VISIBLE | style | 5, x, 10, 30, 20, parent,
                              static_cast<HMENU>(id), 0, nullptr);
    }
};

TEST_F(BmpButtTest, APressReleasedInsidePostsTheClick) {
    HWND h = make(0, 7);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(5, 5));
    EXPECT_EQ(GetCapture(), h);
    EXPECT_EQ(SendMessage(h, BM_GETCHECK, 0, 0), 1);
    // x = 50 is outside the 30-pixel width. While captured, the button is checked only as long as
    // the pointer is inside, so it drops here and returns with the next move.
    SendMessage(h, WM_MOUSEMOVE, 0, at(50, 5));
    EXPECT_EQ(SendMessage(h, BMPBUTT_GET_CHECK, 0, 0), 0);
    SendMessage(h, WM_MOUSEMOVE, 0, at(6, 5));
    EXPECT_EQ(SendMessage(h, BMPBUTT_GET_CHECK, 0, 0), 1);
    SendMessage(h, WM_LBUTTONUP, 0, at(6, 5));
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_TRUE(g_commands.empty());   // posted, not sent
    pump();
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{7, 0}}));
    // The bitmap is centred in the client area: its dot at (10 + 4, 6 + 3).
    HDC dc = GetDC(h);
    // The offsets are (30 - 10) / 2 = 10 and (20 - 8) / 2 = 6, added to the dot's place (4, 3) in
    // the bitmap.
    EXPECT_EQ(GetPixel(dc, 10 + 4, 6 + 3), kWhite);
    EXPECT_EQ(GetPixel(dc, 10 + 3, 6 + 3), kBlack);
    ReleaseDC(h, dc);
}

TEST_F(BmpButtTest, ARadioClearsTheOthersOfItsGroup) {
    // WS_GROUP on the first button alone opens the group; the two made after it belong to the same
    // one.
    HWND a = make(WS_GROUP | BMPBUTT_RADIO, 1, 0);
    HWND b = make(BMPBUTT_RADIO, 2, 40);
    HWND c = make(BMPBUTT_RADIO, 3, 80);
    // Gives the press on the third button something to clear.
    SendMessage(a, BM_SETCHECK, 1, 0);
    SendMessage(c, WM_LBUTTONDOWN, 0, at(5, 5));
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(GetCapture(), 0u);
    pump();
    EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{3, 0}}));   // at once, on the press
}

TEST_F(BmpButtTest, ADisabledButtonIsCheckered) {
    HWND h = make(0, 9);
    EnableWindow(h, FALSE);
    UpdateWindow(h);
    HDC dc = GetDC(h);
    // On the face (inside the frame, away from the bitmap): every other
    // pixel turned white.
    const COLORREF p = GetPixel(dc, 4, 3), q = GetPixel(dc, 5, 3);
    EXPECT_NE(p, q);
    // Which of the two pixels is the white one depends on where the pattern starts, so either
    // order is accepted.
    EXPECT_TRUE((p == kWhite && q == kFace) || (p == kFace && q == kWhite));
    ReleaseDC(h, dc);
}

TEST_F(BmpButtTest, SymbolButtonsRiseOverTheirShadowAndPressDownOntoIt) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int thin : {0, 1}) {
        SCOPED_TRACE(thin);
        // The edge is 2 pixels wide, or 1 when thin. It is added to the 10 x 8 bitmap, so the
        // client area is 12 x 10 or 11 x 9 although make asks for 30 x 20.
        const int e = thin ? 1 : 2;
        HWND h = make(BMPBUTT_SYMBOL | (thin ? BMPBUTT_THIN : 0), 6);
        RECT c;
        GetClientRect(h, &c);
        EXPECT_EQ(c.right, 10 + e) << "the bitmap and the edge";
        EXPECT_EQ(c.bottom, 8 + e);
        UpdateWindow(h);
        HDC dc = GetDC(h);
        // Up: the symbol at (0, 0), its dot at (4, 3); the shadow on the
        // right and bottom, starting the edge width in from the corners.
        EXPECT_EQ(GetPixel(dc, 4, 3), kWhite);
        EXPECT_EQ(GetPixel(dc, 3, 3), kBlack);
        EXPECT_EQ(GetPixel(dc, 10, e), shadow);
        EXPECT_EQ(GetPixel(dc, 10 + e - 1, 8 + e - 1), shadow);
        EXPECT_EQ(GetPixel(dc, e, 8), shadow);
        // One pixel before the shadow's start on the right side, and below on the bottom side: the
        // offset between symbol and shadow must stay free.
        EXPECT_NE(GetPixel(dc, 10, e - 1), shadow);
        EXPECT_NE(GetPixel(dc, e - 1, 8), shadow);
        ReleaseDC(h, dc);
        // Pressed: the symbol moves one pixel down and right, no shadow.
        SendMessage(h, WM_LBUTTONDOWN, 0, at(2, 2));
        UpdateWindow(h);
        dc = GetDC(h);
        // The dot has moved from (4, 3) to (5, 4).
        EXPECT_EQ(GetPixel(dc, 5, 4), kWhite);
        EXPECT_EQ(GetPixel(dc, 4, 4), kBlack);
        EXPECT_NE(GetPixel(dc, 10 + e - 1, 2), shadow);
        ReleaseDC(h, dc);
        SendMessage(h, WM_LBUTTONUP, 0, at(2, 2));
        // The next pass creates its button at the same place, so this one has to go first.
        DestroyWindow(h);
    }
}

TEST_F(BmpButtTest, BitmapOnlyButtonsTakeTheBitmapsSizeAndIgnoreClicks) {
    HWND h = make(BMPBUTT_BITMAP_ONLY, 4);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, 10);
    EXPECT_EQ(c.bottom, 8);
    SendMessage(h, WM_LBUTTONDOWN, 0, at(2, 2));
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(SendMessage(h, BM_GETCHECK, 0, 0), 0);
    // WM_USER+204 sets the pressed bitmap (low word) or both (high word).
    SendMessage(h, BMPBUTT_SET_BITMAP, 9, MAKELPARAM(1, 0));
    SendMessage(h, BMPBUTT_SET_BITMAP, 6, 0);
    EXPECT_EQ(GetWindowWord(h, 0), 6);
    EXPECT_EQ(GetWindowWord(h, 2), 9);
}

}  // namespace
