// The host channel between two real processes: the player side here and the
// stand-in host in a child, or the reverse.
#include <fcntl.h>
#include <signal.h>

#include <cstring>

#include "tests/media/host/hostfix.h"

namespace ht {
namespace {

// ---- opening ----

struct OpenCase {
    // Shown through SCOPED_TRACE, so a failure in the loop names its row.
    const char* name;
    bool untrusted, noTrust, ownWindow, palette;
    // The words expected in the shared block after the open. The third row sets untrusted but
    // expects trust 0: with no write from the host the word keeps its zero, so a reader cannot
    // tell a silent host from a trusting one.
    uint32_t trust, own, pal;
};

// Each row is a full life of a channel with a fresh child: start, open, check the words, close,
// reap, and init again so that the next row begins from a clean structure.
TEST_F(HostTest, OpenWritesTheHeaderAndTheHostItsWords) {
    const OpenCase cases[] = {
        {"trusting", false, false, true, false, 0, 1, 0},
        {"untrusted", true, false, false, true, 1, 0, 1},
        {"host never writes trust", true, true, true, false, 0, 1, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostConfig cfg = config();
        cfg.untrusted = c.untrusted;
        cfg.faults.noTrust = c.noTrust;
        cfg.ownWindow = c.ownWindow;
        cfg.forcePalette = c.palette;
        HWND host = start_host(cfg);
        ASSERT_EQ(open_channel(host), 0);
        EXPECT_EQ(word(ITC_OFF_TRUST), c.trust);
        EXPECT_EQ(word(ITC_OFF_OWN_WINDOW), c.own);
        EXPECT_EQ(word(ITC_OFF_FORCE_PALETTE), c.pal);
        EXPECT_EQ(word(ITC_OFF_HOST_WINDOW), host);
        EXPECT_EQ(word(ITC_OFF_CHANNEL_WINDOW), ch_.channelWindow);
        EXPECT_EQ(word(ITC_OFF_CALL_CODE), 0u);
        // Once the host has mapped the block its name is gone.
        char name[16];
        // The block's name is built from the channel window's handle in eight hex digits, so a
        // handle 0x10005 would give "itc00010005": eleven characters and the terminator, within
        // the 16 bytes.
        std::snprintf(name, sizeof(name), "itc%08x", static_cast<unsigned>(ch_.channelWindow));
        EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name), 0u);
        inet_channel_close(&ch_);
        // The channel has been closed by hand, so the fixture's flag is cleared to match.
        opened_ = false;
        EXPECT_EQ(reap(), 0);
        // The handle is still read from ch_ after the close, so this check has to come before
        // inet_channel_init resets the structure.
        EXPECT_FALSE(IsWindow(ch_.channelWindow));
        inet_channel_init(&ch_);
    }
}

// Two kinds of failure are kept apart: a live host that refuses gives ITC_FAIL, while a handle
// that is no window gives ITC_BAD_ARG.
TEST_F(HostTest, OpenFailsForARefusingHostAndADeadWindow) {
    HostConfig cfg = config();
    cfg.faults.refuseOpen = true;
    HWND host = start_host(cfg);
    EXPECT_EQ(open_channel(host), ITC_FAIL);
    EXPECT_EQ(ch_.block, nullptr);
    // The handle is saved before the close, as the name of the mapping is made from it below.
    HWND w = ch_.channelWindow;
    inet_channel_close(&ch_);
    opened_ = false;
    char name[16];
    std::snprintf(name, sizeof(name), "itc%08x", static_cast<unsigned>(w));
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name), 0u);
    // This host never got a channel whose close could end it, so it is ended by a signal; the
    // status from reap() is therefore not compared with 0.
    kill(child_, SIGTERM);
    reap();
    inet_channel_init(&ch_);
    EXPECT_EQ(inet_channel_open(&ch_, (200u << 16) | 5u), ITC_BAD_ARG);
    EXPECT_EQ(inet_channel_open(&ch_, 0), ITC_BAD_ARG);
}

// ---- reading ----

