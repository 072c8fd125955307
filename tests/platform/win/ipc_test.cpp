// Two real processes (the test forks a child that runs its own message
// loop): sent messages with re-entrant serving, time-outs, posted messages,
// WM_COPYDATA, dead peers, garbage on the socket, registered messages and
// shared memory seen from both sides.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <dirent.h>

#include "platform/win/handoff.h"
#include "platform/win/wire.h"
#include "winfix.h"

namespace wt {
namespace {

// Parent and child share these numbers because the child is forked from the same program. Some
// carry a request and its answer in one send; a post has no answer, so what it did is fetched by a
// second message such as kLastPosted or kSum.
constexpr UINT kAdd = WM_USER + 1, kPosted = WM_USER + 2, kLastPosted = WM_USER + 3, kCallBack = WM_USER + 4;
constexpr UINT kTriple = WM_USER + 5, kSlow = WM_USER + 7, kDie = WM_USER + 8, kQuit = WM_USER + 9;
constexpr UINT kDestroySecond = WM_USER + 10, kSlot = WM_USER + 11, kInSend = WM_USER + 12;
constexpr UINT kReplyEarly = WM_USER + 13, kSendLater = WM_USER + 14;
constexpr UINT kSender = WM_USER + 15, kPostSender = WM_USER + 16, kGuard = WM_USER + 17;
constexpr UINT kInputSeen = WM_USER + 18, kPostSum = WM_USER + 19, kSum = WM_USER + 20;
constexpr UINT kFromWindow = WM_USER + 21, kOpenHanded = WM_USER + 22, kAskOpen = WM_USER + 23;
// The test of the nameless block searches /dev/shm for "beef", so this name and that search have
// to change together.
constexpr char kHandedName[] = "itc0001beef";
constexpr ULONG_PTR kForwardedMouse = 1224;   // copy-data that speaks for the window in wParam

// ---- the child's side ----

WPARAM g_child_last_posted = 0;
HWND g_child_second = 0;
int g_child_input = 0;   // input, commands, timers and closes that reached the window
WPARAM g_child_sum = 0;

// These are the kinds of message that another process must not be able to bring about. The child
// counts them, and the forging tests expect that count to stay 0.
bool is_input_or_command(UINT m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           m == WM_COMMAND || m == WM_SYSCOMMAND || m == WM_TIMER || m == WM_CLOSE || m == WM_ENDSESSION;
}

// Each private message is a small probe whose result the parent can work out beforehand. Input is
// counted before the switch, so a message counts even when its case does nothing with it.
LRESULT child_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (is_input_or_command(m)) ++g_child_input;
    switch (m) {
    // Twice w plus l: 20 and 2 give 42, and 0 and -50 give -50, which shows that both values and
    // the sign came through.
    case kAdd: return static_cast<LRESULT>(w * 2) + l;
    case kSender: return static_cast<LRESULT>(win_message_sender());
    // A posted message returns nothing to its poster, so the sender is stored for a later
    // kLastPosted to fetch.
    case kPostSender: g_child_last_posted = win_message_sender(); return 0;
    case kInputSeen: return g_child_input;
    // Posts add up here, so the total tells which of several posts arrived when each carries a
    // different amount.
    case kPostSum: g_child_sum += w; return 0;
    case kSum: return static_cast<LRESULT>(g_child_sum);
    case kFromWindow: return win_message_from(static_cast<HWND>(w));
    case kOpenHanded: {
        // Opens the block handed under the channel's name: its first byte,
        // and a mark written back; negative when it cannot be opened.
        HANDLE o = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kHandedName);
        // The error goes back negated, which keeps it apart from a first byte of 0 to 255.
        // ERROR_FILE_NOT_FOUND, for example, is 2 and comes back as -2.
        if (!o) return -static_cast<LRESULT>(GetLastError());
        auto* v = static_cast<uint8_t*>(MapViewOfFile(o, FILE_MAP_WRITE, 0, 0, 0));
        LRESULT r = v ? v[0] : -1;
        // The mark goes into byte 1, leaving byte 0 as the parent wrote it; r was read before the
        // view is unmapped.
        if (v) v[1] = 0xA5, UnmapViewOfFile(v);
        CloseHandle(o);
        return r;
    }
    // This runs in a process other than the one that handed the block. The window asked then
    // handles a message from this process, not from the one that made the hand.
    case kAskOpen: return SendMessage(static_cast<HWND>(w), kOpenHanded, 0, 0);
    case kGuard:
        // The messages still wanted are named before the guard goes up. kQuit has to be among
        // them, or stop() could no longer end this child; kSender is left out, and a test relies
        // on its refusal.
        for (UINT ok : {kAdd, kLastPosted, kQuit}) win_accept_from_elsewhere(ok);
        win_guard_process();
        return 1;
    case kPosted: g_child_last_posted = w; return 0;
    case kLastPosted: return static_cast<LRESULT>(g_child_last_posted);
    // Sends back to the window that is waiting for this very answer. The parent's hook triples 10,
    // so the result is 30 + 1 = 31.
    case kCallBack: return SendMessage(static_cast<HWND>(w), kTriple, 10, 0) + 1;
    // The sleep of 400 ms outlasts the 200 ms time-out of the test that sends this, so the answer
    // 5 comes too late.
    case kSlow: usleep(400 * 1000); return 5;
    // The process ends inside the handler, so the sender is left waiting for a reply that cannot
    // come.
    case kDie: _exit(3);
    case kQuit: PostQuitMessage(0); return 0;
    case kDestroySecond: DestroyWindow(g_child_second); return 1;
    case kSlot: return win_slot();
    case kInSend: return InSendMessage() ? 1 : 0;
    case kSendLater: return SendMessage(static_cast<HWND>(w), WM_USER + 71, 0, 0);
    case kReplyEarly:
        ReplyMessage(11);
        // The sender already has its answer: a send back to it is served by
        // its own loop, not by a wait for this reply.
        g_child_last_posted = static_cast<WPARAM>(SendMessage(static_cast<HWND>(w), WM_USER + 60, 0, 0));
        // The sender was answered with 11 by ReplyMessage, so this value does not reach it.
        return 99;
    case WM_CLOSE: case WM_TIMER: return 0;   // counted above, never acted on
    case WM_COPYDATA: {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        // Answers 1 or 2 and not 0, because 0 is also what a refused or failed send gives.
        if (cds->dwData == kForwardedMouse) return win_message_from(static_cast<HWND>(w)) ? 1 : 2;
        // The sum starts at dwData, so a block without bytes returns dwData alone and lpData is
        // not touched.
        LRESULT sum = static_cast<LRESULT>(cds->dwData);
        for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<const uint8_t*>(cds->lpData)[i];
        return sum;
    }
    default: return DefWindowProc(h, m, w, l);
    }
}

