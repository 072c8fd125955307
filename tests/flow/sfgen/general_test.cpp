// The general functions: every entry installed, GoTo and Restart, beeps,
// SaveRecords' tasks, the window's size and place, WaitMouseUp, Initialize,
// the hosted-window messages, Overlapping and media control by icon type.
#include <algorithm>

#include "platform/backend/vkeys.h"
#include "platform/sys/clock.h"
#include "platform/ui/beep.h"
#include "platform/ui/msgbox.h"
#include "script/extask.h"
#include "script/exvars.h"
#include "sffix.h"
#include "shell/mainwnd.h"
#include "shell/task.h"
#include "shell/wndpt.h"

namespace kerntest {
namespace {

// The entries of the general, graphics, palette and OLE functions.
constexpr int kBuiltHere[] = {
    31017, 31041, 31045, 31051, 31053, 31056, 31066, 31067, 31069, 31071, 31075, 31081, 31082,
    31083, 31090, 31091, 31092, 31098, 31104, 31111, 31122, 31123, 31124, 31130, 31159, 31160,
    31161, 31162, 31163, 31164, 31165, 31166, 31167, 31168, 31169, 31170, 31173, 31174, 31175,
    31176, 31177, 31178, 31179, 31197, 31240, 31260, 31328, 31329, 31331,
};
constexpr int kBeep = 31051, kGoTo = 31090, kRestart = 31056, kMoveWindow = 31091, kResizeWindow = 31092,
              kWaitMouseUp = 31017, kInitialize = 31069, kApplication = 31071, kSetProperty = 31122,
              kGetProperty = 31123, kCloseWindow = 31124, kOverlapping = 31075, kSaveRecords = 31098,
              kMediaPlay = 31168, kMediaPause = 31169, kMediaSeek = 31170, kMovieInstance = 31179,
              kDisableCmdSpace = 31130;

// An entry has one slot for each kind of result, and one filled slot is enough to count as
// installed. A number missing from the table gives false.
bool has_handler(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e) return false;
    const SfHandler& h = e->handler;
    return h.text || h.integer || h.real || h.symbol || h.value;
}

// Needs no icons or window, so it makes and frees the function table itself. The entries are
// checked as empty first, which shows that sfgen_install() is what fills them.
TEST(SfGeneralTable, TheStartUpStepInstallsEveryEntryBuiltHere) {
    ASSERT_EQ(evsf_init_table(), 1);
    EXPECT_EQ(std::size(kBuiltHere), 49u);
    for (int id : kBuiltHere) EXPECT_FALSE(has_handler(id)) << id << " before the step";
    sfgen_install();
    for (int id : kBuiltHere) EXPECT_TRUE(has_handler(id)) << id;
    evsf_free_table();
}

// Tests that need icons call build_simple() first; those that only touch the window, the beeps or
// the mouse do without it. Effects are read from the error code, the task list, the window's
// rectangles or the calls noted in hooks().
class SfGeneral : public SfWorld {
protected:
    // Calculation 17, Displays 12 and 13 (the square), Interaction 18.
    void build_simple() {
        tk::IconTree t = tree();
        graphic(t, 60, square());
        display(t, 12, 1, DisplaySettings{60});
        display(t, 13, 1, DisplaySettings{60});
        calc(t, 17, 1, "n := 1");
        t.add(18, kInteraction, 1, 2, "Ask");
        start(t);
    }

