// Every way a session can end from outside keeps the learner's work: the
// host ending the channel, the signals that end a process, and the host
// being killed.  The player saves the run state as it ends, so the next
// session resumes with exactly the work the flow had done: the counter a
// looping Decision adds to equals the number of times its path was entered
// in the step trace.  A killed player saves nothing, but the record it
// leaves always opens.  Another program that knows the player's windows
// cannot end or steer the session: what it forges is ignored.
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>

#include "flow/exdecis.h"
#include "shell/mainwnd.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "tests/common/killrun.h"
#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"
#include "platform/win/wire.h"

namespace e2e {
namespace session_end_t {

// A Decision that repeats until n is two thousand million, its one path
// adding 1 to n: a flow that is always busy when the session ends.
std::vector<uint8_t> counting_piece() {
    tk::PieceOptions o;
    o.title = "Counter";
    const std::vector<tk::PieceVariable> vars = {{"n", 0}, {"done", 0}};
    tk::IconTree t = tk::tk_flow_piece_tree(o, {vars, {}});
    tk::tk_add_decision(t, 7, 1, {.repeat = 5, .branch = 0}, "Loop")
        .attrs.push_back(tk::tk_attr_bytes(EXDECIS_EXPR_UNTIL, tk::tk_compile("n >= 2000000000", vars, 0)));
    tk::tk_add_calc(t, 8, 7, "Add", tk::tk_compile("n := n + 1", vars));
    tk::tk_add_calc(t, 9, 1, "Done", tk::tk_compile("done := 1", vars));
    return tk::tk_store_build(tk::tk_tree_image(t, false));
}

class SessionEndTest : public EndToEndTest {
public:
    std::string piece;

    void SetUp() override {
        EndToEndTest::SetUp();
        std::vector<uint8_t> bytes = counting_piece();
        piece = served + "/counter.l6r";
        write_bytes(piece, bytes);
        write_bytes(root + "/data/drive_c/COUNTER.L6R", bytes);
    }

    // Ends one session as planned, then checks what the next one finds.
    void end_and_check(const killrun::Plan& plan, const std::string& trace, killrun::BeforeEnd before = nullptr,
                       void* ctx = nullptr) {
        SCOPED_TRACE(std::string(killrun::way_name(plan.way)) + " after " + std::to_string(plan.steps) + " steps");
        std::filesystem::remove(saves("counter.rec"));
        killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace, plan, before, ctx);
        ASSERT_TRUE(out.started);
        ASSERT_TRUE(out.reached);
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.exit_code, 0);
        // The path's icon is 8; its entries are the steps in state 0.
        int added = killrun::count_lines(read_text(trace), "state 0 icon 00010008");
        EXPECT_GT(added, 0);
        Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
        ASSERT_EQ(later.rc, 0);
        EXPECT_EQ(later.values, (std::vector<int32_t>{added, 0}));
        EXPECT_FALSE(later.ended);
    }
};

void check_ways(SessionEndTest* t, std::initializer_list<killrun::EndWay> ways, const std::string& trace) {
    for (killrun::EndWay w : ways) t->end_and_check(killrun::Plan{w, 60}, trace);
}

class CloseSaves : public SessionEndTest {};
class SignalEndSaves : public SessionEndTest {};
class HostDeathSaves : public SessionEndTest {};

TEST_F(CloseSaves, TheHostEndingTheChannelSavesForTheNextSession) {
    check_ways(this, {killrun::EndWay::HostCloses}, root + "/close.trace");
}

TEST_F(SignalEndSaves, EachEndingSignalSavesForTheNextSession) {
    check_ways(this, {killrun::EndWay::SigTerm, killrun::EndWay::SigHup, killrun::EndWay::SigInt},
               root + "/signal.trace");
}

TEST_F(HostDeathSaves, AKilledHostEndsThePlayerWithItsWorkSaved) {
    check_ways(this, {killrun::EndWay::HostKilled}, root + "/host.trace");
}

// The player shows its window on an X server of the test's own, which is
// killed mid-flow: Xlib's fatal I/O error must not end the player on the
// spot.  The run ends the orderly way and saves, like any other end of
// the session, and the player exits by itself with 0.
class DisplayLossSaves : public SessionEndTest {
public:
    pid_t xserver = -1;
    void TearDown() override {
        if (xserver > 0) kill(xserver, SIGKILL), waitpid(xserver, nullptr, 0);
        ::unsetenv("DISPLAY");
        ::setenv("L6_BACKEND", "headless", 1);
        SessionEndTest::TearDown();
    }
};