// Runs in the forked child: a window, its handle to the parent, a loop.
[[noreturn]] void child_main(int out_fd, int extra) {
    // The reset comes before the backend and the windows, so that the child builds its own state
    // instead of going on with what fork copied from the parent.
    win_reset();
    backend_install(backend_create_headless(320, 200));
    clock_use_real();
    WNDCLASS wc;
    wc.lpfnWndProc = child_proc;
    wc.lpszClassName = "ChildClass";
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, "ChildClass", "child window", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    g_child_second = CreateWindowEx(0, "ChildClass", "second", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // The child registers its name in other letter case than the parent does later, so equal
    // numbers also show that case is ignored. A nonzero extra picks the second name.
    uint32_t msgs[3] = {w, g_child_second, RegisterWindowMessage(extra ? "ItcMsgCall" : "itcMsgOpened")};
    // The handles are written after both windows exist, so a parent that has read them can send at
    // once. Twelve bytes are few enough for a pipe to take in one piece.
    if (write(out_fd, msgs, sizeof(msgs)) != static_cast<ssize_t>(sizeof(msgs))) _exit(4);
    MSG m;
    while (GetMessage(&m, 0, 0, 0) > 0) DispatchMessage(&m);
    // _exit skips the exit handlers and buffered output that fork copied from the test program.
    _exit(0);
}

// ---- the parent's side ----

struct Child {
    // These defaults also stand for a child that did not report in time: its hwnd stays 0, which
    // tests check before they send anything.
    pid_t pid = -1;
    HWND hwnd = 0;
    HWND second = 0;
    UINT registered = 0;
};

// Starts children and keeps the ids of those not yet reaped. TearDown kills and reaps what is
// left, so a test that stops at a failed ASSERT leaves no process behind. An id must leave the
// list once it has been waited for, since the system may give it to another process.
class IpcTest : public WinTest {
protected:
    std::vector<pid_t> children_;

    void TearDown() override {
        for (pid_t p : children_) {
            // SIGKILL also ends a child that is stopped or stuck in a handler, so the wait after
            // it comes back.
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        WinTest::TearDown();
    }

    // Forks a child and reads its two window handles and its registered message from a pipe. By
    // the time this returns with a nonzero hwnd, the child's windows exist and can be sent to.
    Child spawn(int extra = 0) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        Child c;
        c.pid = fork();
        if (c.pid == 0) {
            close(fds[0]);
            // child_main does not return, so the child never runs on into the parent's half of
            // this function.
            child_main(fds[1], extra);
        }
        // The parent gives up its copy of the write end. If the child dies before writing, the
        // pipe is then at its end and read returns 0, instead of poll waiting out its ten seconds.
        close(fds[1]);
        // Listed before the wait for its report, so that a child that never reports is still
        // killed in TearDown.
        children_.push_back(c.pid);
        uint32_t got[3] = {};
        pollfd p{fds[0], POLLIN, 0};
        // A bound on a broken child, not a wait for time to pass.
        if (poll(&p, 1, 10000) == 1 && read(fds[0], got, sizeof(got)) == static_cast<ssize_t>(sizeof(got))) {
            c.hwnd = got[0];
            c.second = got[1];
            c.registered = got[2];
        }
        close(fds[0]);
        return c;
    }

    // Ends a child through its own message loop and returns its exit code, or -1 when a signal
    // ended it. The wait has no limit, so the child must be running and still accept kQuit: a
    // stopped one has to be continued first.
    int stop(Child& c) {
        PostMessage(c.hwnd, kQuit, 0, 0);
        int status = 0;
        waitpid(c.pid, &status, 0);
        children_.erase(std::remove(children_.begin(), children_.end(), c.pid), children_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(IpcTest, SendAndPostToAnotherProcess) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    // The upper 16 bits of a window handle hold the slot of the process that owns it.
    EXPECT_NE(c.hwnd >> 16, static_cast<HWND>(win_slot())) << "each process has its own slot";
    EXPECT_TRUE(IsWindow(c.hwnd));
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 20, 2), 42);
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 0, -50), -50) << "signed values survive the trip";
    // Asked inside the child while it handles our send, so InSendMessage has to say yes there.
    EXPECT_EQ(SendMessage(c.hwnd, kInSend, 0, 0), 1);
    ULONG_PTR r = 0;
    EXPECT_EQ(SendMessageTimeout(c.hwnd, kAdd, 1, 1, SMTO_ABORTIFHUNG, 5000, &r), 1);
    EXPECT_EQ(r, 3u);
    ASSERT_TRUE(PostMessage(c.hwnd, kPosted, 7, 0));
    LRESULT seen = 0;
    // A post is not answered, and a send may be served before it. So the child is asked again
    // until the posted value shows, with 1000 tries as the bound.
    for (int i = 0; i < 1000 && seen != 7; ++i) seen = SendMessage(c.hwnd, kLastPosted, 0, 0);
    EXPECT_EQ(seen, 7);
    DWORD pid = 0;
    GetWindowThreadProcessId(c.hwnd, &pid);
    EXPECT_EQ(static_cast<pid_t>(pid), c.pid);
    char text[32];
    // The lengths leave out the closing zero: "child window" has 12 characters and "ChildClass"
    // 10.
    EXPECT_EQ(GetWindowText(c.hwnd, text, sizeof(text)), 12);
    EXPECT_STREQ(text, "child window");
    EXPECT_EQ(GetClassName(c.hwnd, text, sizeof(text)), 10);
    EXPECT_STREQ(text, "ChildClass");
    EXPECT_EQ(stop(c), 0);
}

