// External movies playing as display objects: the step table, preloading
// and unloading beside a display object, forwarded mouse and key events,
// drawing through the driver, pause messages and the focus callback.
#include "platform/gdi/gdi.h"
#include "script/sfsvc.h"
#include "shell/key.h"
#include "xmofix.h"

namespace xmoplay_test_t {

using namespace xmofix;

// Puts icon 10's movie on show as a live display object; the tests then send it messages and
// compare the commands that reach the driver.
class MovieDriverPlay : public DriverWorld {
protected:
    // Icon 10's movie registered with the frames start..end.
    void shown(int32_t start, int32_t end, uint16_t limit, const char* text = nullptr, int16_t w = 320, int16_t h = 240) {
        // Without a text the file from SetUp stays: 10 frames at rate 20, 320 by 240.
        if (text) movie("CLIP.TMV", text);
        std::vector<uint8_t> r = record(id(kClip), reference(10, 20, w, h));
        ASSERT_EQ(open(id(kClip), r), 1);
        // The local record ends with this function, so tests reach the live one through its icon
        // with with() or send().
        ASSERT_NE(show(id(kClip), r, start, end, limit), 0u);
        // The commands of opening are dropped, so a test's log starts with its own actions.
        clear_log();
    }
    static void set_byte(int offset, uint8_t v) {
        // The value is returned only because with() keeps the result in a variable, which a void
        // lambda would not allow.
        with(id(kClip), [&](uint8_t* r) { return r[offset] = v; });
    }
};

// Actions: 's' a step (message 15), 'p' / 'r' pause and resume (the
// paused flag), 'h' hold.
struct StepCase {
    const char* name;
    // A start after the end plays backwards; the driver is then told 0 instead of 1 as the last
    // word of command 16.
    int32_t start, end;
    // How often the range is played; 0 repeats it without end.
    uint16_t limit;
    const char* actions;
    const char* answers;   // one digit per step
    const char* log;
};

TEST_F(MovieDriverPlay, StepTable) {
    // In the first row, step one logs 20 0, 17 0 and 16 3 1, which start the movie at frame 0
    // towards frame 3. Steps two to four only log 20, and step five finds frame 3, stops with 14 3
    // and answers 1. With a limit of 2 the first arrival at the end logs 17 and 16 again and
    // answers 0.
    const StepCase cases[] = {
        {"once to the end", 0, 3, 1, "sssss", "00001", "20 0|17 0|16 3 1|20 0|20 1|20 2|20 3|14 3"},
        {"twice", 0, 2, 2, "sssssss", "0000001", "20 0|17 0|16 2 1|20 0|20 1|20 2|17 0|16 2 1|20 0|20 1|20 2|14 2"},
        {"backwards", 3, 1, 1, "ssss", "0001", "20 0|17 3|16 1 0|20 3|20 2|20 1|14 1"},
        {"for ever", 0, 1, 0, "ssss", "0000", "20 0|17 0|16 1 1|20 0|20 1|17 0|16 1 1|20 0"},
        {"held", 0, 3, 0, "hss", "00", "20 0|19 0|20 0|19 0"},
        // Paused while playing: stopped once where it is, then resumed
        // from that frame.
        {"paused and resumed", 0, 4, 1, "sspssrss", "000000000",
         "20 0|17 0|16 4 1|20 0|20 1|19 0|14 2|20 2|20 2|17 2|16 4 1|20 2"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        shown(c.start, c.end, c.limit);
        std::string answers;
        for (const char* a = c.actions; *a; ++a) {
            if (*a == 's') {
                DisplayMessage m;
                answers += std::to_string(send(id(kClip), 15, &m));
            } else if (*a == 'h') {
                set_byte(MOVIE_OFF_FLAGS, MOVIE_FLAG_HOLD);
            } else {
                set_byte(MOVIE_OFF_PAUSED, *a == 'p' ? 1 : 0);
            }
        }
        // The paused row lists nine answers for its six steps, so the expected text is cut to the
        // steps really taken.
        EXPECT_EQ(answers, std::string(c.answers).substr(0, answers.size()));
        EXPECT_EQ(log_text(), c.log);
        exobj_erase(id(kClip), 0);
        const std::string l = log_text();
        // Erasing the object closes its movie, so the log must end with commands 5 and 6.
        EXPECT_EQ(l.substr(l.size() - 4), "|5|6") << l;
    }
}

TEST_F(MovieDriverPlay, StepWithoutAWindowAnswersOne) {
    shown(0, 3, 1);
    scr_set_window(0);
    DisplayMessage m;
    // Without a window to play in, the step answers 1, as a finished movie does, and sends the
    // driver nothing.
    EXPECT_EQ(send(id(kClip), 15, &m), 1);
    EXPECT_TRUE(log().empty());
    scr_set_window(window);
}

TEST_F(MovieDriverPlay, UnloadingBesideADisplayObjectOnlyDropsTheEntry) {
    // Preloaded, then shown: the object takes the preloaded movie.
    ASSERT_EQ(xmo_preload(id(kClip)), 1);
    EXPECT_EQ(log_text(), "1|2 2|3 2|2 1|3 1|4 icon " + std::to_string(id(kClip)) + " one 1|10 CLIP.TMV");
    // A second preload succeeds but adds no second entry.
    EXPECT_EQ(xmo_preload(id(kClip)), 1);
    EXPECT_EQ(xmo_preload_count(), 1);
    clear_log();
    std::vector<uint8_t> r = record(id(kClip), reference(10, 20, 0, 0));
    ASSERT_EQ(open(id(kClip), r), 1);
    // The open starts at command 7: 4 and 10 were already sent by the preload and are not
    // repeated.
    EXPECT_EQ(log().front(), "7");
    ASSERT_NE(show(id(kClip), r, 0, 3), 0u);
    xmo_unload_icon_movie(id(kClip));
    EXPECT_EQ(xmo_preload_count(), 0);
    // The log starts with 7, so a close would have a '|' in front of its 5.
    EXPECT_EQ(log_text().find("|5"), std::string::npos) << log_text();
    EXPECT_EQ(xmo_instance_value(id(kClip)), 0x1234);
    // The object now owns it and closes it when it goes.
    exobj_erase(id(kClip), 0);
    std::string l = log_text();
    EXPECT_EQ(l.substr(l.size() - 4), "|5|6") << l;

    // A preloaded movie no object shows is closed by the unload.
    movie("OTHER.TM3", "frames 4\nsize 8 8\ninstance 77\n");
    ASSERT_EQ(xmo_preload(id(kOther)), 1);
    EXPECT_EQ(xmo_instance_value(id(kOther)), 77);
    clear_log();
    xmo_unload_all();
    // Exactly one close: the first movie already went with its object, and only the preloaded one
    // is left.
    EXPECT_EQ(log_text(), "5|6");
    EXPECT_EQ(xmo_instance_value(id(kOther)), 0);
    XmoDriverInfo d;
    // The loop ends when the index passes the last record; no driver may still count a use.
    for (int i = 0; xmo_driver_info(i, &d); ++i) EXPECT_EQ(d.uses, 0u) << d.name;
}

TEST_F(MovieDriverPlay, PreloadOfAShownMovieRecordsItsHandle) {
    shown(0, 3, 1);
    ASSERT_EQ(xmo_preload(id(kClip)), 1);
    // The movie is already open in the display object, so the preload takes over its handle and
    // sends no command.
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(xmo_preload_count(), 1);
    xmo_unload_icon_movie(id(kClip));
    EXPECT_TRUE(log().empty());
    // Dropping the entry must not close the movie under the object that is still showing it.
    EXPECT_NE(block_u32(id(kClip), XMO_B_HANDLE), 0u);
}

struct EventCase {
    int code;
    // For some codes this picks between two commands: code 6 sends 27 with 0 and 33 with 1. Codes
    // 62 and 78 pass it on.
    int16_t word;
    int32_t x, y;
    uint32_t key;
    int32_t answer;
    const char* log;   // "" when nothing reaches the driver
};

TEST_F(MovieDriverPlay, MouseAndKeysReachAMovieThatAsks) {
    // For most mouse codes the answer is the number of the command sent, while key codes answer 1.
    // Code 47 asks whether a point hits the movie: (15, 25) lies inside the object at (10, 20),
    // but (5, 5) does not and never reaches the driver.
    const EventCase cases[] = {
        {6, 0, 15, 25, 0, 27, "27 15 25"},   {6, 1, 15, 25, 0, 33, "33 15 25"}, {4, 0, 16, 26, 0, 28, "28 16 26"},
        {3, 0, 17, 27, 0, 36, "36 17 27"},   {50, 0, 1, 2, 0, 29, "29 1 2"},    {50, 1, 1, 2, 0, 34, "34 1 2"},
        {51, 0, 1, 2, 0, 30, "30 1 2"},      {52, 0, 1, 2, 0, 31, "31 1 2"},    {52, 1, 1, 2, 0, 35, "35 1 2"},
        {53, 0, 1, 2, 0, 32, "32 1 2"},      {47, 0, 15, 25, 0, 1, "36 15 25"}, {47, 0, 5, 5, 0, 0, ""},
        {61, 0, 0, 0, 0x41, 1, "37 0x41"},   {63, 0, 0, 0, 0x41, 1, "39 0x41"}, {62, 5, 0, 0, 0, 1, "38 5"},
        {78, 3, 0, 0, 11, 43, "43 3 9 11"},
    };
    shown(0, 3, 0, "frames 10\nrate 20\nsize 320 240\nmouse 1\nkeys 1\n");
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.code);
        clear_log();
        DisplayMessage m;
        m.word = c.word;
        m.x = c.x;
        m.y = c.y;
        m.key = c.key;
        // Seen only in code 78's log, where "43 3 9 11" is the word, this target and the key.
        m.target_id = 9;
        EXPECT_EQ(send(id(kClip), c.code, &m), c.answer);
        EXPECT_EQ(log_text(), c.log);
        // On a hit the driver's answer, 36, is handed back as the target.
        if (c.code == 47 && c.answer) {
            EXPECT_EQ(m.target_id, 36u);
        }
    }
    // A character goes as the input event's character.
    clear_log();
    // The event's 'z' is 0x7a, while the message's key is 0x41, so the log shows which of the two
    // was sent.
    InputEvent e{2, 0, 0, 'z'};
    DisplayMessage m;
    m.argument = &e;
    m.key = 0x41;
    EXPECT_EQ(send(id(kClip), 64, &m), 1);
    EXPECT_EQ(log_text(), "40 0x7a");
}