    // Returns a pair for each save task: its record's a and its interval in milliseconds. The
    // callback captures nothing, so the vector reaches it through the data pointer.
    static std::vector<std::pair<int32_t, int32_t>> save_tasks() {
        std::vector<std::pair<int32_t, int32_t>> out;
        task_enumerate(
            [](IdleTask* t, void* data) {
                // This test must come before the cast: only a task run by extask_run is taken to
                // be the start of an ExtaskRecord.
                if (t->callback != extask_run) return 0;
                auto* r = reinterpret_cast<ExtaskRecord*>(t);
                if (r->kind == EXTASK_SAVE)
                    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(data)->emplace_back(r->a, t->interval);
                return 0;
            },
            &out);
        return out;
    }
};

TEST_F(SfGeneral, GoToOfTheCurrentIconGoesOnAndAnotherEndsTheRun) {
    build_simple();
    const NodeId current = exk_get_current_icon();
    ASSERT_NE(current, 0u);
    // Cleared first, so that a code read afterwards comes from GoTo.
    ev_set_error(0);
    call_int(kGoTo, {static_cast<int32_t>(current)});
    EXPECT_EQ(ev_get_error(), 0);
    EXPECT_FALSE(exk_request_pending());
    call_int(kGoTo, {0x70000});   // no such icon
    EXPECT_EQ(ev_get_error(), 0);
    EXPECT_FALSE(exk_request_pending());
    // Icon 13 exists and is not the current one, so this call both leaves a request pending and
    // abandons the running code. The two calls before did neither.
    call_int(kGoTo, {static_cast<int32_t>(id(13))});
    EXPECT_EQ(ev_get_error(), EVR_ERR_ABANDONED);
    EXPECT_TRUE(exk_request_pending());
}

TEST_F(SfGeneral, RestartPostsItsRequestAndEndsTheRun) {
    build_simple();
    ev_set_error(0);
    call_int(kRestart, {});
    // As with GoTo to another icon, the request only waits here; the abandon code is what stops
    // the calculation.
    EXPECT_EQ(ev_get_error(), EVR_ERR_ABANDONED);
    EXPECT_TRUE(exk_request_pending());
}

TEST_F(SfGeneral, BeepTypesAndTones) {
    pf::HeadlessBackend* b = pf::backend_headless();
    ASSERT_NE(b, nullptr);
    b->clear_beeps();
    // Types 1 to 5 have a sound each. No argument, 0 and 7 all fall back to 0xFFFFFFFF, the plain
    // beep.
    const struct {
        std::vector<int32_t> args;
        uint32_t type;
    } cases[] = {
        {{}, 0xFFFFFFFFu},
        {{1}, pf::MB_ICONASTERISK},
        {{2}, pf::MB_ICONEXCLAMATION},
        {{3}, pf::MB_ICONHAND},
        {{4}, pf::MB_ICONQUESTION},
        {{5}, pf::MB_OK},
        {{7}, 0xFFFFFFFFu},   // outside 1-5: the plain beep
        {{0}, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_int(kBeep, c.args), 0);
        // Checked as fatal because back() on an empty vector is undefined.
        ASSERT_FALSE(b->beeps().empty());
        EXPECT_EQ(b->beeps().back(), c.type) << (c.args.empty() ? -1 : c.args[0]);
    }
    // A single argument is always a type and never a frequency, so no tone was played.
    EXPECT_TRUE(b->tones().empty());
}

TEST_F(SfGeneral, ATwoArgumentBeepWaitsItsTimeOnTheClock) {
    pf::HeadlessBackend* b = pf::backend_headless();
    b->clear_beeps();
    // The virtual clock makes the wait exact: from 1000, a tone of 500 ms ends at 1500.
    pf::clock_use_virtual(1000);
    call_int(kBeep, {440, 500});
    EXPECT_EQ(pf::GetTickCount(), 1500u);
    ASSERT_EQ(b->tones().size(), 1u);
    EXPECT_EQ(b->tones()[0], (std::pair<uint32_t, uint32_t>{440, 500}));
    EXPECT_TRUE(b->beeps().empty());

    // A close command waiting ends the tone at once; a frequency the
    // platform refuses gives the plain beep.
    pf::PostMessage(window, pf::WM_CLOSE, 0, 0);
    // The clock still reads 1500 afterwards, so none of the 500 ms was waited.
    call_int(kBeep, {440, 500});
    EXPECT_EQ(pf::GetTickCount(), 1500u);
    call_int(kBeep, {5, 500});
    EXPECT_EQ(pf::GetTickCount(), 1500u);
    // The beeps were cleared at the start, and neither the full tone nor the interrupted one adds
    // any. The one entry is from the refused frequency.
    ASSERT_EQ(b->beeps().size(), 1u);
    EXPECT_EQ(b->beeps()[0], 0xFFFFFFFFu);
    pf::clock_use_real();
}

TEST_F(SfGeneral, SaveRecordsTasks) {
    // The task list must exist before SaveRecords can add to it, and it is emptied again at the
    // end of the test.
    ASSERT_EQ(task_init(), 1);
    build_simple();
    call_int(kSaveRecords, {});
    EXPECT_EQ(save_tasks(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}})) << "once, at the next pass";
    // 5 minutes are 5 * 60000 = 300000 ms, and the leading 1 marks a repeating task. The list
    // still has one entry, so the new setting replaced the earlier one.
    call_int(kSaveRecords, {5});
    EXPECT_EQ(save_tasks(), (std::vector<std::pair<int32_t, int32_t>>{{1, 300000}})) << "every 5 minutes";
    // 40000 * 60000 is 2,400,000,000, above the signed limit of 2,147,483,647, so the interval is
    // held at 0x7FFFFFFF instead of wrapping to a negative number.
    call_int(kSaveRecords, {40000});   // 2.4e9 ms does not fit 32 bits
    EXPECT_EQ(save_tasks(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0x7FFFFFFF}}));
    // A negative count acts like no argument: one save at the next pass, in place of the repeating
    // task.
    call_int(kSaveRecords, {-3});
    EXPECT_EQ(save_tasks(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));

    inet_test_set_trust_mode(1);
    // The refusal shows an alert and leaves the task of the previous call as it was, neither
    // removed nor replaced.
    call_int(kSaveRecords, {5});
    EXPECT_EQ(save_tasks(), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}})) << "refused: unchanged";
    EXPECT_EQ(lines("alert 240"), (std::vector<std::string>{"alert 240 variant 15"}));
    task_free_all();
}