TEST_F(DisplayLossSaves, AKilledXServerEndsThePlayerWithItsWorkSaved) {
    if (access(killrun::kXvfb, X_OK) != 0) GTEST_FAIL() << killrun::kXvfb << " is missing (package xvfb)";
    std::string display;
    xserver = killrun::start_xvfb(&display);
    ASSERT_GT(xserver, 0) << "the X server starts";
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("L6_BACKEND", "sdl", 1);
    auto kill_display = [](pid_t, void* ctx) {
        pid_t* x = static_cast<pid_t*>(ctx);
        kill(*x, SIGKILL);
        waitpid(*x, nullptr, 0);
        *x = -1;
    };
    end_and_check(killrun::Plan{killrun::EndWay::DisplayLost, 60}, root + "/display.trace", kill_display, &xserver);
    EXPECT_EQ(xserver, -1) << "the display was taken away";
}

// Seeded ways and moments; L6_KILLRUN_COUNT and L6_KILLRUN_SEED make the
// long run of tools/killrun.sh.
TEST_F(SessionEndTest, SeededEndsAlwaysResume) {
    const char* count = std::getenv("L6_KILLRUN_COUNT");
    const char* seed = std::getenv("L6_KILLRUN_SEED");
    int n = count ? std::atoi(count) : 4;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("seed " + std::to_string(first + static_cast<uint32_t>(i)));
        end_and_check(killrun::plan_for(first + static_cast<uint32_t>(i)), root + "/seeded.trace");
        if (HasFatalFailure()) return;
    }
}

// ---- the learner closes the window ----

// The bundled demo's flow on the virtual clock: a dissolve, a motion, the
// Decision's paced passes and the Framework's wiping pages, so that a close
// at a seeded moment falls inside a transition, a motion or a timed wait
// as often as between them.
class CloseAnywhere : public SessionEndTest {
public:
    std::string demo;

    void SetUp() override {
        SessionEndTest::SetUp();
        tk::PieceOptions o;
        o.title = "Demo";
        tk::IconTree t = tk::tk_flow_piece_tree(o, {tk::tk_flow_demo_variables(), {}});
        tk::tk_add_display_demo(t, 1, 100, 500);
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
        demo = served + "/demo.l6r";
        write_bytes(demo, bytes);
        write_bytes(root + "/data/drive_c/DEMO.L6R", bytes);
        ::setenv("L6_FAKE_CLOCK", "100000", 1);
    }
    void TearDown() override {
        ::unsetenv("L6_FAKE_CLOCK");
        SessionEndTest::TearDown();
    }

    // One close: the run ends at once (no more than the step in hand and
    // the exit's), the player ends by itself with 0, and the record it
    // wrote as it ended opens for the next session.
    void close_and_check(const killrun::Plan& plan) {
        SCOPED_TRACE(std::string(plan.sdl ? "SDL2" : "headless") + " close at " + std::to_string(plan.close_at) +
                     " ms");
        const std::string trace = root + "/close.trace";
        std::filesystem::remove(saves("demo.rec"));
        killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(demo), trace, plan);
        ASSERT_TRUE(out.started);
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.exit_code, 0);
        const std::string text = read_text(trace);
        const size_t closed = text.find("\nclose\n");
        ASSERT_NE(closed, std::string::npos) << "the close was posted" << text;
        EXPECT_LE(killrun::count_lines(text.substr(closed), "\nstep "), 3) << "the flow ran on:" << text.substr(closed);
        ASSERT_TRUE(std::filesystem::exists(saves("demo.rec")));
        Resumed later = resume_in_process("C:\\DEMO.L6R", "C:\\SAVES\\demo.rec",
                                          static_cast<int>(tk::tk_flow_demo_variables().size()));
        EXPECT_EQ(later.rc, 0);
    }
};

