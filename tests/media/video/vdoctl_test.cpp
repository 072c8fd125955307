// The video controller: where it goes, its buttons' commands, the busy
// player while it is open, and closing it.
#include "interact/btnwnd.h"
#include "platform/win/win.h"
#include "present/font.h"
#include "vdoicfix.h"

namespace vdoctl_test_t {

using namespace vdoictest;

struct PlaceCase {
    const char* name;
    int has_saved;
    int16_t x, y;
    pf::RECT presentation;
    pf::RECT want;
};

TEST(VideoController, ItsPlaceIsSavedOrUnderThePresentationAndOnScreen) {
    const pf::RECT made{100, 100, 320, 150};   // 220 x 50
    const pf::RECT screen{0, 0, 800, 600};
    const PlaceCase cases[] = {
        {"saved place keeps the size", 1, 40, 60, {0, 0, 0, 0}, {40, 60, 260, 110}},
        {"left on the presentation's bottom", 0, 0, 0, {30, 40, 670, 520}, {30, 470, 250, 520}},
        {"saved far off to the right and below", 1, 5000, 4000, {}, {580, 550, 800, 600}},
        {"saved above and left of the screen", 1, -300, -20, {}, {0, 0, 220, 50}},
        {"presentation off the bottom right", 0, 0, 0, {700, 100, 1000, 900}, {580, 550, 800, 600}},
        {"presentation too high", 0, 0, 0, {10, -400, 300, 20}, {10, 0, 230, 50}},
    };
    for (const PlaceCase& c : cases) {
        VdoControllerPlace p{};
        p.has_saved = c.has_saved;
        p.saved_x = c.x;
        p.saved_y = c.y;
        p.window = made;
        p.presentation = c.presentation;
        p.screen = screen;
        const pf::RECT r = vdo_controller_rect(p);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
    }
}

class VideoControllerTest : public VideoIconTest {
protected:
    void SetUp() override {
        VideoIconTest::SetUp();
        ASSERT_EQ(custbutt_register_class(0), 1);
        // The UI font slots, as the program has them before any icon runs.
        ASSERT_EQ(font_slots_create(), 1);
    }
    void TearDown() override {
        vdo_close_controller();
        font_slots_free();
        VideoIconTest::TearDown();
    }
    // A waiting Video icon of frames 100 to 300 with its controller.
    void start_with_controller() {
        tk::IconTree t = tree();
        VideoOptions o;
        o.controller = true;
        video(t, 2, 1, o, {{VDO_EXPR_START, "100"}, {VDO_EXPR_END, "300"}});
        calc(t, 3, 1, "m := 1");
        start(t);
        run();
        ASSERT_EQ(exk_get_state(), EXK_ST_WAIT);
        ASSERT_NE(vdo_icon_state().controller, 0u);
    }
};

TEST_F(VideoControllerTest, WhileOpenThePlayerCountsAsBusy) {
    start_with_controller();
    const pf::HWND c = vdo_icon_state().controller;
    EXPECT_TRUE(pf::IsWindowVisible(c));
    char title[32] = {};
    pf::GetWindowText(c, title, sizeof title);
    EXPECT_STREQ(title, "Controller");
    EXPECT_EQ(vdo_busy(), VDO_CONTROLLER_BUSY);
    EXPECT_EQ(vdo_is_idle(), 0);
    // However often it polls, the icon waits.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(poll(id(2)), 1);
    // Nine buttons with ids 1-9 in a row, each 24 x 22.
    int buttons = 0;
    for (int id = 1; id <= 9; ++id) {
        pf::HWND b = pf::GetDlgItem(c, id);
        ASSERT_NE(b, 0u) << id;
        pf::RECT r{};
        pf::GetWindowRect(b, &r);
        EXPECT_EQ(r.right - r.left, 24) << id;
        EXPECT_EQ(r.bottom - r.top, 22) << id;
        ++buttons;
    }
    EXPECT_EQ(pf::GetDlgItem(c, 10), 0u);
    (void)buttons;
    const int images[] = {15, 17, 16, 18, 19, 20, 23, 21, 22};
    for (int id = 1; id <= 9; ++id)
        EXPECT_EQ(pf::SendMessage(pf::GetDlgItem(c, id), CUSTBUTT_GET_NUMBER, 0, 0), images[id - 1]) << id;
}

TEST_F(VideoControllerTest, ItsButtonsSendTheirCommands) {
    start_with_controller();
    ::setenv("L6_VDR_BUSY", "0", 1);
    // The disc stands at frame 100 after the icon's search.
    const struct {
        int id;
        std::vector<std::string> sent;
    } cases[] = {
        {1, {"player 9 5", "player 4 100 0 1"}},
        {2, {"player 9 3", "player 4 100 0 1"}},
        {3, {"player 9 1", "player 4 100 0 1"}},
        {5, {"player 8"}},
        {7, {"player 9 1", "player 4 300 0 0"}},
        {8, {"player 9 3", "player 4 300 1 0"}},
        {9, {"player 9 5", "player 4 300 0 0"}},
    };
    for (const auto& c : cases) {
        clear_log();
        vdo_controller_button(c.id);
        EXPECT_EQ(commands(), c.sent) << c.id;
    }
    // Steps only within the icon's frames.
    vdo_search_frame(100);
    clear_log();
    vdo_controller_button(4);   // at the first frame: no step back
    vdo_controller_button(6);
    EXPECT_EQ(commands(), std::vector<std::string>{"player 6"});
    vdo_search_frame(300);
    clear_log();
    vdo_controller_button(6);   // at the last frame: no step forward
    vdo_controller_button(4);
    EXPECT_EQ(commands(), std::vector<std::string>{"player 7"});
    // A click on a button reaches the same work.
    clear_log();
    const pf::HWND c = vdo_icon_state().controller;
    pf::SendMessage(c, pf::WM_COMMAND, pf::MAKEWPARAM(0, CUSTBUTT_CLICKED),
                    static_cast<pf::LPARAM>(pf::GetDlgItem(c, 5)));
    EXPECT_EQ(commands(), std::vector<std::string>{"player 8"});
}

TEST_F(VideoControllerTest, ClosingItEndsTheIcon) {
    start_with_controller();
    const pf::HWND c = vdo_icon_state().controller;
    clear_log();
    pf::SendMessage(c, pf::WM_SYSCOMMAND, pf::SC_CLOSE, 0);
    EXPECT_FALSE(pf::IsWindow(c));
    EXPECT_EQ(vdo_icon_state().controller, 0u);
    EXPECT_EQ(vdo_get_icon(), 0u);
    const std::vector<std::string> want = {"overlay 29 0 0 0 0", "player 8", "player 10 0"};
    EXPECT_EQ(commands(), want);
    // The poll then finds the player idle and lets the flow go on.
    ::setenv("L6_VDR_BUSY", "0", 1);
    EXPECT_EQ(poll(id(2)), 0);
    run();
    EXPECT_EQ(var(2), 1);
}

}  // namespace vdoctl_test_t