TEST_F(SfGeneral, ResizeWindowWithAndWithoutTheMenuBar) {
    // The window needs a real frame and caption here, so that its outer size differs from its
    // client size. SWP_FRAMECHANGED below makes the new style take effect.
    pf::SetWindowLong(window, pf::GWL_STYLE, static_cast<pf::LONG>(pf::WS_OVERLAPPEDWINDOW | pf::WS_VISIBLE));
    pf::SetWindowPos(window, 0, 10, 10, 300, 200, pf::SWP_NOZORDER | pf::SWP_FRAMECHANGED);
    const int menu = wndpt_get_menu_height();
    // With a menu height of 0 the last comparison could not tell the overlay case from the others.
    ASSERT_GT(menu, 0);
    auto client = [&] {
        pf::RECT c{};
        pf::GetClientRect(window, &c);
        return std::pair<int, int>{c.right, c.bottom};
    };
    auto outer = [&] {
        pf::RECT w{};
        pf::GetWindowRect(window, &w);
        return std::pair<int, int>{w.right - w.left, w.bottom - w.top};
    };
    // The size asked for is that of the client area; the frame is added around it.
    call_int(kResizeWindow, {400, 300});
    EXPECT_EQ(client(), (std::pair<int, int>{400, 300}));
    const auto plain = outer();

    hooks().menu_shown = true;   // a menu bar in the frame: the same window
    call_int(kResizeWindow, {400, 300});
    EXPECT_EQ(outer(), plain);
    hooks().menu_overlay = true;   // over the client area: the frame only
    // The width is unchanged and the height is less by exactly the menu's height, so an overlaid
    // menu is the one case of the three where the outer window shrinks.
    call_int(kResizeWindow, {400, 300});
    EXPECT_EQ(outer(), (std::pair<int, int>{plain.first, plain.second - menu}));
}

TEST_F(SfGeneral, MoveWindowPutsTheClientCornerThere) {
    pf::SetWindowLong(window, pf::GWL_STYLE, static_cast<pf::LONG>(pf::WS_OVERLAPPEDWINDOW | pf::WS_VISIBLE));
    pf::SetWindowPos(window, 0, 10, 10, 300, 200, pf::SWP_NOZORDER | pf::SWP_FRAMECHANGED);
    // The arguments are vertical first, so 70 is expected as y and 40 as x. The point measured is
    // the client area's corner, which means the frame lies outside it.
    call_int(kMoveWindow, {70, 40});   // top, left
    pf::POINT corner{0, 0};
    pf::ClientToScreen(window, &corner);
    EXPECT_EQ(corner.x, 40);
    EXPECT_EQ(corner.y, 70);
}