// Seeded moments of the demo's run; L6_KILLRUN_COUNT and L6_KILLRUN_SEED
// make the long run of tools/killrun.sh.  Every third seed runs under SDL2
// on a virtual X server.
TEST_F(CloseAnywhere, AWindowClosedAtAnyMomentEndsTheRunAndSaves) {
    ASSERT_TRUE(killrun::can_run_sdl()) << killrun::kXvfbRun << " is missing (package xvfb)";
    const char* count = std::getenv("L6_KILLRUN_COUNT");
    const char* seed = std::getenv("L6_KILLRUN_SEED");
    int n = count ? std::atoi(count) : 3;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("seed " + std::to_string(first + static_cast<uint32_t>(i)));
        close_and_check(killrun::close_plan_for(first + static_cast<uint32_t>(i), 9000));
        if (HasFatalFailure()) return;
    }
}

// ---- a killed host or player ----

class KillLoop : public SessionEndTest {};

// Seeded kills of the host or of the player, one session after the other on
// the same record: each record left behind opens, with the work of the
// last orderly end (old) or of the killed session too (new), never less.
// L6_KILLLOOP_COUNT and L6_KILLLOOP_SEED make a longer run.
TEST_F(KillLoop, EveryKillLeavesARecordThatOpensOldOrNew) {
    const char* count = std::getenv("L6_KILLLOOP_COUNT");
    const char* seed = std::getenv("L6_KILLLOOP_SEED");
    int n = count ? std::atoi(count) : 4;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    std::string trace = root + "/kill.trace";
    // An orderly first session leaves the old record that the kills start from.
    end_and_check(killrun::Plan{killrun::EndWay::SigTerm, 40}, trace);
    ASSERT_FALSE(HasFailure());
    int32_t saved = killrun::count_lines(read_text(trace), "state 0 icon 00010008");
    for (int i = 0; i < n; ++i) {
        killrun::Plan plan = killrun::kill_plan_for(first + static_cast<uint32_t>(i));
        SCOPED_TRACE("seed " + std::to_string(first + static_cast<uint32_t>(i)) + ": " +
                     killrun::way_name(plan.way) + " after " + std::to_string(plan.steps) + " steps");
        killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace, plan);
        ASSERT_TRUE(out.started);
        ASSERT_TRUE(out.reached);
        int added = killrun::count_lines(read_text(trace), "state 0 icon 00010008");
        ASSERT_TRUE(std::filesystem::exists(saves("counter.rec"))) << "a record once written never disappears";
        Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
        ASSERT_EQ(later.rc, 0) << "the record opens";
        ASSERT_EQ(later.values.size(), 2u);
        int32_t now = later.values[0];
        if (plan.way == killrun::EndWay::HostKilled) {
            EXPECT_TRUE(out.exited);
            EXPECT_EQ(now, saved + added) << "a killed host still lets the player save";
        } else {
            EXPECT_GE(now, saved) << "old";
            EXPECT_LE(now, saved + added) << "or new";
        }
        saved = now;
    }
}

// ---- a host that dies in its first moments ----

// The l6host program is killed at a seeded moment of its first 150 ms, in
// whatever its player is doing then (not yet started, starting up, opening
// the channel, opening the piece), and a new session starts at once in the
// same folders, its host given the dead one's slot and window number.  The
// new session plays; no player of the killed host is still running 5 s
// after the kill.  This process is the subreaper of the players whose host
// was killed, so it sees them.  L6_KILLRUN_COUNT and L6_KILLRUN_SEED make
// the long run of tools/killrun.sh.
class EarlyHostDeath : public SessionEndTest {
public:
    void SetUp() override {
        SessionEndTest::SetUp();
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        for (pid_t p : killrun::live_children()) kill(p, SIGKILL), waitpid(p, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        SessionEndTest::TearDown();
    }

    // Serves the players' questions (this process is a peer of theirs)
    // until `done` holds or `ms` have passed; whether `done` held.
    static bool serve_until(const std::function<bool()>& done, int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            killrun::serve_a_while();
        }
        return true;
    }

