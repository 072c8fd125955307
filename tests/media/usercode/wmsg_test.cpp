// The window-message interface: expressions compiled and evaluated,
// variables read, assigned and created, palettes, the sound stopped, and
// messages of other numbers or from another process left alone.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "flow/exw.h"
#include "media/include/l6usercode.h"
#include "playback/wmsg.h"
#include "platform/gdi/gdi.h"
#include "flow/sfgen.h"
#include "present/color.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "ucdfix.h"

namespace wmsg_test_t {

using namespace ucdtest;
using namespace pf;

// Each forced stop adds 100 and each unforced one adds 1, so the total tells both how often and
// how the stop was called: 100 after one send means one forced call. SetUp puts it back to 0 for
// each test.
int g_stops = 0;
void stop_sound(int force) { g_stops += force ? 100 : 1; }

// The presentation window's procedure as far as these messages go.
constexpr UINT kPing = WM_USER + 1;
// The ping is answered first, then the program's handler may claim the message and fill r, and
// whatever it declines falls through to DefWindowProc. A nonzero return from the handler makes r
// the answer even when r is 0.
LRESULT presentation_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kPing) return 77;
    LRESULT r = 0;
    if (exw_handle_window_message(h, m, w, l, &r)) return r;
    return DefWindowProc(h, m, w, l);
}

class WindowMessage : public UserCodeTest {
protected:
    HWND window = 0;