// WaitMouseUp serves the queue until the release has been dispatched; a
// close command ends it with the button still down.
TEST_F(SfGeneral, WaitMouseUpEndsOnTheReleaseAndOnAClose) {
    SfGenHost host;
    host.host_alive = [] { return 1; };
    sfgen_set_host(&host);
    pf::HeadlessBackend* b = pf::backend_headless();
    // Only queues the event. Nothing sees it until a loop, or the function under test, serves the
    // queue.
    auto mouse = [&](pf::InputKind kind) {
        pf::InputEvent e;
        e.kind = kind;
        e.x = 20;
        e.y = 20;
        b->push_input(e);
    };
    // The press is dispatched before the call, because WaitMouseUp needs to find the button down.
    // A negative key state means down.
    mouse(pf::InputKind::MouseDown);
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    ASSERT_LT(pf::GetAsyncKeyState(pf::VK_LBUTTON), 0);
    // The move and the release stay queued. The button reads as up after the call only because
    // WaitMouseUp dispatched them itself.
    mouse(pf::InputKind::MouseMove);
    mouse(pf::InputKind::MouseUp);
    call_int(kWaitMouseUp, {});
    EXPECT_GE(pf::GetAsyncKeyState(pf::VK_LBUTTON), 0);

    mouse(pf::InputKind::MouseDown);
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    ASSERT_LT(pf::GetAsyncKeyState(pf::VK_LBUTTON), 0);
    // No release is queued this time, so the close is the only thing that can end the wait.
    pf::PostMessage(window, pf::WM_CLOSE, 0, 0);
    call_int(kWaitMouseUp, {});
    EXPECT_LT(pf::GetAsyncKeyState(pf::VK_LBUTTON), 0) << "ended by the close, not the button";
    // The filter takes out just the close message, which also keeps it from being dispatched by
    // the loop below.
    EXPECT_TRUE(pf::PeekMessage(&m, 0, pf::WM_CLOSE, pf::WM_CLOSE, pf::PM_REMOVE)) << "the close stays queued";
    // Lets the button up again, so the test does not end with it held down.
    mouse(pf::InputKind::MouseUp);
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
}

TEST_F(SfGeneral, InitializeWithAndWithoutReferences) {
    build_simple();
    exvar_set_int(0, 1, 0, 5);   // n
    exvar_set_int(0, 2, 0, 6);   // m
    // Builds a reference by hand: byte 1 is the kind and the two bytes from 2 are the variable's
    // number, here 2.
    ScriptValue ref;
    ev_value_clear(&ref);
    ref.bytes[1] = EV_REF;
    mem_put_u16(ref.bytes + 2, 2);   // m
    // Only the variable referred to is reset: m goes from 6 to 0 while n keeps its 5.
    call(kInitialize, {ref}, id(17));
    EXPECT_EQ(var(1), 5);
    EXPECT_EQ(var(2), 0);
    exvar_set_int(0, 2, 0, 6);
    // A plain 4 is passed over. It is not taken as variable 4, and it does not turn the call into
    // one without arguments, which would have cleared m.
    call(kInitialize, {int_value(4)}, id(17));   // not a reference: nothing
    EXPECT_EQ(var(2), 6);
    // An empty argument list resets both variables, unlike the list holding a value that is no
    // reference.
    call(kInitialize, {}, id(17));
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(var(2), 0);
}

TEST_F(SfGeneral, ApplicationAndTheEmptyAnswers) {
    // The answer is four characters long; the space at the end belongs to it.
    EXPECT_EQ(text_of(call(kApplication, {})), "LUM ");
    EXPECT_EQ(text_of(call(kDisableCmdSpace, {int_value(1)})), "");
    for (int id : {31260, 31111, 31178, 31329}) EXPECT_EQ(call_int(id, {1}), 0) << id;
}

// A hosted window's object answers 55, 54 and 56 for its own name.
int32_t hosted_window(uint8_t* r, int code, DisplayMessage* m) {
    // The code range and both pointers are checked before the argument is treated as a window
    // request, since other messages come through this handler as well.
    if (code >= SFGEN_MSG_SET_PROPERTY && code <= SFGEN_MSG_CLOSE_WINDOW && m && m->argument) {
        auto* q = static_cast<SfWindowRequest*>(m->argument);
        // A request for another name returns 0 before anything is noted, so it leaves no trace in
        // hooks().calls.
        if (std::string(q->window) != "player") return 0;
        note(std::to_string(code) + " " + q->property + " " + q->value);
        // The length 3 includes the terminating zero of the text.
        if (code == SFGEN_MSG_GET_PROPERTY) q->answer = mem_alloc_copy("42", 3);
        return 1;
    }
    return test_kind(r, code, m);
}