    void kill_early_and_relaunch(uint32_t seed) {
        const killrun::EarlyKill plan = killrun::early_kill_for(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": host killed " + std::to_string(plan.ms) + " ms after " +
                     killrun::anchor_name(plan.from));
        const std::string l6host = std::string(L6_BIN_DIR) + "/host/l6host";
        const std::string trace = root + "/early.trace", next_trace = root + "/next.trace";
        std::filesystem::remove(trace);
        std::filesystem::remove(next_trace);
        auto start = std::chrono::steady_clock::now();
        pid_t first = killrun::spawn_l6host(l6host, L6_PLAYER, piece, trace);
        ASSERT_GT(first, 0);
        if (plan.from == killrun::Anchor::PlayerStart) {
            ASSERT_TRUE(serve_until([first] { return !killrun::children_of(first).empty(); }, 10000))
                << "the host starts its player";
            start = std::chrono::steady_clock::now();
        } else if (plan.from == killrun::Anchor::FirstStep) {
            ASSERT_TRUE(serve_until([&] { return read_text(trace).find("\nstep ") != std::string::npos; }, 30000))
                << "the first session plays";
            start = std::chrono::steady_clock::now();
        }
        // The moment of the kill is the case under test, not a wait for an outcome.
        const auto since = std::chrono::steady_clock::now() - start;
        serve_until([] { return false; },
                    plan.ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        const auto killed = std::chrono::steady_clock::now();
        pid_t next = killrun::spawn_l6host(l6host, L6_PLAYER, piece, next_trace);
        ASSERT_GT(next, 0);
        // The new session plays: its flow takes working steps.
        bool played = serve_until([&] { return killrun::count_lines(read_text(next_trace), "\nstep ") >= 30; }, 30000);
        EXPECT_TRUE(played) << "the new session never played; its trace:\n" << read_text(next_trace);
        // Every player of the killed host has ended within 5 s of the kill.
        auto others = [next] { return killrun::live_children(next); };
        const int left_ms = 5000 - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - killed)
                                         .count());
        serve_until([&] { return others().empty(); }, std::max(left_ms, 0));
        for (pid_t orphan : others()) {
            ADD_FAILURE() << "player " << orphan << " outlived its host by 5 s";
            kill(orphan, SIGKILL);
            waitpid(orphan, nullptr, 0);
        }
        // The new session ends the orderly way (its host closes the channel).
        kill(next, SIGINT);
        int status = 0;
        bool ended = false;
        serve_until([&] { return ended = waitpid(next, &status, WNOHANG) == next; }, 30000);
        if (!ended) kill(next, SIGKILL), waitpid(next, &status, 0);
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the new session ends by itself";
    }
};

TEST_F(EarlyHostDeath, NoPlayerOutlivesItsHostAcrossAnImmediateRelaunch) {
    const char* count = std::getenv("L6_KILLRUN_COUNT");
    const char* seed = std::getenv("L6_KILLRUN_SEED");
    int n = count ? std::atoi(count) : 6;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) {
        kill_early_and_relaunch(first + static_cast<uint32_t>(i));
        if (HasFailure()) return;
    }
}

// ---- a first session cut short ----

// A first session's player is killed (as a crash would end it) at a seeded
// moment of its first 400 ms: before, while or after it makes its record
// file, before it ever saves.  The next session in the same folders starts
// afresh without a word: it plays, shows no alert, and keeps nothing aside
// as damaged.  L6_KILLRUN_COUNT and L6_KILLRUN_SEED make a longer run.
class FirstSessionKill : public EarlyHostDeath {
public:
    void kill_first_and_relaunch(uint32_t seed) {
        std::mt19937 r(seed);
        const int ms = static_cast<int>(r() % 400);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": player killed " + std::to_string(ms) + " ms after its start");
        const std::string l6host = std::string(L6_BIN_DIR) + "/host/l6host";
        const std::string trace = root + "/first.trace", next_trace = root + "/next.trace";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root + "/data/drive_c/SAVES", ec))
            std::filesystem::remove(e.path());
        std::filesystem::remove(trace);
        std::filesystem::remove(next_trace);
        pid_t host = killrun::spawn_l6host(l6host, L6_PLAYER, piece, trace);
        ASSERT_GT(host, 0);
        std::vector<pid_t> players;
        ASSERT_TRUE(serve_until([&] { return !(players = killrun::children_of(host)).empty(); }, 10000))
            << "the host starts its player";
        // The moment of the kill is the case under test, not a wait for an outcome.
        serve_until([] { return false; }, ms);
        for (pid_t p : players) kill(p, SIGKILL);
        int status = 0;
        bool host_ended = false;
        serve_until([&] { return host_ended = waitpid(host, &status, WNOHANG) == host; }, 10000);
        if (!host_ended) kill(host, SIGKILL), waitpid(host, nullptr, 0);
        pid_t next = killrun::spawn_l6host(l6host, L6_PLAYER, piece, next_trace);
        ASSERT_GT(next, 0);
        bool played = serve_until([&] { return killrun::count_lines(read_text(next_trace), "\nstep ") >= 30; }, 30000);
        EXPECT_TRUE(played) << "the new session never played; its trace:\n" << read_text(next_trace);
        EXPECT_EQ(read_text(next_trace).find("alert"), std::string::npos) << "the new session starts silently";
        for (const auto& e : std::filesystem::directory_iterator(root + "/data/drive_c/SAVES", ec))
            EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
        kill(next, SIGINT);
        bool ended = false;
        serve_until([&] { return ended = waitpid(next, &status, WNOHANG) == next; }, 30000);
        if (!ended) kill(next, SIGKILL), waitpid(next, &status, 0);
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the new session ends by itself";
    }
};