TEST_F(IpcTest, ReplyMessageAnswersEarlyAndNotifyNeedsNoAnswer) {
    HWND p = top();
    // Gives the answer to the send that the child makes after its early reply; 1234 is then what
    // the child stores.
    hook() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 60) return 1234;
        return std::nullopt;
    };
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    EXPECT_EQ(SendMessage(c.hwnd, kReplyEarly, p, 0), 11);
    LRESULT seen = 0;
    // The child stores 1234 only after its own send is answered, and that send is served by this
    // loop. Both steps are therefore repeated until the value comes back.
    for (int i = 0; i < 1000 && seen != 1234; ++i) {
        drain();   // serves the child's send back to us
        seen = SendMessage(c.hwnd, kLastPosted, 0, 0);
    }
    EXPECT_EQ(seen, 1234);
    EXPECT_TRUE(SendNotifyMessage(c.hwnd, kPosted, 9, 0));
    for (int i = 0; i < 1000 && seen != 9; ++i) seen = SendMessage(c.hwnd, kLastPosted, 0, 0);
    EXPECT_EQ(seen, 9);
    EXPECT_FALSE(InSendMessage());
    EXPECT_FALSE(ReplyMessage(1)) << "nothing to reply to";
    stop(c);
}

// Writes raw packets the way a peer would and reads one reply.
struct RawPeer {
    // Stays -1 when the connection fails, which tests check before they write. Otherwise the
    // object owns the socket and closes it when it goes.
    int fd = -1;
    explicit RawPeer(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address starts out zeroed and the copy stops one byte short of the field, so the
        // path always ends in a zero.
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawPeer() {
        if (fd >= 0) close(fd);
    }
    // Appends the lowest n bytes of v, least significant first: 0x1234 with n = 2 becomes 34 12.
    static void le(std::vector<uint8_t>& b, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The length in front counts the body and not itself. A greeting has 1 + 2 + 4 = 7 bytes, so
    // its packet starts with 07 00 00 00.
    bool packet(const std::vector<uint8_t>& body) {
        std::vector<uint8_t> b;
        le(b, body.size(), 4);
        b.insert(b.end(), body.begin(), body.end());
        return write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    // The greeting names this process's slot and process, as the peer
    // checks them.
    bool hello() {
        std::vector<uint8_t> b{1};
        le(b, static_cast<uint64_t>(win_slot()), 2);
        le(b, static_cast<uint64_t>(getpid()), 4);
        return packet(b);
    }
    // Kind 2 asks for an answer, and seq is the number by which reply() can be matched to it. The
    // fields follow one another without padding, 30 bytes in all.
    bool send(uint32_t seq, HWND h, UINT msg, uint64_t wp, uint64_t lp) {
        std::vector<uint8_t> b{2};
        le(b, seq, 4);
        le(b, h, 4);
        le(b, msg, 4);
        le(b, wp, 8);
        le(b, lp, 8);
        b.push_back(0);
        return packet(b);
    }
    // Reply {kind 5, seq, status, value}; false when none comes in time.
    bool reply(uint32_t* seq, uint32_t* status, uint64_t* value) {
        // Four bytes of length and a body of 1 + 4 + 4 + 8 = 17 bytes.
        uint8_t buf[21];
        size_t got = 0;
        // A stream socket may hand over a packet in pieces, so reading goes on until all 21 bytes
        // are here. The ten seconds apply to each piece.
        while (got < sizeof(buf)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) return false;
            ssize_t n = read(fd, buf + got, sizeof(buf) - got);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        auto rd = [&](int off, int n) {
            uint64_t v = 0;
            for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(buf[off + i]) << (8 * i);
            return v;
        };
        // The results are written only after length and kind match, so a false return leaves the
        // caller's values as they were.
        if (rd(0, 4) != 17 || buf[4] != 5) return false;
        *seq = static_cast<uint32_t>(rd(5, 4));
        *status = static_cast<uint32_t>(rd(9, 4));
        *value = rd(13, 8);
        return true;
    }
};

TEST_F(IpcTest, PointerMessagesFromAnotherProcessAreRefused) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    // Cleared so that the error read after the call must come from that call.
    SetLastError(0);
    EXPECT_EQ(SendMessage(c.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY) << "refused before it leaves";
    EXPECT_FALSE(PostMessage(c.hwnd, WM_GETTEXT, 10, 0x1234));
    // A peer that sends one anyway gets a refusal, and the receiver lives on.
    RawPeer peer(win_runtime_dir() + "/slot-" + std::to_string(c.hwnd >> 16) + ".sock");
    ASSERT_GE(peer.fd, 0);
    ASSERT_TRUE(peer.hello());
    // The lParam of each of these is an address, which means nothing in another process. Were one
    // let through, the receiver's handler would work on 0x1234 as if it were its own memory.
    const UINT pointer_msgs[] = {WM_SETTEXT, WM_GETTEXT, WM_CREATE, WM_WINDOWPOSCHANGED, WM_GETMINMAXINFO};
    // Every send gets a new number, so the rseq check proves that the answer belongs to this
    // message and not to an earlier one.
    uint32_t seq = 100, rseq = 0, status = 0;
    uint64_t value = 0;
    for (UINT m : pointer_msgs) {
        ASSERT_TRUE(peer.send(++seq, c.hwnd, m, 64, 0x1234));
        ASSERT_TRUE(peer.reply(&rseq, &status, &value));
        EXPECT_EQ(rseq, seq);
        EXPECT_EQ(status, 2u) << "message " << m;
    }
    // The same connection still works after five refusals: 5 * 2 + 1 = 11. Status 0 means
    // answered, 1 no such window and 2 refused.
    ASSERT_TRUE(peer.send(++seq, c.hwnd, kAdd, 5, 1));
    ASSERT_TRUE(peer.reply(&rseq, &status, &value));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(value, 11u);
    ASSERT_TRUE(peer.send(++seq, c.hwnd + 100, kAdd, 5, 1));   // no such window
    ASSERT_TRUE(peer.reply(&rseq, &status, &value));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(stop(c), 0);
}

TEST_F(IpcTest, EnumAndFindReachOtherProcesses) {
    HWND mine = top();
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    std::vector<HWND> all;
    EnumWindows([](HWND h, LPARAM lp) { reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&all));
    // One window of our own and the two that every child creates.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], mine) << "our own windows first";
    EXPECT_NE(std::find(all.begin(), all.end(), c.hwnd), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), c.second), all.end());
    // The way players look for each other: by class name, ignoring case.
    int players = 0;
    for (HWND h : all) {
        char name[32];
        if (GetClassName(h, name, sizeof(name)) && std::string(name) == "ChildClass") ++players;
    }
    EXPECT_EQ(players, 2);
    // Class and title are both given in other letter case than the child used, and still match.
    EXPECT_EQ(FindWindow("CHILDCLASS", "Second"), c.second);
    EXPECT_EQ(FindWindow(nullptr, "child window"), c.hwnd);
    EXPECT_EQ(FindWindow("Rec", nullptr), mine);
    EXPECT_EQ(FindWindow("NoSuchClass", nullptr), 0u);
    stop(c);
    // stop() has waited for the child's end, so the second enumeration runs when the process is
    // surely gone.
    all.clear();
    EnumWindows([](HWND h, LPARAM lp) { reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(all, (std::vector<HWND>{mine})) << "a process that ended has no windows";
}

TEST_F(IpcTest, CopyDataCarriesItsBytes) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    std::vector<uint8_t> bytes(100000);
    LRESULT want = 1000;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The value wraps at 256: i = 37 gives 259, stored as 3. The expected sum adds the stored
        // byte, just as the child does.
        bytes[i] = static_cast<uint8_t>(i * 7);
        want += bytes[i];
    }
    COPYDATASTRUCT cds;
    cds.dwData = 1000;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = bytes.data();
    EXPECT_EQ(SendMessage(c.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), want);
    COPYDATASTRUCT empty;
    empty.dwData = 5;
    // With no bytes to add, the child's sum is dwData itself.
    EXPECT_EQ(SendMessage(c.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 5);
    EXPECT_FALSE(PostMessage(c.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))) << "bytes only travel with a send";
    stop(c);
}

TEST_F(IpcTest, ReentrantSendServedWhileWaitingButNotPosted) {
    HWND p = top();
    hook() = [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == kTriple) return static_cast<LRESULT>(w * 3);
        return std::nullopt;
    };
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    drain();
    log().clear();
    PostMessage(p, WM_USER + 50, 0, 0);
    // Our send waits while the child sends kTriple back to us; that is served inside the wait, and
    // its 30 becomes the child's 31.
    EXPECT_EQ(SendMessage(c.hwnd, kCallBack, p, 0), 31);
    EXPECT_EQ(count(p, kTriple), 1) << "the child's send back was served inside our wait";
    EXPECT_EQ(count(p, WM_USER + 50), 0) << "posted messages wait for our own loop";
    drain();
    EXPECT_EQ(count(p, WM_USER + 50), 1);
    stop(c);
}