TEST_F(SfGeneral, HostedWindowMessagesReachTheObjectThatAnswers) {
    build_simple();
    // Replaces the handler for the whole kind before the object is made; the last line of the test
    // puts test_kind back for the tests that follow.
    dobj_set_handler(kKind, hosted_window);
    make(12, 0);
    EXPECT_EQ(text_of(call(kGetProperty, {text_value("player"), text_value("volume")})), "42");
    EXPECT_EQ(text_of(call(kGetProperty, {text_value("other"), text_value("volume")})), "");
    call(kSetProperty, {text_value("player"), text_value("volume"), text_value("7")});
    call(kCloseWindow, {text_value("player")});
    // The query for \"other\" is absent because it was turned down. An unused field is noted as
    // empty text, so the get ends in one space and the close in two.
    EXPECT_EQ(hooks().calls, (std::vector<std::string>{"55 volume ", "54 volume 7", "56  "}));
    dobj_set_handler(kKind, test_kind);
}

TEST_F(SfGeneral, OverlappingUnitesTheMainDisplayAndThePicture) {
    build_simple();
    // The squares 0 to 10 and 20 to 30 do not meet, so the two main displays alone give 0.
    make(12, 0, 0, 0, Rect{0, 0, 10, 10});
    make(13, 0, 0, 0, Rect{20, 20, 30, 30});
    EXPECT_EQ(call_int(kOverlapping, {static_cast<int32_t>(id(12)), static_cast<int32_t>(id(13))}), 0);
    // The second object of icon 12 spans 15 to 25. United with 0 to 10 it makes 0 to 25, which
    // reaches into icon 13's 20 to 30.
    make(12, 0, 0, 0, Rect{15, 15, 25, 25}, EXOBJ_SUB_PICTURE);
    EXPECT_EQ(call_int(kOverlapping, {static_cast<int32_t>(id(12)), static_cast<int32_t>(id(13))}), 1);
    EXPECT_EQ(call_int(kOverlapping, {static_cast<int32_t>(id(12)), static_cast<int32_t>(id(18))}), 0)
        << "an icon with nothing shown";
    EXPECT_EQ(call_int(kOverlapping, {static_cast<int32_t>(id(12)), 3}), 0) << "not a valid icon";
}

// The same three functions go to a movie, a sound or a video call depending on the icon's type.
// The noted calls show the route and how the arguments were changed on the way.
TEST_F(SfGeneral, MediaControlByIconType) {
    tk::IconTree t = tree();
    t.add(20, kMovie, 1, 2, "Movie");
    t.add(21, 10, 1, 2, "Sound");
    t.add(22, 11, 1, 2, "Video");
    calc(t, 23, 1, "n := 1");
    start(t);
    const int32_t movie = static_cast<int32_t>(id(20)), sound = static_cast<int32_t>(id(21)),
                  video = static_cast<int32_t>(id(22));
    call_int(kMediaPlay, {movie});
    call_int(kMediaPlay, {sound});
    call_int(kMediaPlay, {video});
    // A movie's pause passes its flag on as a freeze, and a sound's pause passes 0. The two calls
    // for the video together leave a single entry, a stop.
    call_int(kMediaPause, {movie, 1});
    call_int(kMediaPause, {sound, 0});
    call_int(kMediaPause, {video, 0});
    call_int(kMediaPause, {video, 1});
    call_int(kMediaSeek, {movie, 12});
    // The sound's 1000 is noted as 22000, a factor of 22. The video's 0 below becomes 1, while the
    // movie's 12 is passed on unchanged.
    call_int(kMediaSeek, {sound, 1000});
    call_int(kMediaSeek, {video, 0});
    // A calculation icon has no medium, so the call is ignored and the last entry is still the
    // video's seek.
    call_int(kMediaPlay, {static_cast<int32_t>(id(23))});
    EXPECT_EQ(hooks().calls, (std::vector<std::string>{"movie restart 20", "sound play 21 1", "video play 22",
                                                       "movie freeze 20 1", "sound pause 0", "video stop",
                                                       "movie seek 20 12", "sound seek 22000", "video seek 1"}));
    // A movie without an external driver's attribute has no instance.
    EXPECT_EQ(call_int(kMovieInstance, {movie}), 0);
}

}  // namespace
}  // namespace kerntest