TEST_F(FirstSessionKill, TheNextSessionStartsSilently) {
    const char* count = std::getenv("L6_KILLRUN_COUNT");
    const char* seed = std::getenv("L6_KILLRUN_SEED");
    int n = count ? std::atoi(count) : 6;
    uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) {
        kill_first_and_relaunch(first + static_cast<uint32_t>(i));
        if (HasFailure()) return;
    }
}

// ---- another program forging the peers' words ----

class ForgeTest : public SessionEndTest {};

enum class ProcLook { Closed, Opened, Unknown };

struct Forgery {
    ProcLook proc = ProcLook::Closed;   // the player's descriptors, seen through /proc
    bool ended_early = false;    // the player ended while being forged at
    int steps_after = 0;         // working steps the player made after the forgeries
    bool click_sent = false;     // a mouse message forwarded in the host's name reached the player
    pf::ULONG_PTR click_answer = 99;
    std::string trace;
};

// Writes window messages straight onto the player's socket as a peer does
// (greeting, then posts), bypassing the sending side's own refusals.
void post_raw(pf::HWND to, const std::vector<std::pair<pf::UINT, uint64_t>>& msgs, int claim_slot, uint32_t claim_pid) {
    std::string sock = pf::win_runtime_dir() + "/slot-" + std::to_string(to >> 16) + ".sock";
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    // A player that stops reading must never hang this test.
    timeval bound{5, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, sock.c_str(), sizeof(a.sun_path) - 1);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(s);
        return;
    }
    // A player that refuses the greeting may close at once: then nothing
    // more is sent, and the test looks only at what the player did.
    auto send_packet = [s](const pf::WireWriter& body) {
        pf::WireWriter w;
        w.u32(static_cast<uint32_t>(body.b.size()));
        w.bytes(body.b.data(), body.b.size());
        return send(s, w.b.data(), w.b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(w.b.size());
    };
    pf::WireWriter hello;
    hello.u8(1);
    hello.u16(static_cast<uint16_t>(claim_slot));
    hello.u32(claim_pid);
    bool open = send_packet(hello);
    for (auto it = msgs.begin(); open && it != msgs.end(); ++it) {
        const auto& [msg, wp] = *it;
        pf::WireWriter post;
        post.u8(4);
        post.u32(to);
        post.u32(msg);
        post.u64(wp);
        post.u64(msg == pf::WM_SYSKEYDOWN ? (1u << 29) : 0);
        open = send_packet(post);
    }
    close(s);
}

bool proc_opens_here(pid_t player) {
    bool opened = false;
    for (const char* dir : {"fd", "map_files"}) {
        std::string d = "/proc/" + std::to_string(player) + "/" + dir;
        DIR* h = opendir(d.c_str());
        if (!h) continue;
        while (dirent* e = readdir(h)) {
            if (e->d_name[0] == '.') continue;
            int fd = open((d + "/" + e->d_name).c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd >= 0) opened = true, close(fd);
        }
        closedir(h);
    }
    return opened;
}

// Whether any descriptor of the player's could be opened through /proc (the
// unlinked shared block among them).  Looked at from a child without the
// power to trace others, as any program of the same user is (the tests may
// run as root).  Unknown when no child could look within a bound.
[[maybe_unused]] ProcLook proc_opens(pid_t player) {
    pid_t child = fork();
    if (child < 0) return ProcLook::Unknown;
    if (child == 0) {
        __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct d[2] = {};
        syscall(SYS_capget, &h, d);
        d[0].effective &= ~(1u << CAP_SYS_PTRACE);
        d[0].permitted &= ~(1u << CAP_SYS_PTRACE);
        if (syscall(SYS_capset, &h, d) != 0) _exit(2);
        _exit(proc_opens_here(player) ? 1 : 0);
    }
    int status = 0;
    if (!killrun::reap_within(child, &status, 10000)) return ProcLook::Unknown;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return ProcLook::Unknown;
    return WEXITSTATUS(status) == 0 ? ProcLook::Closed : ProcLook::Opened;
}