TEST_F(IpcTest, MessagesSentFromAnotherProcessComeBeforePostedOnes) {
    HWND p = top();
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    drain();
    log().clear();
    PostMessage(p, WM_USER + 70, 0, 0);
    // This is posted and not sent, so we are not waiting in a send of our own when the child's
    // message arrives. A wait would already serve it, and the order below could not be seen.
    ASSERT_TRUE(PostMessage(c.hwnd, kSendLater, p, 0));
    // Wait until the child's send has arrived (it blocks until we serve it).
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
    MSG m;
    // One call does both: it serves the child's waiting send and then returns the message posted
    // earlier.
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 70u);
    EXPECT_EQ(count(p, WM_USER + 71), 1) << "served inside PeekMessage, before the posted message came out";
    stop(c);
}

TEST_F(IpcTest, SendMessageTimeoutTimesOutAndDropsTheLateAnswer) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    // Starts at 77 so that the 0 checked below shows that a timed-out call writes its result.
    ULONG_PTR r = 77;
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeout(c.hwnd, kSlow, 0, 0, SMTO_NORMAL, 200, &r), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(r, 0u);
    // The slow handler's answer (5) arrives later and must not be taken for this one.
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 4, 0), 8);
    EXPECT_EQ(SendMessageTimeout(c.hwnd, kAdd, 5, 0, SMTO_BLOCK, 5000, &r), 1);
    EXPECT_EQ(r, 10u);
    stop(c);
}