struct ReadCase {
    // Shown through SCOPED_TRACE, like the names of the open cases.
    const char* name;
    // shortRead is the size of a shortened reply and shortFrom the number of the request, counted
    // from 1, at which shortening begins; excess is how many bytes too many a reply claims; count
    // is what the caller asks for.
    int32_t shortRead, shortFrom, excess, count;
    // delivered is the count the caller ends up with; -1 means that the out parameter was not
    // written at all.
    int32_t rc, delivered;
};

// A request carries at most 65536 bytes, so a longer read is split, and a short reply ends it.
// With the second reply cut to 1000 bytes the caller gets 65536 + 1000 = 66536, with return code
// 0. A reply larger than its request fails the whole read.
TEST_F(HostTest, ReadsAreSplitAndAHostCannotOverfillTheBuffer) {
    const ReadCase cases[] = {
        {"whole file in four requests", 0, 1, 0, kBigSize, 0, kBigSize},
        {"second reply short", 1000, 2, 0, kBigSize, 0, 66536},
        {"first reply short", 1000, 1, 0, 5000, 0, 1000},
        {"past the end", 0, 1, 0, kBigSize + 10, 0, kBigSize},
        {"nothing asked", 0, 1, 0, 0, 0, 0},
        {"reply larger than asked", 0, 1, 10, 100, ITC_FAIL, -1},
        {"larger reply after a full one", 0, 1, 1, 70000, ITC_FAIL, -1},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostConfig cfg = config();
        cfg.faults.shortRead = c.shortRead;
        cfg.faults.shortReadFrom = c.shortFrom;
        cfg.faults.excessRead = c.excess;
        connect(cfg);
        int32_t h = 0;
        ASSERT_EQ(inet_channel_open_file(&ch_, "big.bin", &h), 0);
        // Guard bytes right behind the buffer catch an overfill.
        std::vector<uint8_t> buf(static_cast<size_t>(c.count) + 64, 0xEE);
        // Starts at -1 so that a failing read can be seen to leave it alone; the content loop
        // below then runs zero times.
        int32_t got = -1;
        EXPECT_EQ(inet_channel_read_file(&ch_, h, buf.data(), c.count, &got), c.rc);
        EXPECT_EQ(got, c.delivered);
        for (int32_t i = 0; i < got; ++i)
            if (buf[static_cast<size_t>(i)] != big_byte(i)) FAIL() << "byte " << i;
        // Looks only at the 64 bytes behind the requested count. ASSERT stops at the first bad one
        // instead of reporting each.
        for (size_t i = static_cast<size_t>(c.count); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
        inet_channel_close(&ch_);
        opened_ = false;
        EXPECT_EQ(reap(), 0);
        inet_channel_init(&ch_);
    }
}

// Methods 0, 1 and 2 count from the start, from the current place and from the end: 100, then 100
// + 50 = 150, then 200000 - 10 = 199990. Other methods are turned down before the block is
// touched.
TEST_F(HostTest, SeekMovesAndAnUnknownMethodSendsNothing) {
    connect(config());
    int32_t h = 0;
    ASSERT_EQ(inet_channel_open_file(&ch_, "big.bin", &h), 0);
    int32_t pos = 0;
    EXPECT_EQ(inet_channel_seek_file(&ch_, h, 100, 0, &pos), 0);
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(inet_channel_seek_file(&ch_, h, 50, 1, &pos), 0);
    EXPECT_EQ(pos, 150);
    EXPECT_EQ(inet_channel_seek_file(&ch_, h, -10, 2, &pos), 0);
    EXPECT_EQ(pos, kBigSize - 10);
    uint8_t b[20];
    int32_t got = 0;
    // Twenty bytes are asked for with ten left before the end, so ten arrive and the call still
    // succeeds. The first of them proves that the seek moved the host's file, not just the
    // reported number.
    EXPECT_EQ(inet_channel_read_file(&ch_, h, b, 20, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(b[0], big_byte(kBigSize - 10));
    // The argument word still holds what the last real call put there. Finding the same value
    // after the bad seek shows that no new request was written.
    uint32_t arg2 = word(ITC_OFF_ARG2);
    pos = 7;
    EXPECT_EQ(inet_channel_seek_file(&ch_, h, 0, 3, &pos), ITC_BAD_ARG);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(word(ITC_OFF_ARG2), arg2);   // nothing written
    EXPECT_EQ(word(ITC_OFF_CALL_CODE), 0u);
    EXPECT_EQ(inet_channel_seek_file(&ch_, h, 0, -1, &pos), ITC_BAD_ARG);
}

// ---- the served folder ----

TEST_F(HostTest, HostServesItsFolderOnly) {
    // One connection serves all the names, so a refused open must also leave the channel fit for
    // the next one.
    connect(config());
    struct Case {
        std::string name;
        bool ok;
    };
    // Names may be relative, with either slash, absolute or file URLs with an empty or localhost
    // host part, as long as they end up at a file in the served folder. A climb out with "..",
    // another host name, a drive letter, a folder such as "sub" and an empty name are all refused.
    const Case cases[] = {
        {"small.txt", true},
        {"sub/inner.txt", true},
        {"sub\\inner.txt", true},
        {served_ + "/small.txt", true},
        {"file://" + served_ + "/small.txt", true},
        {"file://localhost" + served_ + "/sub/inner.txt", true},
        {"alias.txt", true},
        {"../secret.txt", false},
        {"sub/../../secret.txt", false},
        {dir_ + "/secret.txt", false},
        {"file://" + dir_ + "/secret.txt", false},
        {"file://otherhost" + served_ + "/small.txt", false},
        {"link.txt", false},
        {"/etc/passwd", false},
        {"C:\\small.txt", false},
        {"sub", false},
        {"missing.txt", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t h = 0;
        int32_t rc = inet_channel_open_file(&ch_, c.name.c_str(), &h);
        EXPECT_EQ(rc, c.ok ? 0 : -1);
        if (rc == 0) {
            EXPECT_EQ(inet_channel_close_file(&ch_, h), 0);
        }
    }
}

// ---- asynchronous replies ----

TEST_F(HostTest, APendingReplyFollowsWithReturn) {
    // With the late fault the host does not answer inside the send; the call waits and takes its
    // result from the Return message that follows. The caller sees the same values as with a
    // prompt answer.
    HostConfig cfg = config();
    cfg.faults.late = true;
    connect(cfg);
    int32_t h = 0;
    EXPECT_EQ(inet_channel_open_file(&ch_, "small.txt", &h), 0);
    EXPECT_EQ(h, 1);
    char text[16] = "x";
    int32_t got = 0;
    EXPECT_EQ(inet_channel_read_file(&ch_, h, text, 10, &got), 0);
    // The read fills exactly ten bytes and adds no terminator, hence the explicit length.
    EXPECT_EQ(std::string(text, 10), "hello host");
    // The start URL has no reply rule: only an answer inside the send counts.
    char url[ITC_TEXT_PATH] = "";
    // The late host answers this one too late as well, and the call fails instead of waiting. The
    // words checked next show that the failure leaves no call code, status or busy mark behind to
    // block a later call.
    EXPECT_EQ(inet_channel_start_url(&ch_, url, sizeof(url)), ITC_FAIL);
    EXPECT_EQ(word(ITC_OFF_CALL_CODE), 0u);
    EXPECT_EQ(word(ITC_OFF_STATUS), 0u);
    EXPECT_EQ(ch_.busy, 0u);
}

TEST_F(HostTest, StartUrlAnsweredInsideTheSend) {
    HostConfig cfg = config();
    connect(cfg);
    char url[ITC_TEXT_PATH] = "";
    EXPECT_EQ(inet_channel_start_url(&ch_, url, sizeof(url)), 0);
    EXPECT_EQ(std::string(url), cfg.startUrl);
    // A buffer that is too small cuts the text and is not an error: eight bytes hold the first
    // seven characters and the terminator.
    char tiny[8] = "";
    EXPECT_EQ(inet_channel_start_url(&ch_, tiny, sizeof(tiny)), 0);
    EXPECT_EQ(std::string(tiny), cfg.startUrl.substr(0, 7));
}

// What the test window does when the host nudges it during a wait.
struct Nudge {
    // The channel under test. The window procedure reaches it through the global g_nudge, as its
    // own parameters carry only the message.
    HostChannel* ch = nullptr;
    // Return codes of the calls tried from inside the wait, one for each nudge.
    std::vector<int32_t> nested;
    // The block's call code just before and just after each nested call; equal values mean that
    // the outer request was not overwritten.
    std::vector<uint32_t> codeSeen;
    // What else a nudge does: forge posts false messages to the channel window, ctrlQ presses the
    // abort keys.
    bool forge = false, ctrlQ = false;
};
Nudge g_nudge;

// Runs inside the outer call, because a waiting call dispatches messages. It therefore records
// what it sees in g_nudge, and the test judges it after the outer call has returned.
LRESULT nudge_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_APP) return DefWindowProc(hwnd, msg, wp, lp);
    HostChannel* ch = g_nudge.ch;
    g_nudge.codeSeen.push_back(inet_channel_get_word(ch, ITC_OFF_CALL_CODE));
    g_nudge.nested.push_back(inet_channel_close_file(ch, 1));
    g_nudge.codeSeen.push_back(inet_channel_get_word(ch, ITC_OFF_CALL_CODE));
    if (g_nudge.forge) {   // a Return from someone who is not the host
        // The first message parameter names the sender. Neither this window nor zero is the host,
        // so both Returns, and the close after them, must be ignored.
        PostMessage(ch->channelWindow, ch->msgReturn, hwnd, 0);
        PostMessage(ch->channelWindow, ch->msgReturn, 0, 0);
        PostMessage(ch->channelWindow, ch->msgClosed, hwnd, 0);
    }
    if (g_nudge.ctrlQ) {
        InputEvent e;
        e.kind = InputKind::KeyDown;
        e.mods = MOD_CTRL_DOWN;
        e.vk = VK_CONTROL;
        // The event object is reused for Q, so the Ctrl modifier set above is still on when the
        // second key goes in.
        backend_headless()->push_input(e);
        e.vk = 'Q';
        backend_headless()->push_input(e);
    }
    return 0;
}

HWND nudge_window() {
    WNDCLASS wc;
    wc.lpfnWndProc = nudge_proc;
    wc.lpszClassName = "NudgeTest";
    RegisterClass(&wc);
    return CreateWindowEx(0, "NudgeTest", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

// The late fault makes the open wait, and the nudge arrives during that wait. The nested close
// must come back as ITC_REENTERED, while the open still finishes with the host's real answer and
// handle 1.
TEST_F(HostTest, ReentryIsRefusedAndAForeignReturnIgnored) {
    g_nudge = Nudge{&ch_, {}, {}, true, false};
    HostConfig cfg = config();
    cfg.faults.late = true;
    cfg.faults.nudge = nudge_window();
    connect(cfg);
    int32_t h = 0;
    EXPECT_EQ(inet_channel_open_file(&ch_, "small.txt", &h), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(g_nudge.nested, std::vector<int32_t>{ITC_REENTERED});
    EXPECT_EQ(g_nudge.codeSeen, (std::vector<uint32_t>{1, 1}));   // the block was left alone
    EXPECT_EQ(ch_.closedByHost, 0u);
    // The same kind of call that was refused inside the wait works once the outer call is over.
    EXPECT_EQ(inet_channel_close_file(&ch_, h), 0);
}

// The silent host never replies, so only the key press can end the wait. The aborted mark then
// stays set, and later calls fail without going to the host.
TEST_F(HostTest, CtrlQAbortsTheWaitAndEveryLaterCall) {
    g_nudge = Nudge{&ch_, {}, {}, false, true};
    HostConfig cfg = config();
    cfg.faults.late = true;
    cfg.faults.silent = true;
    cfg.faults.nudge = nudge_window();
    connect(cfg);
    int32_t h = 0;
    EXPECT_EQ(inet_channel_open_file(&ch_, "small.txt", &h), ITC_FAIL);
    EXPECT_EQ(ch_.aborted, 1u);
    EXPECT_EQ(ch_.busy, 0u);
    EXPECT_EQ(backend_headless()->cursor_id(), IDC_ARROW);
    EXPECT_EQ(inet_channel_close_file(&ch_, 1), ITC_FAIL);
    EXPECT_EQ(g_nudge.nested.size(), 1u);   // the host heard nothing more
    InputEvent e;
    // Releases the two keys that nudge_proc pressed, Q first, so that they are not left held down
    // in the headless backend.
    e.kind = InputKind::KeyUp;
    e.vk = 'Q';
    backend_headless()->push_input(e);
    e.vk = VK_CONTROL;
    backend_headless()->push_input(e);
}

TEST_F(HostTest, HostClosingDuringAWaitEndsTheCallAndTheRun) {
    HostConfig cfg = config();
    // The open is the host's first call and the read its second, so the host goes away while the
    // read is waiting.
    cfg.faults.closeAfter = 2;
    connect(cfg);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PlayerTest";
    RegisterClass(&wc);
    // Created visible and with a real size, since the test later checks that it was hidden and
    // moved by exactly its own width and height.
    HWND player = CreateWindowEx(0, "PlayerTest", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30, 300, 200, 0, 0, 0,
                                 nullptr);
    inet_channel_set_player_window(&ch_, player);
    EXPECT_EQ(word(ITC_OFF_PLAYER_WINDOW), player);
    int32_t h = 0;
    ASSERT_EQ(inet_channel_open_file(&ch_, "small.txt", &h), 0);
    uint8_t b[4];
    int32_t got = -1;
    EXPECT_EQ(inet_channel_read_file(&ch_, h, b, 4, &got), ITC_FAIL);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(ch_.closedByHost, 1u);
    EXPECT_EQ(static_cast<int32_t>(word(ITC_OFF_STATUS)), -1);
    EXPECT_EQ(word(ITC_OFF_HOST_WINDOW), ch_.hostWindow);   // left as it was
    // The close mark outlasts the call that met it: a later call on the same channel fails too.
    EXPECT_EQ(inet_channel_close_file(&ch_, h), ITC_FAIL);
    // The player window was taken off the screen and asked to close.
    EXPECT_FALSE(IsWindowVisible(player));
    RECT r;
    GetWindowRect(player, &r);
    // The window is placed one full width left and one full height above the origin. If it keeps
    // its 300 x 200, that is (-300, -200), so no part of it reaches the screen.
    EXPECT_EQ(r.left, -(r.right - r.left));
    EXPECT_EQ(r.top, -(r.bottom - r.top));
    MSG m;
    // The close is found still queued: the channel posts it and leaves acting on it to the
    // player's own loop. Had it been dispatched, DefWindowProc would have destroyed the window. It
    // is taken out here and the window destroyed by hand.
    EXPECT_TRUE(PeekMessage(&m, player, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    DestroyWindow(player);
}

// ---- the host's end, looked for before every step of a transition ----

// The child's serving for a host that serves until a byte comes down the
// pipe `cmd`, then ends the channel ("itcMsgClosed") and serves on until
// the pipe is closed.
std::function<int(HostServer*)> closing_on(const int cmd[2]) {
    // The descriptors are captured by value, so the function remains usable after the caller's
    // array is gone.
    return [in = cmd[0], out = cmd[1]](HostServer* hs) {
        // The child holds its own copy of the write end. While that is open, read() could never
        // return 0, and the child would not notice the test closing its side.
        close(out);
        // A blocking read would stop the host from serving. With O_NONBLOCK an empty pipe gives
        // -1, which matches neither test below, and the loop goes on pumping in turns of 20 ms.
        fcntl(in, F_SETFL, O_NONBLOCK);
        for (bool closed = false;;) {
            hst_pump_for(hs, 20);
            char c = 0;
            const ssize_t n = read(in, &c, 1);
            if (n == 0) return 0;   // the test is done with us
            // The flag lets the channel be ended once only; later bytes are read and dropped.
            if (n == 1 && !closed) {
                hst_close_channel(hs);
                closed = true;
            }
        }
    };
}

// Waits (for at most 10 s of real time) until `done` holds; never
// dispatches a message, as a transition does not.
bool within_a_while(const std::function<bool()>& done) {
    const DWORD until = GetTickCount() + 10000;
    while (!done()) {
        // The difference is taken as a signed number so that a wrap of the tick counter does no
        // harm: with until at 5 and the clock at 0xFFFFFFF0 it is -21, so there is still time.
        if (static_cast<int32_t>(GetTickCount() - until) >= 0) return false;
        // Sleeps for up to 20 ms between checks. The narrow wake mask leaves posted messages out,
        // and they stay in the queue for `done` to peek at.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_HOTKEY);
    }
    return true;
}

// A stopped host answers nothing, so a question to it would hang for its
// time-out and then take it for dead; the end is heard instead: the
// host's close is seen while it waits in the queue, undispatched.
TEST_F(HostTest, TheHostClosingIsSeenWithoutAskingTheHost) {
    int cmd[2];
    ASSERT_EQ(pipe(cmd), 0);
    HWND host = start_host(config(), closing_on(cmd));
    // The read end belongs to the child, which was started with its own copy; the test keeps only
    // the write end.
    close(cmd[0]);
    ASSERT_NE(host, 0u);
    ASSERT_EQ(open_channel(host), 0);
    EXPECT_EQ(inet_channel_ending(&ch_), 0) << "a live host";
    ASSERT_EQ(kill(child_, SIGSTOP), 0);
    // The answer is stored and judged only after SIGCONT, so the child is stopped for no longer
    // than this one question.
    const int stopped = inet_channel_ending(&ch_);
    ASSERT_EQ(kill(child_, SIGCONT), 0);
    EXPECT_EQ(stopped, 0) << "a stopped host is not an ending one";

    // A word of the watch's number, forged for a host that lives, queued
    // ahead of the close, hides nothing.
    PostMessage(ch_.channelWindow, WM_USER + 1, host, 0);
    ASSERT_EQ(write(cmd[1], "c", 1), 1);
    MSG m;
    // PM_NOREMOVE only looks: the close must still be in the queue for inet_channel_ending to find
    // it afterwards.
    EXPECT_TRUE(within_a_while([&] {
        return PeekMessage(&m, ch_.channelWindow, ch_.msgClosed, ch_.msgClosed, PM_NOREMOVE) != 0;
    })) << "the host's close never came";
    EXPECT_EQ(inet_channel_ending(&ch_), 1);
    EXPECT_EQ(ch_.closedByHost, 0u) << "nothing was dispatched";
    EXPECT_TRUE(PeekMessage(&m, ch_.channelWindow, ch_.msgClosed, ch_.msgClosed, PM_NOREMOVE)) << "it stays queued";
    // Closing the write end makes the child's read return 0, which ends its serving loop.
    close(cmd[1]);
}

// A killed host says nothing: the watch on its process posts its word,
// which is seen waiting, and a word that anybody could post is checked.
TEST_F(HostTest, AKilledHostIsSeenAndAForgedWordIsNot) {
    // The pipe is there only to keep the host serving; no byte is sent, since this host is to die
    // without a word.
    int cmd[2];
    ASSERT_EQ(pipe(cmd), 0);
    HWND host = start_host(config(), closing_on(cmd));
    close(cmd[0]);
    ASSERT_NE(host, 0u);
    ASSERT_EQ(open_channel(host), 0);
    // The watch's message number, posted by this process for a host that lives.
    PostMessage(ch_.channelWindow, WM_USER + 1, host, 0);
    EXPECT_EQ(inet_channel_ending(&ch_), 0) << "a forged word";
    MSG m;
    // The forged words are cleared out first, so that what is seen after the kill comes from the
    // watch itself.
    while (PeekMessage(&m, ch_.channelWindow, WM_USER + 1, WM_USER + 1, PM_REMOVE)) {
    }
    ASSERT_EQ(kill(child_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child_, &status, 0), child_);
    // The child has been waited for here and its pid is spent, so the fixture's record of it is
    // cleared.
    child_ = 0;
    close(cmd[1]);
    // The watch's word comes some time after the death, so the question is repeated until it is
    // answered with 1.
    EXPECT_TRUE(within_a_while([&] { return inet_channel_ending(&ch_) == 1; })) << "the host's death was never seen";
    EXPECT_EQ(ch_.closedByHost, 0u) << "nothing was dispatched";
}

// ---- the other calls ----

TEST_F(HostTest, BrowserHostAnswers) {
    // The steps share one connection and build on each other: the download id and the file handle
    // are used until they are given up, and then tried once more to see them refused.
    HostConfig cfg = config();
    connect(cfg);
    char text[ITC_TEXT_FETCH];
    EXPECT_EQ(inet_channel_browser_info(&ch_, 0, text, ITC_TEXT_BROWSER), 0);
    EXPECT_STREQ(text, "l6host");
    EXPECT_EQ(inet_channel_browser_info(&ch_, 1, text, ITC_TEXT_BROWSER), 0);
    EXPECT_STREQ(text, "1.0");
    // An information number the host does not know is answered with -1.
    EXPECT_EQ(inet_channel_browser_info(&ch_, 2, text, ITC_TEXT_BROWSER), -1);

    // Filled with 9 so that the zeros expected below must have been written by the call. Word 1 is
    // the size, ten bytes for "hello host".
    int32_t words[4] = {9, 9, 9, 9};
    EXPECT_EQ(inet_channel_url_info(&ch_, "small.txt", 30, words), 0);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 10);
    EXPECT_GT(words[2], 0);
    EXPECT_EQ(words[3], 0);
    // A name outside the folder is not a failed call: the return code is 0 and the first word says
    // that there is nothing to be had.
    EXPECT_EQ(inet_channel_url_info(&ch_, "../secret.txt", 30, words), 0);
    EXPECT_EQ(words[0], 0);

    // The bare name is not found although sub/inner.txt exists. Request 10 answers with a local
    // path and request 11 with a file URL.
    EXPECT_EQ(inet_channel_locate(&ch_, 10, "inner.txt", 1, text, ITC_TEXT_LOCAL), -1);
    EXPECT_EQ(inet_channel_locate(&ch_, 10, "sub/inner.txt", 0, text, ITC_TEXT_LOCAL), 0);
    EXPECT_EQ(std::string(text), served_ + "/sub/inner.txt");
    EXPECT_EQ(inet_channel_locate(&ch_, 11, "small.txt", 1, text, ITC_TEXT_URL), 0);
    EXPECT_EQ(std::string(text), "file://" + served_ + "/small.txt");

    std::strcpy(text, "");
    EXPECT_EQ(inet_channel_fetch_url(&ch_, "small.txt", text, ITC_TEXT_FETCH, 0), 0);
    EXPECT_STREQ(text, "hello host");
    // The buffer gets known text beforehand, so that the refused fetch can be seen to leave it as
    // it was.
    std::strcpy(text, "posted");
    EXPECT_EQ(inet_channel_fetch_url(&ch_, "small.txt", text, ITC_TEXT_FETCH, 0x10000), -1);
    EXPECT_STREQ(text, "posted");
    EXPECT_EQ(inet_channel_download(&ch_, "small.txt", text, ITC_TEXT_PATH), 0);
    // The path given back is that of the served file itself, not of a copy elsewhere.
    EXPECT_EQ(std::string(text), served_ + "/small.txt");
    EXPECT_EQ(inet_channel_go_to_page(&ch_, "http://example.invalid/", "_blank"), 0);

    int32_t id = 0, v = 100;
    EXPECT_EQ(inet_channel_download_background(&ch_, "sub/inner.txt", "", &id), 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(inet_channel_download_percent(&ch_, id, &v), 0);
    EXPECT_EQ(v, 100);
    v = -15;
    EXPECT_EQ(inet_channel_download_error(&ch_, id, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(inet_channel_download_name(&ch_, id, text, ITC_TEXT_PATH), 0);
    EXPECT_EQ(std::string(text), served_ + "/sub/inner.txt");
    // Giving up the download ends its id, so the next question about it fails.
    EXPECT_EQ(inet_channel_download_abort(&ch_, id), 0);
    v = 55;
    EXPECT_EQ(inet_channel_download_percent(&ch_, id, &v), -1);
    EXPECT_EQ(v, 55);   // not filled on failure

    int32_t h = 0;
    ASSERT_EQ(inet_channel_open_file(&ch_, "big.bin", &h), 0);
    EXPECT_EQ(inet_channel_prefetch(&ch_, h, 0, 1000), 0);
    int32_t avail = -1;
    // The range is cut at the end of the file: 1000 bytes asked for at 199900 of 200000 leave 100.
    EXPECT_EQ(inet_channel_range_available(&ch_, h, kBigSize - 100, 1000, &avail), 0);
    EXPECT_EQ(avail, 100);
    EXPECT_EQ(inet_channel_send_mode_flags(&ch_, 0x2001), 0);
    int32_t stat = -5;
    EXPECT_EQ(inet_channel_bandwidth(&ch_, 0, -1, &stat), 0);
    std::vector<uint8_t> buf(5000);
    int32_t got = 0;
    // The 5000 bytes read here are what the next bandwidth question reports.
    EXPECT_EQ(inet_channel_read_file(&ch_, h, buf.data(), 5000, &got), 0);
    EXPECT_EQ(inet_channel_bandwidth(&ch_, 0, 1, &stat), 0);
    EXPECT_EQ(stat, 5000);
    EXPECT_EQ(inet_channel_bandwidth(&ch_, 3, 1, &stat), -1);
    EXPECT_EQ(inet_channel_close_file(&ch_, h), 0);
    // The handle died with the first close, so closing it again is refused.
    EXPECT_EQ(inet_channel_close_file(&ch_, h), -1);
}

// ---- the reverse: the host here, the player in a child ----

TEST_F(HostTest, ReversePlayerReadsThroughAHostHere) {
    HostServer hs;
    // This function runs in the child, where a failed EXPECT would not reach this process. It
    // therefore gathers its results as numbers, in a fixed order, and the test compares the whole
    // list.
    std::vector<int32_t> got = run_reverse(&hs, config(), [](HWND host) {
        HostChannel ch;
        inet_channel_init(&ch);
        std::vector<int32_t> r;
        r.push_back(inet_channel_open(&ch, host));
        r.push_back(static_cast<int32_t>(inet_channel_get_word(&ch, ITC_OFF_TRUST)));
        int32_t h = 0;
        r.push_back(inet_channel_open_file(&ch, "big.bin", &h));
        std::vector<uint8_t> buf(kBigSize);
        int32_t n = 0;
        r.push_back(inet_channel_read_file(&ch, h, buf.data(), kBigSize, &n));
        r.push_back(n);
        // Counts the wrong bytes, so one number stands for the check of the whole file.
        int32_t bad = 0;
        for (int32_t i = 0; i < n; ++i) bad += buf[static_cast<size_t>(i)] != big_byte(i);
        r.push_back(bad);
        inet_channel_close(&ch);
        return r;
    });
    // In order: the open's code, the trust word, the file open's code, the read's code, the bytes
    // read and the bytes that were wrong.
    EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 0, kBigSize, 0}));
    std::vector<std::pair<int32_t, int32_t>> reads;
    for (auto& c : hs.callLog)
        if (c.first == 3) reads.push_back(c);
    // Call code 3 is the read, logged with the size asked for: three times 65536 makes 196608, and
    // 3392 are left of the 200000.
    EXPECT_EQ(reads, (std::vector<std::pair<int32_t, int32_t>>{{3, 65536}, {3, 65536}, {3, 65536}, {3, 3392}}));
    // Set by the child's inet_channel_close, which shows that the end of the channel reached the
    // host side.
    EXPECT_TRUE(hs.closed);
}

}  // namespace
}  // namespace ht