void forge(pid_t player, void* ctx) {
    using namespace pf;
    Forgery* f = static_cast<Forgery*>(ctx);
    HWND main = FindWindow("LMWMainClass", nullptr);
    HWND channel = FindWindow("netItcWinClass", nullptr);
    HWND host = FindWindow("l6HostWinClass", nullptr);
    EXPECT_NE(main, 0u);
    EXPECT_NE(channel, 0u);
    // The channel's words, naming the real host window: only the host's own
    // process speaks for it.
    UINT closed = RegisterWindowMessage("itcMsgClosed"), ret = RegisterWindowMessage("itcMsgReturn");
    EXPECT_TRUE(PostMessage(channel, closed, host, 0));
    EXPECT_TRUE(PostMessage(channel, ret, host, 0));
    // The user's input and the ways of closing, written onto the socket.
    const std::vector<std::pair<UINT, uint64_t>> input = {
        {WM_CLOSE, 0},      {WM_SYSCOMMAND, SC_CLOSE}, {WM_SYSKEYDOWN, VK_F4}, {WM_ENDSESSION, 1},
        {WM_KEYDOWN, 'Q'},  {WM_LBUTTONDOWN, 1},       {WM_LBUTTONUP, 0},      {WM_COMMAND, 1},
        {WM_TIMER, 1},      {WM_QUIT, 0},
    };
    post_raw(main, input, win_slot(), static_cast<uint32_t>(getpid()));
    // A click forwarded in the host's name (WM_COPYDATA 1224 naming the
    // host window): the player takes it only from the host's own process.
    uint8_t click[10] = {};
    click[0] = WM_LBUTTONDOWN & 0xFF;
    click[1] = WM_LBUTTONDOWN >> 8;
    COPYDATASTRUCT cds;
    cds.dwData = 1224;
    cds.cbData = sizeof click;
    cds.lpData = click;
    f->click_sent = SendMessageTimeout(main, WM_COPYDATA, host, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000,
                                       &f->click_answer) != 0;
    // Speaking as the host: the greeting is refused, so nothing follows.
    DWORD host_pid = 0;
    GetWindowThreadProcessId(host, &host_pid);
    post_raw(channel, {{closed, host}}, static_cast<int>(host >> 16), host_pid);
#if !defined(__SANITIZE_ADDRESS__)   // a dumpable player's descriptors are open to anyone: nothing to try
    f->proc = proc_opens(player);
#endif
    int before = killrun::count_lines(killrun::read_file(f->trace), "\nstep ");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(player, nullptr, WNOHANG) == player) {
            f->ended_early = true;
            return;
        }
        f->steps_after = killrun::count_lines(killrun::read_file(f->trace), "\nstep ") - before;
        if (f->steps_after >= 100) return;
        killrun::serve_a_while();
    }
}

// A third process that knows the player's windows forges the host's close
// and return, a close, Alt+F4, the session's end, keys, a click, a command,
// a timer, a click forwarded in the host's name, speaks as the host, and reaches for the player's descriptors
// through /proc: the session goes on working, and the real host's close
// still ends it with the work saved.
TEST_F(ForgeTest, ForgedMessagesAreIgnoredAndTheRealHostIsStillHeard) {
    Forgery f;
    f.trace = root + "/forge.trace";
    std::filesystem::remove(saves("counter.rec"));
    killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), f.trace,
                                                 killrun::Plan{killrun::EndWay::HostCloses, 60}, forge, &f);
    ASSERT_TRUE(out.started);
    ASSERT_TRUE(out.reached);
    EXPECT_FALSE(f.ended_early) << "a forged message ended the session";
    EXPECT_TRUE(f.click_sent);
    EXPECT_EQ(f.click_answer, 0u) << "a click forwarded in the host's name is refused";
    EXPECT_GE(f.steps_after, 100) << "the flow went on working";