TEST_F(IpcTest, DeadPeersNeverBlock) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    // The peer dies while handling our send.
    SetLastError(0);
    EXPECT_EQ(SendMessage(c.hwnd, kDie, 0, 0), 0);
    int status = 0;
    waitpid(c.pid, &status, 0);
    // The child is already reaped, so its id must go; TearDown would otherwise send a signal to
    // whatever process has that number by then.
    children_.clear();
    EXPECT_FALSE(IsWindow(c.hwnd));
    ULONG_PTR r = 1;
    // The limit is 100 seconds, so waiting it out for a process that is gone would be plain to
    // see.
    EXPECT_EQ(SendMessageTimeout(c.hwnd, kAdd, 1, 1, SMTO_NORMAL, 100000, &r), 0);
    EXPECT_FALSE(PostMessage(c.hwnd, kPosted, 1, 0));
    // A killed process: its slot lock is free, so its windows are gone.
    Child k = spawn();
    ASSERT_NE(k.hwnd, 0u);
    // Here the child dies between messages instead of inside a handler. Waiting for its end comes
    // before the checks, since its locks are surely released only then.
    kill(k.pid, SIGKILL);
    waitpid(k.pid, nullptr, 0);
    children_.clear();
    EXPECT_FALSE(IsWindow(k.hwnd));
    EXPECT_FALSE(IsWindow(k.second));
    EXPECT_EQ(SendMessage(k.hwnd, kAdd, 1, 1), 0);
}

// A stopped process (a stop signal, a debugger) can answer nothing until
// it is continued: every ask that has a deadline gives it up at once rather
// than waiting that deadline out, and the enumeration of windows passes
// over it.  The deadlines here are long enough that a wait would outlast
// the suite's limit.
TEST_F(IpcTest, AStoppedPeerIsGivenUpAtOnceByEveryAskWithADeadline) {
    HWND mine = top();
    Child live = spawn();
    Child stopped = spawn();
    ASSERT_NE(live.hwnd, 0u);
    ASSERT_NE(stopped.hwnd, 0u);
    ASSERT_EQ(kill(stopped.pid, SIGSTOP), 0);
    int status = 0;
    // A signal takes effect some time after kill returns. With WUNTRACED this wait comes back once
    // the child has really stopped, so none of the asks below can reach it still running.
    ASSERT_EQ(waitpid(stopped.pid, &status, WUNTRACED), stopped.pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    ULONG_PTR r = 77;
    SetLastError(0);
    // The limit is a whole hour, yet the call has to come back at once with the error of a
    // time-out.
    EXPECT_EQ(SendMessageTimeout(stopped.hwnd, kAdd, 1, 1, SMTO_ABORTIFHUNG, 3600 * 1000, &r), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    char name[32] = {};
    EXPECT_EQ(GetClassName(stopped.hwnd, name, sizeof name), 0);
    std::vector<HWND> all;
    EnumWindows([](HWND h, LPARAM lp) { reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h); return TRUE; },
                reinterpret_cast<LPARAM>(&all));
    // Both lists are sorted because this test is about which windows are listed, not about their
    // order.
    std::sort(all.begin(), all.end());
    std::vector<HWND> want{mine, live.hwnd, live.second};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want) << "the live peer is listed, the stopped one not";
    EXPECT_EQ(SendMessage(live.hwnd, kAdd, 20, 2), 42) << "the live peer answers as ever";

    // Continued, it answers again, and a send without a deadline waits for it.
    ASSERT_EQ(kill(stopped.pid, SIGCONT), 0);
    EXPECT_EQ(SendMessage(stopped.hwnd, kAdd, 2, 1), 5);
    EXPECT_EQ(SendMessageTimeout(stopped.hwnd, kAdd, 1, 1, SMTO_ABORTIFHUNG, 3600 * 1000, &r), 1);
    EXPECT_EQ(r, 3u);
    // Possible only after SIGCONT: a stopped child would not take the quit, and stop() would wait
    // without end.
    stop(stopped);
    stop(live);
}

TEST_F(IpcTest, DestroyedForeignWindowIsNoWindowAndSlotsAreReused) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    EXPECT_TRUE(IsWindow(c.second));
    // A window is destroyed by its own process, so the child is asked to do it. The answer comes
    // after the call, so the window is gone when this send returns.
    EXPECT_EQ(SendMessage(c.hwnd, kDestroySecond, 0, 0), 1);
    EXPECT_FALSE(IsWindow(c.second));
    EXPECT_TRUE(IsWindow(c.hwnd));
    EXPECT_EQ(SendMessage(c.second, kAdd, 1, 1), 0);
    // Kept before stop(), which waits for the child's end, so the slot is free again when the next
    // child looks for one.
    HWND old_slot = c.hwnd >> 16;
    EXPECT_EQ(stop(c), 0);
    Child d = spawn();
    EXPECT_EQ(d.hwnd >> 16, old_slot) << "the lowest free slot is claimed";
    EXPECT_NE(d.hwnd, 0u);
    stop(d);
}