    // Ends with a live window, because every send needs a target. The recording stop service and
    // the message interface are both in place before the first message can arrive.
    void SetUp() override {
        UserCodeTest::SetUp();
        open_with(all_functions());
        ASSERT_EQ(color_init(), 1);
        g_stops = 0;
        SfServices s;
        s.exsound_stop = stop_sound;
        evsf_set_services(&s);
        wmsg_install();
        WNDCLASS wc;
        wc.lpfnWndProc = presentation_proc;
        wc.lpszClassName = "WmsgPresentation";
        RegisterClass(&wc);
        window = CreateWindowEx(0, "WmsgPresentation", "presentation", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
    }
    // The window goes first, while everything its procedure relies on still stands; the message
    // hook, the services and the colours follow, and the base fixture comes last.
    void TearDown() override {
        DestroyWindow(window);
        exw_set_message_first(nullptr);
        evsf_set_services(nullptr);
        color_shutdown();
        UserCodeTest::TearDown();
    }

    // The record's address travels as the LPARAM, so an answer is written back into the caller's
    // own structure. The erase-flag test uses the same parameter for a plain number instead of a
    // pointer.
    LRESULT send(UINT msg, WPARAM wp, const void* record) {
        return l6uc_send_message(window, msg, wp, reinterpret_cast<intptr_t>(record));
    }
    // Takes over the handle: the text is copied while locked, then the block is freed, so a result
    // may be passed here only once. A handle that cannot be locked reads as "(none)".
    static std::string handle_text(L6ucHandle h) {
        const char* p = static_cast<const char*>(l6uc_mem_lock(h));
        std::string s = p ? p : "(none)";
        l6uc_mem_unlock(h);
        EXPECT_EQ(l6uc_mem_free(h), 0u);
        return s;
    }
};

TEST_F(WindowMessage, ExpressionsCompileEvaluateAndConvert) {
    L6ucExpression e{};
    e.text = "n + 41";
    ASSERT_EQ(send(L6UC_MSG_COMPILE, 0, &e), 0);
    ASSERT_NE(e.block, 0u);
    EXPECT_GT(e.block_size, 0u);
    struct Case {
        int32_t kind;
        int32_t kind_after;
    };
    // One compiled block is evaluated again and again. The kind goes in as a request and comes
    // back as the result's kind, so it must be set before every send; n is still 0, which gives 0
    // + 41 = 41.
    for (Case c : {Case{L6UC_KIND_INTEGER, 1}, Case{L6UC_KIND_ANY, 1}}) {
        e.kind = c.kind;
        EXPECT_EQ(send(L6UC_MSG_EVALUATE, 0, &e), 0);
        EXPECT_EQ(e.kind, c.kind_after);
        EXPECT_EQ(e.value.integer, 41);
    }
    e.kind = L6UC_KIND_TEXT;
    EXPECT_EQ(send(L6UC_MSG_EVALUATE, 0, &e), 0);
    EXPECT_EQ(handle_text(e.value.handle), "41");
    e.kind = 7;   // no such kind: 20 and the value cleared
    // The 99 is planted so that the later 0 proves the failed call cleared the value.
    e.value.integer = 99;
    EXPECT_EQ(send(L6UC_MSG_EVALUATE, 0, &e), 20);
    EXPECT_EQ(e.value.integer, 0);
    // The compiled block belongs to the caller, who frees it after the last evaluation.
    EXPECT_EQ(l6uc_mem_free(e.block), 0u);

    L6ucExpression both{};
    both.text = "7 / 2";
    both.kind = L6UC_KIND_ANY;
    EXPECT_EQ(send(L6UC_MSG_COMPILE_EVALUATE, 0, &both), 0);
    // Division gives a real result here: 7 / 2 is 3.5, not the integer 3.
    EXPECT_EQ(both.kind, L6UC_KIND_REAL);
    EXPECT_EQ(both.value.real, 3.5);
    EXPECT_EQ(both.block, 0u);
    both.text = "\"ab\" ^ \"cd\"";
    // The previous send left the real kind in the record, so any kind has to be asked for again.
    both.kind = L6UC_KIND_ANY;
    EXPECT_EQ(send(L6UC_MSG_COMPILE_EVALUATE, 0, &both), 0);
    EXPECT_EQ(both.kind, L6UC_KIND_TEXT);
    EXPECT_EQ(handle_text(both.value.handle), "abcd");

    // A syntax error: the compiler's code, and where it is.
    L6ucExpression bad{};
    bad.text = "n + (2 * ";
    EXPECT_NE(send(L6UC_MSG_COMPILE_EVALUATE, 0, &bad), 0);
    EXPECT_EQ(bad.block, 0u);
    // The sum only demands that some place was reported; neither the exact position nor the length
    // is fixed.
    EXPECT_GT(bad.error_position + bad.error_length, 0u);
    // A block this interface never gave out is not run.
    L6ucExpression forged{};
    // The memory is genuine and its size is right, so the refusal concerns where the block came
    // from, not a bad handle.
    forged.block = mem_alloc_copy("\x01\x02\x03\x04", 4);
    forged.block_size = 4;
    EXPECT_EQ(send(L6UC_MSG_EVALUATE, 0, &forged), 20);
    mem_free(forged.block);
}

TEST_F(WindowMessage, VariablesAreReadAssignedAndCreated) {
    L6ucVariable v{};
    v.name = "n";
    v.kind = L6UC_KIND_INTEGER;
    v.value.integer = 5;
    ASSERT_EQ(send(L6UC_MSG_SET_VARIABLE, 0, &v), 0);
    // Reads n through the fixture instead of a message, so the assignment is confirmed
    // independently of the reading path.
    EXPECT_EQ(var(1), 5);
    v.kind = L6UC_KIND_REAL;
    v.value.real = 2.5;   // the double of the record's value field
    ASSERT_EQ(send(L6UC_MSG_SET_VARIABLE, 0, &v), 0);
    L6ucVariable r{};
    r.name = "n";
    r.kind = L6UC_KIND_ANY;
    ASSERT_EQ(send(L6UC_MSG_GET_VARIABLE, 0, &r), 0);
    EXPECT_EQ(r.kind, L6UC_KIND_REAL);
    EXPECT_EQ(r.value.real, 2.5);
    v.kind = L6UC_KIND_TEXT;
    // Text goes in as a plain pointer but comes back as a memory handle, which the reader must
    // free.
    v.value.text = "hello";
    ASSERT_EQ(send(L6UC_MSG_SET_VARIABLE, 0, &v), 0);
    r.kind = L6UC_KIND_ANY;
    ASSERT_EQ(send(L6UC_MSG_GET_VARIABLE, 0, &r), 0);
    EXPECT_EQ(r.kind, L6UC_KIND_TEXT);
    EXPECT_EQ(handle_text(r.value.handle), "hello");

    L6ucVariable fresh{};
    fresh.name = "made";
    fresh.kind = L6UC_KIND_INTEGER;
    fresh.value.integer = 7;
    EXPECT_EQ(send(L6UC_MSG_SET_VARIABLE, 0, &fresh), 22);   // unknown, not asked to create
    // The same record is sent again with only the flag changed, so the flag alone turns the 22
    // into a creation.
    fresh.flags = 1;
    EXPECT_EQ(send(L6UC_MSG_SET_VARIABLE, 0, &fresh), 0);
    L6ucVariable back{};
    back.name = "made";
    back.kind = L6UC_KIND_INTEGER;
    EXPECT_EQ(send(L6UC_MSG_GET_VARIABLE, 0, &back), 0);
    EXPECT_EQ(back.value.integer, 7);
    L6ucVariable missing{};
    missing.name = "nothing";
    missing.kind = L6UC_KIND_INTEGER;
    missing.value.integer = 3;
    EXPECT_EQ(send(L6UC_MSG_GET_VARIABLE, 0, &missing), 22);
    EXPECT_EQ(missing.value.integer, 0);
    L6ucVariable no_icon{};
    // The variable is a known one, so the 23 speaks of the icon, as opposed to the 22 for an
    // unknown name.
    no_icon.name = "n";
    no_icon.icon = 0x00170001;   // not an icon
    EXPECT_EQ(send(L6UC_MSG_GET_VARIABLE, 0, &no_icon), 23);
}

TEST_F(WindowMessage, PalettesAreGivenInstalledAndRestored) {
    EXPECT_EQ(send(L6UC_MSG_PIECE_PALETTE, 0, nullptr), 0);
    const uint32_t piece = color_get_palette_id();
    ASSERT_NE(piece, 0u);
    EXPECT_EQ(static_cast<HPALETTE>(send(L6UC_MSG_GET_PALETTE, 0, nullptr)), color_get_palette());
    PALETTEENTRY entries[16];
    // Red climbs from 0 to 240 in steps of 16 while blue falls from 255 to 240, so all values fit
    // a byte and no two entries are alike.
    for (int i = 0; i < 16; ++i) entries[i] = PALETTEENTRY{static_cast<BYTE>(i * 16), 0, static_cast<BYTE>(255 - i), 0};
    HPALETTE mine = gdi_create_palette(entries, 16);
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(send(L6UC_MSG_SET_PALETTE, mine, nullptr), 1);
    EXPECT_NE(color_get_palette_id(), piece);
    EXPECT_EQ(send(L6UC_MSG_PIECE_PALETTE, 0, nullptr), 0);
    EXPECT_EQ(color_get_palette_id(), piece);
    // SetPalette without a file name asks the presentation window for the
    // piece's palette with 0x6006.
    EXPECT_EQ(send(L6UC_MSG_SET_PALETTE, gdi_create_palette(entries, 16), nullptr), 1);
    // Without a different palette in place first, the final comparison would hold even if the
    // script call did nothing.
    ASSERT_NE(color_get_palette_id(), piece);
    sfpal_install();
    scr_set_window(window);
    ScriptValue r;
    ev_value_clear(&r);
    evsf_call_if_system(id(7), 31197, 0, nullptr, &r);
    // Cleared before TearDown destroys the window, so no stale handle stays behind.
    scr_set_window(0);
    ev_value_free(&r);
    EXPECT_EQ(color_get_palette_id(), piece);
}

TEST_F(WindowMessage, TheSoundStopsAndOtherMessagesPass) {
    send(L6UC_MSG_STOP_SOUND, 0, nullptr);
    EXPECT_EQ(g_stops, 100);   // forced
    // Starts at 5 so that the 0 checked below must have been written by the dispatch that took its
    // message.
    LRESULT r = 5;
    EXPECT_EQ(wmsg_dispatch(window, 0x5FFF, 0, 0, &r), 0);
    EXPECT_EQ(wmsg_dispatch(window, 0x600E, 0, 0, &r), 0);
    // A record message without its record is taken and answers 0.
    EXPECT_EQ(wmsg_dispatch(window, L6UC_MSG_GET_VARIABLE, 0, 0, &r), 1);
    EXPECT_EQ(r, 0);
    // An icon without a picture object has no erase flag.
    EXPECT_EQ(send(L6UC_MSG_ERASE_FLAG, 0, reinterpret_cast<const void*>(7)), -1);
}

TEST_F(WindowMessage, AnotherProcessIsAnsweredZero) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const HWND target = window;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Resets the window layer state that fork copied, before the child sends anything.
        win_reset();
        L6ucVariable v{};
        // The address of v means something only in the child's memory. The braces evaluate the
        // three sends from left to right, so the ping comes last.
        LRESULT got[3] = {SendMessage(target, L6UC_MSG_STOP_SOUND, 0, 0),
                          SendMessage(target, L6UC_MSG_GET_VARIABLE, 0, reinterpret_cast<LPARAM>(&v)),
                          SendMessage(target, kPing, 0, 0)};
        // Leaves at once, without running the test program's inherited exit handlers; a short
        // write gives status 3.
        _exit(write(fds[1], got, sizeof got) == static_cast<ssize_t>(sizeof got) ? 0 : 3);
    }
    // With the parent's copy of the write end closed, a child that dies early shows up as end of
    // file.
    close(fds[1]);
    // Serve the child's sends until its answers arrive; the poll's bound is
    // for a broken child, not a wait for time to pass.
    LRESULT got[3] = {-1, -1, -1};
    bool answered = false;
    // At most 2000 rounds of up to 5 ms each, about ten seconds. Messages must be dispatched in
    // every round, because the child's sends wait for this process to answer.
    for (int i = 0; i < 2000 && !answered; ++i) {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 5) == 1) answered = read(fds[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child before the first assertion that could leave the test.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(answered);
    // The zeros count as refusals only because the ping sent the same way returns 77.
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 77) << "the child's messages arrive";
    EXPECT_EQ(g_stops, 0) << "another process stopped the sound";
}

}  // namespace wmsg_test_t