#if !defined(__SANITIZE_ADDRESS__)   // sanitizer builds keep the player dumpable for LeakSanitizer
    EXPECT_NE(f.proc, ProcLook::Opened) << "the player's descriptors are closed to other processes";
    if (f.proc == ProcLook::Unknown) std::fprintf(stderr, "note: the player's descriptors could not be looked at\n");
#endif
    EXPECT_TRUE(out.exited) << "the real host's close is still taken";
    EXPECT_EQ(out.exit_code, 0);
    int added = killrun::count_lines(read_text(f.trace), "state 0 icon 00010008");
    Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later.values, (std::vector<int32_t>{added, 0}));
}


// ---- another player asking about the record file ----

struct FileAnswers {
    ULONG_PTR record = 99, other = 99;
};

void ask_whether_open(pid_t, void* ctx) {
    auto* a = static_cast<FileAnswers*>(ctx);
    HWND main = FindWindow("LMWMainClass", nullptr);
    EXPECT_NE(main, 0u);
    auto ask = [main](const char* path, ULONG_PTR* answer) {
        ATOM atom = GlobalAddAtom(path);
        EXPECT_NE(atom, 0);
        EXPECT_NE(SendMessageTimeout(main, MAIN_MSG_FILE_OPEN, atom, 0, SMTO_NORMAL, 5000, answer), 0)
            << "the player takes the question from another process";
        GlobalDeleteAtom(atom);
    };
    ask("C:\\SAVES\\counter.rec", &a->record);
    ask("C:\\SAVES\\other.rec", &a->other);
}

// A hosted player answers other players that ask whether it holds a file,
// as a player of its own window does: a second session started in the same
// folders learns that the record file is held (and waits for a holder that
// is ending) instead of being refused by the file itself.
TEST_F(SessionEndTest, AHostedPlayerTellsOtherPlayersItHoldsItsRecordFile) {
    const std::string trace = root + "/asked.trace";
    FileAnswers a;
    killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace,
                                                 killrun::Plan{killrun::EndWay::HostCloses, 20}, ask_whether_open, &a);
    ASSERT_TRUE(out.started);
    ASSERT_TRUE(out.reached);
    EXPECT_EQ(a.record, 1u) << "open here, writable";
    EXPECT_EQ(a.other, 2u) << "not open here";
    EXPECT_TRUE(out.exited);
}

// Every shared-memory name this session's runtime folder made while it ran:
// the names that appeared in /dev/shm (inotify sees each creation, however
// briefly the name lived).  Names there are "l6w-<uid>-<folder hash>-...".
struct ShmWatch {
    int fd = -1;
    std::string prefix;
    std::vector<std::string> seen;

    ShmWatch() {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char ch : pf::win_runtime_dir()) h = (h ^ ch) * 1099511628211ull;
        char head[64];
        std::snprintf(head, sizeof head, "l6w-%u-%016llx-", static_cast<unsigned>(getuid()),
                      static_cast<unsigned long long>(h));
        prefix = head;
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0 && inotify_add_watch(fd, "/dev/shm", IN_CREATE | IN_MOVED_TO) < 0) close(fd), fd = -1;
    }
    ~ShmWatch() {
        if (fd >= 0) close(fd);
    }
    void collect() {
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len && std::string(e->name).rfind(prefix, 0) == 0) seen.push_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
    }
};

void collect_shm(pid_t, void* ctx) { static_cast<ShmWatch*>(ctx)->collect(); }

// The player's channel block is handed to its host alone: from the start of
// the session to its working steps, no name appears in /dev/shm that another
// process could open.
TEST_F(SessionEndTest, TheChannelBlockNeverHasAName) {
    const std::string trace = root + "/shm.trace";
    ShmWatch watch;
    ASSERT_GE(watch.fd, 0) << "inotify on /dev/shm";
    killrun::Outcome out = killrun::play_and_end(L6_PLAYER, served, hfile_url(piece), trace,
                                                 killrun::Plan{killrun::EndWay::HostCloses, 20}, collect_shm, &watch);
    ASSERT_TRUE(out.started);
    ASSERT_TRUE(out.reached) << "the channel is up: the flow ran its steps";
    EXPECT_TRUE(watch.seen.empty()) << watch.seen.front();
    EXPECT_TRUE(out.exited);
}

}  // namespace session_end_t
}  // namespace e2e