TEST_F(IpcTest, GarbageOnTheSocketIsDropped) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    std::string sock = win_runtime_dir() + "/slot-" + std::to_string(c.hwnd >> 16) + ".sock";
    // Each entry starts with a length, lowest byte first: 05 00 00 00 announces five bytes, and FF
    // FF FF 7F announces 0x7FFFFFFF. The later entries get past the length and break off further
    // in.
    const std::vector<std::vector<uint8_t>> junk = {
        {0x05, 0, 0, 0, 0xFF, 1, 2, 3, 4},                   // first packet is not a greeting
        {0xFF, 0xFF, 0xFF, 0x7F},                            // absurd length
        {0x00, 0x00, 0x00, 0x00},                            // empty packet
        {0x07, 0, 0, 0, 1, 1, 0, 0x39, 0x30, 0, 0, 0x02},    // greeting, then a truncated send
        {0x07, 0, 0, 0, 1, 1, 0, 0x39, 0x30, 0, 0, 0x03, 0, 0, 0, 0x02, 0x01, 0x02},
    };
    for (const auto& j : junk) {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, sock.c_str(), sizeof(a.sun_path) - 1);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        ASSERT_EQ(write(s, j.data(), j.size()), static_cast<ssize_t>(j.size()));
        close(s);
        // Asked after every entry over our own connection, so a failure names the junk that caused
        // it: 3 * 2 = 6 means the child still serves its loop.
        EXPECT_EQ(SendMessage(c.hwnd, kAdd, 3, 0), 6) << "the peer survives and still answers";
    }
    EXPECT_EQ(stop(c), 0);
}

TEST_F(IpcTest, RegisteredMessagesAgreeAcrossProcesses) {
    Child c = spawn();
    Child d = spawn(1);
    ASSERT_NE(c.hwnd, 0u);
    ASSERT_NE(d.hwnd, 0u);
    UINT opened = RegisterWindowMessage("ITCMSGOPENED");
    UINT call = RegisterWindowMessage("itcMsgCall");
    EXPECT_EQ(opened, c.registered);
    EXPECT_EQ(call, d.registered);
    EXPECT_NE(opened, call);
    // Windows keeps 0xC000 to 0xFFFF for registered messages, apart from the WM_USER numbers used
    // above.
    for (UINT m : {opened, call}) {
        EXPECT_GE(m, 0xC000u);
        EXPECT_LE(m, 0xFFFFu);
    }
    stop(c);
    stop(d);
}

TEST_F(IpcTest, ForkedChildDoesNotOwnItsParentsWindows) {
    HWND mine = top();
    SetWindowLongPtr(mine, GWLP_USERDATA, 77);
    int parent_slot = win_slot();
    // Forked directly and not by spawn(), because child_main resets the window system and would
    // hide what this test looks at.
    pid_t pid = fork();
    if (pid == 0) {
        // No reset here: the window system notices the fork by itself.
        int code = 0;
        // Each check sets its own bit, so the exit code tells which ones failed: 5, for example,
        // would be the read of the parent's value and the window of its own.
        if (GetWindowLongPtr(mine, GWLP_USERDATA) != 0) code |= 1;   // not ours to read
        if (DestroyWindow(mine)) code |= 2;
        HWND own = top();   // classes survive the fork
        if (!own || static_cast<int>(own >> 16) == parent_slot) code |= 4;
        if (win_slot() == parent_slot) code |= 8;
        _exit(code);
    }
    int status = 0;
    // The checks on the parent's window come after the child's end, so anything the child did to
    // it would show by now.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(IsWindow(mine));
    EXPECT_EQ(GetWindowLongPtr(mine, GWLP_USERDATA), 77);
    EXPECT_EQ(win_slot(), parent_slot) << "the parent keeps its slot";
    Child c = spawn();
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 1, 0), 2) << "and its socket still works";
    stop(c);
}

TEST_F(IpcTest, SharedMemoryIsSeenByBothAndNeverPlanted) {
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65596, "itc00010002");
    ASSERT_NE(h, 0u);
    auto* view = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0x3C] = 0x5A;
    // On Windows a taken name gives a handle to the existing block along with this error. Here the
    // caller gets no handle, so a creator cannot end up in a block that somebody else made first.
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "itc00010002"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The name is 0600 and belongs to us.
    bool found = false;
    if (DIR* d = opendir("/dev/shm")) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.find("itc00010002") == std::string::npos) continue;
            // Entries that do not start with this user's own prefix are passed over, so another
            // user's block of the same name is not judged here.
            if (n.find("l6w-" + std::to_string(getuid()) + "-") != 0) continue;
            struct stat st;
            ASSERT_EQ(stat(("/dev/shm/" + n).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            found = true;
        }
        closedir(d);
    }
    EXPECT_TRUE(found);
    // The child finds the block by its name alone, checks the parent's mark at 0x3C and leaves its
    // own at 0x3D. Exit code 1 means that it could not open the block or saw other content.
    pid_t pid = fork();
    if (pid == 0) {
        win_reset();
        HANDLE o = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "itc00010002");
        auto* v = static_cast<uint8_t*>(o ? MapViewOfFile(o, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr);
        if (!v || v[0x3C] != 0x5A) _exit(1);
        v[0x3D] = 0xA5;
        _exit(0);
    }
    int status = 0;
    // Waiting for the child makes sure that its mark is written before the parent looks for it.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(view[0x3D], 0xA5);
    // Removing the name stops new opens, while the handle and the view that exist already go on
    // working.
    EXPECT_EQ(RemoveFileMappingName("itc00010002"), 0);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "itc00010002"), 0u);
    EXPECT_EQ(view[0x3C], 0x5A) << "the view outlives the name";
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The second call fails because no view starts at that address any more.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(h));
}