TEST_F(MovieDriverPlay, MouseAndKeysStayAwayFromAMovieThatDoesNotAsk) {
    shown(0, 3, 0);
    for (int code : {3, 4, 6, 50, 51, 52, 53, 61, 62, 63, 64, 78}) {
        DisplayMessage m;
        m.x = 15;
        m.y = 25;
        EXPECT_EQ(send(id(kClip), code, &m), 0) << code;
    }
    EXPECT_TRUE(log().empty()) << log_text();
    // The point test is then the default one.
    DisplayMessage m;
    m.x = 15;
    m.y = 25;
    EXPECT_EQ(send(id(kClip), 47, &m), 1);
    // The point lies inside, so the answer is 1, but the target is not the 36 a driver would have
    // given.
    EXPECT_EQ(m.target_id, 0xFFFFFFFFu);
}

TEST_F(MovieDriverPlay, DrawingPaintsTheCurrentFrame) {
    // At 4 by 3 pixels every edge of the picture lies well within the 40 by 40 bitmap.
    shown(0, 9, 0, "frames 10\nrate 20\nsize 4 3\n", 4, 3);
    with(id(kClip), [](uint8_t* r) {
        xmo_seek_frame(r, 3);
        return 0;
    });
    EXPECT_EQ(log_text(), "17 3|14 3");
    EXPECT_EQ(static_cast<int32_t>(with(id(kClip), [](uint8_t* r) { return mem_get_u32(r + MOVIE_OFF_CURRENT); })), 3);
    pf::HDC screen = pf::GetDC(0);
    pf::HDC dc = pf::CreateCompatibleDC(screen);
    pf::HBITMAP bm = pf::CreateCompatibleBitmap(screen, 40, 40);
    pf::SelectObject(dc, bm);
    pf::RECT all{0, 0, 40, 40};
    pf::HBRUSH white = pf::CreateSolidBrush(pf::RGB(255, 255, 255));
    // A white ground makes any pixel the driver did not paint stand out.
    pf::FillRect(dc, &all, white);
    clear_log();
    DisplayMessage m;
    m.dc = dc;
    EXPECT_EQ(send(id(kClip), 0, &m), 0);
    // The driver is given a rectangle from 0, 0, yet the pixels below land at the object's corner
    // (10, 20).
    EXPECT_EQ(log_text(), "23 0 0 4 3 frame 3");
    // Frame 3: red 75, green 180, blue 64 over the movie's (10, 20)-(14, 23).
    const pf::COLORREF frame3 = pf::RGB(75, 180, 64), blank = pf::RGB(255, 255, 255);
    struct Px {
        int x, y;
        pf::COLORREF want;
    } pixels[] = {{10, 20, frame3}, {13, 22, frame3}, {9, 20, blank}, {14, 20, blank}, {10, 23, blank}, {10, 19, blank}};
    // Right and bottom edges are outside the picture: x 13 and y 22 are painted, x 14 and y 23 are
    // not.
    for (const Px& p : pixels) EXPECT_EQ(pf::GetPixel(dc, p.x, p.y), p.want) << p.x << "," << p.y;
    // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
    pf::DeleteDC(dc);
    pf::DeleteObject(bm);
    pf::DeleteObject(white);
    pf::ReleaseDC(0, screen);
}

