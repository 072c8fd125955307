// The progress window (the "ThermometerClass" bar, the dialog's life,
// cancelling through the pump) and the delayed, animated wait cursor.
#include "appfix.h"
#include "platform/ui/cursor.h"
#include "shell/therm.h"

namespace at {
namespace {

// Drives the progress dialog, its bar and the wait cursor through their public calls and checks
// what can be read back. The fixture registers the bar class and makes an active owner window; a
// test then opens the dialog, sends messages or calls therm functions, and reads window longs,
// item texts or the pump's result. Time is moved by clock_advance, so delays are checked to the
// millisecond. The open dialog and the count of wait-cursor begins outlive a single call, so
// teardown clears both.
class ThermTest : public AppTest {
protected:
    HWND owner = 0;
    void SetUp() override {
        AppTest::SetUp();
        // The dialog holds a window of this class as item 103, so the class has to exist before
        // the first therm_open.
        ASSERT_EQ(therm_register_class(0), 1);
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Owner";
        RegisterClass(&wc);
        owner = CreateWindow("Owner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, 0, 0, 0, nullptr);
        // therm_open takes no owner argument. It disables whichever window is active, so
        // DialogLife can only check the owner's state if the owner is active here.
        SetActiveWindow(owner);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early, perhaps with the dialog open or begins not ended.
        // Both are undone here, while the fixture's windows still exist.
        therm_close();
        while (waitcurs_count() > 0) waitcurs_end();
        AppTest::TearDown();
    }
    HWND bar() { return GetDlgItem(therm_dialog(), 103); }
    LONG value() { return GetWindowLong(bar(), THERM_VALUE); }
    // The buffer is larger than the 127 characters DialogLife expects, so a cut seen there comes
    // from the dialog and not from this helper.
    std::string text(int id) {
        char buf[200];
        GetDlgItemText(therm_dialog(), id, buf, sizeof buf);
        return buf;
    }
};

// The width is the value's share of the range, scaled to the inner width: -10 in -20..20 is 10 of
// 40, so 20 of 80. A value above the range fills the bar and no more, and an empty range must not
// divide by zero. The 0x7FFFFFFF row needs a product wider than 32 bits.
TEST(ThermBarTest, FilledWidth) {
    struct Case {
        int32_t value, lo, hi;
        int inner, width;
    } cases[] = {
        {0, 0, 100, 200, 0},      {50, 0, 100, 200, 100},   {100, 0, 100, 200, 200},
        {5, 5, 5, 200, 1},        {-10, -20, 20, 80, 20},   {150, 0, 100, 200, 200},
        {0x7FFFFFFF, 0, 0x7FFFFFFF, 1000, 1000},          {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(therm_bar_width(c.value, c.lo, c.hi, c.inner), c.width) << c.value << " in " << c.lo << ".." << c.hi;
}

// The steps run on one bar and each starts from the value the last one left, so their order is
// part of the test. A new range keeps the proportion: 50 in 0..100 becomes 1000 + 2000 / 2 = 2000
// in 1000..3000.
TEST_F(ThermTest, BarMessages) {
    ASSERT_EQ(therm_open("Copying", 0, 100, 1, 227), 1);
    HWND b = bar();
    struct Step {
        const char* name;
        UINT msg;
        LPARAM arg;
        int32_t range[2];   // for THERM_SET_RANGE
        LONG value, lo, hi;
    } steps[] = {
        {"set", THERM_SET_VALUE, 50, {}, 50, 0, 100},
        {"set above the range is clamped", THERM_SET_VALUE, 500, {}, 100, 0, 100},
        {"set below", THERM_SET_VALUE, -3, {}, 0, 0, 100},
        {"add", THERM_ADD, 30, {}, 30, 0, 100},
        {"add again", THERM_ADD, 20, {}, 50, 0, 100},
        {"halfway stays halfway in a new range", THERM_SET_RANGE, 0, {1000, 3000}, 2000, 1000, 3000},
        {"minimum above maximum is lowered to it", THERM_SET_RANGE, 0, {50, 10}, 10, 10, 10},
        {"from an empty range", THERM_SET_RANGE, 0, {0, 10}, 0, 0, 10},
        {"fill steps to the maximum", THERM_FILL, 0, {}, 10, 0, 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // THERM_SET_RANGE takes the address of two 32-bit numbers, minimum first; the other
        // messages carry a plain number. SendMessage returns only after the bar has handled it, so
        // the pointer into the table stays valid.
        LPARAM l = s.msg == THERM_SET_RANGE ? reinterpret_cast<LPARAM>(s.range) : s.arg;
        SendMessage(b, s.msg, 0, l);
        EXPECT_EQ(GetWindowLong(b, THERM_VALUE), s.value);
        EXPECT_EQ(GetWindowLong(b, THERM_MIN), s.lo);
        EXPECT_EQ(GetWindowLong(b, THERM_MAX), s.hi);
    }
    SendMessage(b, THERM_SET_RANGE, 0, 0);   // no range given: nothing changes
    EXPECT_EQ(GetWindowLong(b, THERM_MAX), 10);
}

TEST_F(ThermTest, DialogLife) {
    RECT with_button, without;
    ASSERT_EQ(therm_open("Line one", 10, 20, 1, 227), 1);
    EXPECT_EQ(therm_open("again", 0, 1, 1, 227), 0) << "one at a time";
    // The handle is kept because therm_dialog() gives 0 after closing, and IsWindow still needs
    // something to ask about.
    HWND d = therm_dialog();
    GetWindowRect(d, &with_button);
    EXPECT_FALSE(IsWindowEnabled(owner)) << "the active window is disabled";
    EXPECT_EQ(text(101), "Line one");
    EXPECT_EQ(value(), 10) << "starts at the minimum";
    therm_set_value(15, "half done");
    EXPECT_EQ(value(), 15);
    EXPECT_EQ(text(102), "half done");
    therm_set_text(std::string(300, 'x').c_str());
    EXPECT_EQ(text(102).size(), 127u) << "the second line holds 128 characters";
    therm_set_title("Busy");
    char caption[32];
    GetWindowText(d, caption, sizeof caption);
    EXPECT_STREQ(caption, "Busy");
    // The value 15 is halfway through 10..20, so the new range 0..100 moves it to 50 without a
    // call to therm_set_value.
    therm_set_range(0, 100);
    EXPECT_EQ(value(), 50);
    therm_close();
    EXPECT_EQ(therm_dialog(), 0u);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));

    ASSERT_EQ(therm_open("", 0, 1, 0, 230), 1);
    GetWindowRect(therm_dialog(), &without);
    // The title "Busy" belonged to the closed dialog; a new one starts with the default caption.
    GetWindowText(therm_dialog(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Progress");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(therm_dialog(), IDCANCEL)));
    EXPECT_LT(without.bottom - without.top, with_button.bottom - with_button.top) << "shorter without its button";
    therm_close();

    // Without a dialog every call does nothing.
    therm_set_value(1, "x");
    therm_set_text("x");
    therm_set_title("x");
    therm_set_range(0, 1);
    EXPECT_EQ(therm_pump(), 0);
}

// therm_close makes up the missing time itself: after 120 ms it lets another 180 pass, after 300
// or more it adds nothing. The difference in ticks therefore is the larger of 300 and the time
// shown.
TEST_F(ThermTest, ShownAtLeast300Milliseconds) {
    struct Case {
        uint32_t shown_for, closed_after;
    } cases[] = {{0, 300}, {120, 300}, {299, 300}, {300, 300}, {900, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_for);
        ASSERT_EQ(therm_open("x", 0, 1, 1, 227), 1);
        uint32_t opened = GetTickCount();
        clock_advance(c.shown_for);
        therm_close();
        EXPECT_EQ(GetTickCount() - opened, c.closed_after);
    }
}

TEST_F(ThermTest, PumpReportsCancelOnce) {
    struct Case {
        const char* name;
        UINT msg;
        WPARAM wp;
        int cancelled;
    } cases[] = {
        {"the button", WM_COMMAND, IDCANCEL, 1},
        {"close from the system menu", WM_SYSCOMMAND, SC_CLOSE, 1},
        {"another command", WM_COMMAND, 101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(therm_open("x", 0, 1, 1, 227), 1);
        PostMessage(therm_dialog(), c.msg, c.wp, 0);
        // A second message waits behind the tested one. Where nothing cancels, one pump has to
        // serve this one too, which the empty queue shows below.
        PostMessage(owner, WM_USER + 9, 0, 0);
        EXPECT_EQ(therm_pump(), c.cancelled);
        EXPECT_EQ(therm_pump(), 0) << "reported once";
        MSG m;
        if (!c.cancelled) {
            EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) << "the queue is served until empty";
        }
        therm_close();
        // The queue outlives the dialog, so leftovers are dropped here; otherwise the next case's
        // pump could meet them.
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(ThermTest, WaitCursorIsDelayedAndAnimated) {
    SetCursor(LoadCursor(0, IDC_ARROW));
    waitcurs_begin();
    struct Step {
        uint32_t advance;
        // The advances add up: 1499 ms is still too early, 1500 shows frame 101, and each further
        // 500 ms moves on by one. After 104 the frames return to 101; 100 only stands before the
        // delay is over.
        int frame;
        bool busy;
    } steps[] = {{0, 100, false}, {1499, 100, false}, {1, 101, true}, {499, 101, true},
                 {1, 102, true},  {500, 103, true},   {500, 104, true}, {500, 101, true}};
    for (const Step& s : steps) {
        clock_advance(s.advance);
        waitcurs_animate();
        EXPECT_EQ(waitcurs_frame(), s.frame);
        EXPECT_EQ(GetCursor() == LoadCursor(0, IDC_WAIT), s.busy);
    }
    waitcurs_begin();   // nested: the first begin's timing goes on
    waitcurs_end();
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_WAIT)) << "one end of two";
    waitcurs_end();
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
    waitcurs_end();   // an extra end does not go below zero
    EXPECT_EQ(waitcurs_count(), 0);
    clock_advance(5000);
    waitcurs_animate();
    EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW)) << "nothing animates outside a busy period";
}

TEST_F(ThermTest, QuickWorkNeverShowsTheBusyCursor) {
    SetCursor(LoadCursor(0, IDC_ARROW));
    for (int i = 0; i < 3; ++i) {
        waitcurs_begin();
        // The three periods add up to 4200 ms, well beyond the 1500 ms delay, but each stays below
        // it. The delay must therefore start afresh whenever the count rises from zero.
        clock_advance(1400);
        waitcurs_animate();
        waitcurs_end();
        EXPECT_EQ(GetCursor(), LoadCursor(0, IDC_ARROW));
    }
}

}  // namespace
}  // namespace at