// A block without a name reaches one peer only: handed to its process, it
// opens there once, while that peer handles a message of the process that
// handed it -- never for another process asking, and it leaves no name in
// /dev/shm for anybody to open.
TEST_F(IpcTest, ANamelessBlockIsHandedToOnePeerAlone) {
    HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65596, nullptr);
    ASSERT_NE(h, 0u);
    auto* view = static_cast<uint8_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[0] = 0x5A;
    Child peer = spawn(), stranger = spawn();
    ASSERT_NE(peer.hwnd, 0u);
    ASSERT_NE(stranger.hwnd, 0u);
    ASSERT_TRUE(win_hand_mapping(h, peer.hwnd, kHandedName));
    if (DIR* d = opendir("/dev/shm")) {
        while (dirent* e = readdir(d)) EXPECT_EQ(std::string(e->d_name).find("beef"), std::string::npos) << e->d_name;
        closedir(d);
    }
    // Must come before the peer's own open, which uses up the hand. While the hand is still
    // waiting, the peer is asked by the stranger and has to answer that there is no such block.
    EXPECT_EQ(SendMessage(stranger.hwnd, kAskOpen, peer.hwnd, 0), -static_cast<LRESULT>(ERROR_FILE_NOT_FOUND))
        << "another process asking never reaches a block handed by this one";
    EXPECT_EQ(SendMessage(peer.hwnd, kOpenHanded, 0, 0), 0x5A) << "the peer sees the block";
    EXPECT_EQ(view[1], 0xA5) << "and writes into the very same block";
    EXPECT_EQ(SendMessage(peer.hwnd, kOpenHanded, 0, 0), -static_cast<LRESULT>(ERROR_FILE_NOT_FOUND))
        << "a handed block opens once";
    // Handed to a window of our own, it opens here.
    HWND mine = top();
    ASSERT_TRUE(win_hand_mapping(h, mine, kHandedName));
    // No message is being handled here. Outside of one the sender counts as this process, which is
    // also the one that made the hand.
    HANDLE again = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kHandedName);
    ASSERT_NE(again, 0u);
    auto* v2 = static_cast<uint8_t*>(MapViewOfFile(again, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2[0], 0x5A);
    UnmapViewOfFile(v2);
    CloseHandle(again);
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(h);
    stop(stranger);
    stop(peer);
}

// A block whose size its sender could still change is refused: one that
// shrank under the receiver's view would fault it.  So is a hand that
// names no usable block.
TEST_F(IpcTest, AHandedBlockThatCouldShrinkIsRefused) {
    HANDLE named = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "handed-unsealed");
    ASSERT_NE(named, 0u);
    // With its name gone, the block can reach the peer by the hand alone, so the result below is
    // about the hand.
    EXPECT_EQ(RemoveFileMappingName("handed-unsealed"), 0);
    Child peer = spawn();
    ASSERT_NE(peer.hwnd, 0u);
    ASSERT_TRUE(win_hand_mapping(named, peer.hwnd, kHandedName));
    // The hand itself succeeds; the refusal comes when the receiver opens the block. Its error
    // differs from the one for a missing block, so the two cases can be told apart.
    EXPECT_EQ(SendMessage(peer.hwnd, kOpenHanded, 0, 0), -static_cast<LRESULT>(ERROR_ACCESS_DENIED));
    // These three fail at the sender: no mapping, an empty name, and a window whose slot no
    // process holds.
    EXPECT_FALSE(win_hand_mapping(0, peer.hwnd, kHandedName));
    EXPECT_FALSE(win_hand_mapping(named, peer.hwnd, ""));
    EXPECT_FALSE(win_hand_mapping(named, (0xFFF0u << 16) | 2u, kHandedName)) << "no such process";
    CloseHandle(named);
    stop(peer);
}

TEST_F(IpcTest, PostToADestroyedWindowOfALivePeerFails) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    // The same post succeeds while the window lives, so the failure further down comes from its
    // destruction.
    ASSERT_TRUE(PostMessage(c.second, kPosted, 1, 0));
    EXPECT_EQ(SendMessage(c.hwnd, kDestroySecond, 0, 0), 1);
    SetLastError(0);
    EXPECT_FALSE(PostMessage(c.second, kPosted, 2, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SendNotifyMessage(c.second, kPosted, 3, 0));
    EXPECT_TRUE(PostMessage(c.hwnd, kPosted, 4, 0)) << "the peer's live window still takes posts";
    EXPECT_EQ(stop(c), 0);
}

// ---- forged messages ----

class ForgeIpc : public IpcTest {
protected:
    // Writes a greeting claiming `slot` and `pid`, then posts, straight onto
    // the peer's socket: what a program of the same user can do without the
    // sending side's own refusals.
    void post_raw(HWND to, int slot, DWORD pid, const std::vector<std::pair<UINT, WPARAM>>& msgs) {
        std::string sock = win_runtime_dir() + "/slot-" + std::to_string(to >> 16) + ".sock";
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, sock.c_str(), sizeof(a.sun_path) - 1);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        // Greeting and posts go out in one write. A receiver that refuses the greeting may thus
        // already hold the posts and has to drop them, and the writer does not run into a closed
        // connection halfway.
        std::vector<uint8_t> bytes;
        auto packet = [&bytes](const WireWriter& body) {
            WireWriter w;
            w.u32(static_cast<uint32_t>(body.b.size()));
            bytes.insert(bytes.end(), w.b.begin(), w.b.end());
            bytes.insert(bytes.end(), body.b.begin(), body.b.end());
        };
        WireWriter hello;
        hello.u8(1);
        hello.u16(static_cast<uint16_t>(slot));
        hello.u32(pid);
        packet(hello);
        for (const auto& [msg, wp] : msgs) {
            WireWriter post;
            // Kind 4 is a post: target, message, wParam and an lParam of 0. It carries no sequence
            // number, as no reply is expected.
            post.u8(4);
            post.u32(to);
            post.u32(msg);
            post.u64(wp);
            post.u64(0);
            packet(post);
        }
        ASSERT_EQ(write(s, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(s);
    }

    // The child's sum of kPostSum posts once `want` has come (or not).
    WPARAM sum_after(HWND h, WPARAM want) {
        WPARAM seen = 0;
        // Ends as soon as the sum reaches `want`, or after 1000 sends. A post that was refused
        // therefore shows as a smaller sum and not as a hang.
        for (int i = 0; i < 1000 && seen < want; ++i) seen = static_cast<WPARAM>(SendMessage(h, kSum, 0, 0));
        return seen;
    }
};

TEST_F(ForgeIpc, TheSenderOfEachMessageIsItsProcess) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    EXPECT_EQ(static_cast<DWORD>(SendMessage(c.hwnd, kSender, 0, 0)), GetCurrentProcessId()) << "sent";
    ASSERT_TRUE(PostMessage(c.hwnd, kPostSender, 0, 0));
    WPARAM seen = 0;
    // The post has no answer, so the id that the child stored is asked for until it appears.
    for (int i = 0; i < 1000 && seen != GetCurrentProcessId(); ++i) seen = SendMessage(c.hwnd, kLastPosted, 0, 0);
    EXPECT_EQ(seen, GetCurrentProcessId()) << "posted";
    EXPECT_EQ(win_message_sender(), GetCurrentProcessId()) << "outside any message: this process";
    DWORD owner = 0;
    GetWindowThreadProcessId(c.hwnd, &owner);
    EXPECT_EQ(owner, static_cast<DWORD>(c.pid));
    EXPECT_EQ(stop(c), 0);
}