TEST_F(MovieDriverPlay, PauseBroadcastTellsTheDriver) {
    shown(0, 3, 0);
    DisplayMessage run;
    run.word = 1;
    send(id(kClip), 65, &run);
    DisplayMessage pause;
    send(id(kClip), 65, &pause);   // the flow is not paused: not sent
    EXPECT_EQ(log_text(), "42 0");
}

TEST_F(MovieDriverPlay, TheFocusGoesOnlyToAWindowOfThisProcess) {
    pf::HWND other = pf::CreateWindowEx(0, "MovieOwner", "f", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    pf::SetFocus(window);
    // Code 1 is not the focus request, so even a real window leaves the focus alone.
    EXPECT_EQ(xmo_driver_callback(nullptr, 1, other), 0);
    EXPECT_EQ(pf::GetFocus(), window);
    // The right code with a handle that is no window changes nothing either. The answer is 0 in
    // every case, so only the focus tells them apart.
    EXPECT_EQ(xmo_driver_callback(nullptr, 0, 0x7777), 0);
    EXPECT_EQ(pf::GetFocus(), window);
    EXPECT_EQ(xmo_driver_callback(nullptr, 0, other), 0);
    EXPECT_EQ(pf::GetFocus(), other);
    pf::DestroyWindow(other);
}


TEST_F(MovieDriverPlay, ClosingThePieceClosesItsPreloadedMovies) {
    // A copy, so that the services can be put back as they were at the end.
    OpenServices before = *open_get_services();
    int earlier = 0;
    // The service is a plain function pointer, so its lambda cannot capture; it reaches the local
    // counter through this static pointer.
    static int* seen = nullptr;
    seen = &earlier;
    OpenServices o = before;
    o.piece_closed = [] { ++*seen; };
    open_set_services(&o);
    xmo_install();
    xmo_install();   // once only
    ASSERT_EQ(xmo_preload(id(kClip)), 1);
    clear_log();
    open_get_services()->piece_closed();
    EXPECT_EQ(log_text(), "5|6");
    EXPECT_EQ(xmo_preload_count(), 0);
    // The service set before the install must still be called, and just once.
    EXPECT_EQ(earlier, 1);
    open_set_services(&before);
    evsf_set_services(nullptr);
}


TEST_F(MovieDriverPlay, StartPlacesTheMovieAndTakesItsSizeWhenAsked) {
    struct Case {
        uint16_t pending;
        Rect bounds;
        const char* log;
    } cases[] = {
        {0, {10, 20, 110, 70}, "11|13 0|22 10 20 110 70 window|15 1 12.5|25 0|17 0|19 0"},
        {1, {10, 20, 330, 260}, "11|7|22 10 20 330 260 window|13 0|22 10 20 330 260 window|15 1 12.5|25 0|17 0|19 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        shown(0, 3, 1, nullptr, 100, 50);
        // A pending word of 1 makes the start take the movie's size first: 320 by 240 from (10,
        // 20) ends at (330, 260), at the cost of an extra 7 and 22 in the log. With 0 the object
        // stays 100 by 50. The rate set here is logged at once and sent again by the start.
        const int started = with(id(kClip), [&](uint8_t* r) {
            xmo_block_put_i16(r, XMO_B_PENDING, static_cast<int16_t>(c.pending));
            xmo_send_rate(r, 12.5);
            return xmo_start(r);
        });
        EXPECT_EQ(started, 1);
        EXPECT_EQ(log_text(), std::string("15 1 12.5|") + c.log);
        Rect b{};
        exobj_get_bounds(id(kClip), 0, &b);
        EXPECT_EQ(b.left, c.bounds.left);
        EXPECT_EQ(b.right, c.bounds.right);
        EXPECT_EQ(b.bottom, c.bounds.bottom);
        // The word has 16 bits but is read with its neighbour, so the upper half is masked off.
        // The start must clear it, or the size would be taken again.
        EXPECT_EQ(block_u32(id(kClip), XMO_B_PENDING) & 0xFFFF, 0u);
        exobj_erase(id(kClip), 0);
    }
}

}  // namespace xmoplay_test_t

namespace xmoplay_test_t {

// A driver that says whether its picture changed (L6_XMO_HOST=1) asks for
// a repaint only after a step that moved it; a driver that does not say
// asks for one after every step while it plays, even on a still frame.
TEST_F(MovieDriverPlay, AStepRepaintsOnlyAChangedPictureWhenTheDriverSays) {
    const struct {
        const char* name;
        bool says;
        const char* text;
        const char* log;       // two steps
        const char* repaint;   // whether each step asked for a repaint
    } cases[] = {
        {"says, moving", true, "frames 10\nrate 20\nsize 32 24\n", "20 0|44 0|20 0|44 1", "01"},
        {"says, still", true, "frames 10\nrate 20\nsize 32 24\nstill 1\n", "20 0|44 0|20 0|44 0", "00"},
        {"silent, still", false, "frames 10\nrate 20\nsize 32 24\nstill 1\n", "20 0|20 0", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches are needed because the variable would otherwise carry over from the case
        // before.
        if (c.says) setenv("L6_XMO_HOST", "1", 1);
        else unsetenv("L6_XMO_HOST");
        xmo_shutdown();   // the driver is loaded again, and asked again
        shown(0, 9, 1, c.text, 32, 24);
        std::string repaint, steps;
        for (int i = 0; i < 2; ++i) {
            // Carries out any repaint still waiting, so that the flag read after the step belongs
            // to that step alone.
            scr_update_now();
            clear_log();
            DisplayMessage m;
            send(id(kClip), 15, &m);
            repaint += scr_repaint_pending() ? '1' : '0';
            steps += (steps.empty() ? "" : "|") + log_text();
        }
        // The first step also starts the movie (17, 16) at the frame shown.
        std::string l = steps;
        const size_t play = l.find("|17 0|16 9 1");
        // 12 is the length of "|17 0|16 9 1"; without it the first step's log has the same form as
        // the second's.
        if (play != std::string::npos) l.erase(play, 12);
        EXPECT_EQ(l, c.log);
        EXPECT_EQ(repaint, c.repaint);
        exobj_erase(id(kClip), 0);
    }
    unsetenv("L6_XMO_HOST");
}

}  // namespace xmoplay_test_t