TEST_F(ForgeIpc, AGreetingInAnotherProcesssNameIsRefused) {
    Child c = spawn();
    Child d = spawn();
    ASSERT_NE(c.hwnd, 0u);
    ASSERT_NE(d.hwnd, 0u);
    // Speaking for the other child (its slot and process), or for a slot
    // this process does not hold: the connection ends at the greeting.
    post_raw(c.hwnd, static_cast<int>(d.hwnd >> 16), static_cast<DWORD>(d.pid), {{kPostSum, 100}});
    post_raw(c.hwnd, static_cast<int>(d.hwnd >> 16), GetCurrentProcessId(), {{kPostSum, 1000}});
    post_raw(c.hwnd, win_slot(), GetCurrentProcessId(), {{kPostSum, 1}});
    EXPECT_EQ(sum_after(c.hwnd, 1), 1u) << "only the true greeting's post came";
    stop(c);
    stop(d);
}

TEST_F(ForgeIpc, InputCommandsAndTimersFromAnotherProcessAreRefused) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    const UINT input[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP,
                          WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_COMMAND, WM_SYSCOMMAND, WM_TIMER, WM_CLOSE,
                          WM_ENDSESSION};
    for (UINT m : input) {
        SCOPED_TRACE(m);
        SetLastError(0);
        // The sending side refuses these by itself, for a post and for a send alike.
        EXPECT_FALSE(PostMessage(c.hwnd, m, 1, 0));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SendMessage(c.hwnd, m, 1, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Written past the sending side: the receiver refuses them itself.
    std::vector<std::pair<UINT, WPARAM>> forged;
    for (UINT m : input) forged.emplace_back(m, 1);
    forged.emplace_back(kPostSum, 5);   // behind them, a post that is taken
    post_raw(c.hwnd, win_slot(), GetCurrentProcessId(), forged);
    // Posts on one connection keep their order. Once the 5 has been added, the thirteen forged
    // ones before it have been dealt with, and the count asked for next is final.
    EXPECT_EQ(sum_after(c.hwnd, 5), 5u);
    EXPECT_EQ(SendMessage(c.hwnd, kInputSeen, 0, 0), 0) << "no forged input reached the window";
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 2, 1), 5) << "the window's own messages still come";
    EXPECT_EQ(stop(c), 0);
}

TEST_F(ForgeIpc, AGuardedProcessTakesOnlyWhatItNamed) {
    Child c = spawn();
    ASSERT_NE(c.hwnd, 0u);
    ASSERT_EQ(SendMessage(c.hwnd, kGuard, 0, 0), 1);
    EXPECT_EQ(SendMessage(c.hwnd, kAdd, 20, 2), 42) << "named";
    SetLastError(0);
    // kSender is not on the child's list, so the result is 0 instead of our process id.
    EXPECT_EQ(SendMessage(c.hwnd, kSender, 0, 0), 0) << "not named";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    COPYDATASTRUCT cds{};
    cds.dwData = 7;
    EXPECT_EQ(SendMessage(c.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 7) << "copy-data always may";
    // Ending the child still works because kQuit is one of the messages it named.
    EXPECT_EQ(stop(c), 0);
}

TEST_F(ForgeIpc, AMessageSpeaksForAWindowOnlyFromThatWindowsProcess) {
    Child c = spawn();
    Child d = spawn();
    ASSERT_NE(c.hwnd, 0u);
    ASSERT_NE(d.hwnd, 0u);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ParentClass";
    RegisterClass(&wc);
    HWND mine = CreateWindowEx(0, "ParentClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(mine, 0u);
    struct Case {
        HWND named;
        LRESULT taken;
    } cases[] = {
        {mine, 1},       // this process's own window
        {d.hwnd, 0},     // another peer's window
        {c.hwnd, 0},     // the receiver's own window
        {d.second, 0},
        {0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.named);
        EXPECT_EQ(SendMessage(c.hwnd, kFromWindow, k.named, 0), k.taken);
        COPYDATASTRUCT cds{};
        cds.dwData = kForwardedMouse;
        // The same question through copy-data, where the child says 2 for no. A send that failed
        // would give 0 and so cannot pass for that answer.
        EXPECT_EQ(SendMessage(c.hwnd, WM_COPYDATA, k.named, reinterpret_cast<LPARAM>(&cds)), k.taken ? 1 : 2);
    }
    DestroyWindow(mine);
    EXPECT_EQ(stop(c), 0);
    EXPECT_EQ(stop(d), 0);
}

}  // namespace
}  // namespace wt
