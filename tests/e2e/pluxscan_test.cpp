// The Plux scanner end to end: new Plux are loaded and registered in a
// process of the player's own, so that a Plux whose loading crashes, ends
// or blocks that process, or a damaged Plux file, costs the player only
// that Plux: the piece plays, the file is named once, the next start does
// not scan it again, and a change of the file has it scanned anew.  The
// player itself loads a Plux only when a piece needs one of its classes.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2efix.h"
#include "flow/exdecis.h"
#include "platform/sys/helper.h"
#include "plugin/pluxscan.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "tests/common/killrun.h"
#include "tests/e2e/session.h"

namespace e2e {
namespace pluxscan_t {

using Lines = std::vector<std::string>;

class PluxScanRun : public EndToEndTest {
protected:
    std::string log, err, piece;
    void SetUp() override {
        EndToEndTest::SetUp();
        log = root + "/plux.log";
        err = root + "/player.err";
        player_stderr = err;
        piece = serve_piece("scan.l6r", "Scan run");
        ::setenv("L6_TEST_PLUX_LOG", log.c_str(), 1);
        // A blocked load is given up after this long.
        ::setenv("L6_PLUX_SCAN_MS", "1500", 1);
    }
    void TearDown() override {
        ::unsetenv("L6_TEST_PLUX_LOG");
        ::unsetenv("L6_PLUX_SCAN_MS");
        EndToEndTest::TearDown();
    }
    static Lines lines_of(const std::string& path) {
        Lines lines;
        std::ifstream f(path);
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
    // One run of the plain piece, which uses no plug-in; the Plux log lines
    // it left.  The piece opens (its title shows) and the run ends well.
    Lines run_plain() {
        std::filesystem::remove(log);
        HostedRun run = run_hosted(piece, "Scan run");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.title, "Scan run");
        return lines_of(log);
    }
    // How many lines of the player's error output of the last run name `file`.
    int times_named(const std::string& file) {
        int n = 0;
        for (const std::string& line : lines_of(err))
            if (line.find(file) != std::string::npos) ++n;
        return n;
    }
    std::string plux_folder() const { return root + "/player/PLUX/"; }
};

// A scanner started ahead of its work reads its files from its input: a
// list that holds together is answered file by file; one that ends early or
// breaks a limit leaves it nothing to scan, and it says only hello.
std::vector<uint8_t> u32le(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> feed_of(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string answers_of_fed_scanner(const std::vector<uint8_t>& feed) {
    pf::HelperProcess h;
    if (pf::helper_start(L6_PLAYER, {PLUXSCAN_SWITCH, std::to_string(getpid()), PLUXSCAN_FED}, &h, true) != 0)
        return "not started";
    pf::helper_feed(&h, feed.data(), feed.size());
    std::string text;
    char buffer[4096];
    for (;;) {
        int got = 0;
        if (pf::helper_read(&h, buffer, sizeof buffer, &got, pf::sys_monotonic_ms() + 20000, -1) != pf::HELPER_GOT) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    const bool clean = pf::helper_finish(&h, pf::sys_monotonic_ms() + 20000) && WIFEXITED(h.status) &&
                       WEXITSTATUS(h.status) == 0;
    pf::helper_close(&h);
    return clean ? text : "ended badly";
}

TEST(FedScanner, AListThatHoldsTogetherIsAnsweredFileByFile) {
    // Two paths outside its Plux folder: each is refused, in turn.
    const std::string a = "C:\\ELSEWHERE\\A.P32", b = "C:\\ELSEWHERE\\B.P32";
    const std::string got = answers_of_fed_scanner(feed_of({u32le(2), u32le(static_cast<uint32_t>(a.size())),
                                                            bytes_of(a), u32le(static_cast<uint32_t>(b.size())),
                                                            bytes_of(b)}));
    ASSERT_GE(got.size(), 9u + 2 * (5 + 13) + 1) << got;
    EXPECT_EQ(got.substr(0, 5), std::string("HL6PS"));
    EXPECT_EQ(got[9], 'B');
    EXPECT_EQ(got[14], 'R');
    EXPECT_NE(got.substr(19, 4), std::string(4, '\0')) << "a path outside the Plux folder is not loaded";
    EXPECT_EQ(got.back(), 'E');
}

TEST(FedScanner, AListThatDoesNotHoldTogetherLeavesNothingToScan) {
    const std::string path = "C:\\ELSEWHERE\\A.P32";
    const uint32_t n = static_cast<uint32_t>(path.size());
    const struct {
        const char* what;
        std::vector<uint8_t> feed;
    } cases[] = {
        {"nothing at all", {}},
        {"a count cut short", {2, 0}},
        {"more files than a scanner takes", u32le(PLUXSCAN_MAX_FILES + 1)},
        {"an empty path", feed_of({u32le(1), u32le(0)})},
        {"a path longer than any", feed_of({u32le(1), u32le(PLUXSCAN_MAX_PATH + 1)})},
        {"a path cut short", feed_of({u32le(1), u32le(n + 5), bytes_of(path)})},
        {"a second path missing", feed_of({u32le(2), u32le(n), bytes_of(path)})},
        {"a path with a nul in it", feed_of({u32le(1), u32le(3), {'A', 0, 'B'}})},
    };
    for (const auto& c : cases) {
        const std::string got = answers_of_fed_scanner(c.feed);
        EXPECT_EQ(got.size(), 9u) << c.what << ": " << got;
        EXPECT_EQ(got.substr(0, 5), std::string("HL6PS")) << c.what;
    }
}

// A copy of the calculator Plux with 40 bytes inverted: at `at`, or with
// `in_headers`, at the second program header (an ELF64 header gives their
// offset in its bytes 32..39, and each is 56 bytes), which the system
// loader follows into memory it never mapped.
std::vector<uint8_t> damaged_calc(size_t at, bool in_headers) {
    std::vector<uint8_t> bytes = EndToEndTest::read_bytes(std::string(L6_BIN_DIR) + "/tests/plugins/tp_calc.p32");
    if (in_headers && bytes.size() > 40) {
        uint64_t phoff = 0;
        for (int i = 7; i >= 0; --i) phoff = (phoff << 8) | bytes[32 + static_cast<size_t>(i)];
        at = static_cast<size_t>(phoff) + 56;
    }
    for (size_t i = at; i < at + 40 && i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return bytes;
}

struct Hostile {
    const char* what;
    const char* plux;   // the test Plux copied as bad.p32, or null for a damaged calculator
    size_t damage_at;
    bool in_headers;
    bool logs;          // its constructor logs "<plux> load" before it misbehaves
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

class HostilePlux : public PluxScanRun, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostilePlux, ThePiecePlaysAndTheFileIsNamedOnceAndPassedOver) {
    const Hostile& h = GetParam();
    use_player_folder({{"tp_quiet", "quiet.p32"}});
    const std::string bad = plux_folder() + "bad.p32";
    if (h.plux)
        std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/tests/plugins/" + h.plux + ".p32", bad);
    else
        write_bytes(bad, damaged_calc(h.damage_at, h.in_headers));

    Lines first = run_plain();
    // The good Plux beside it is registered all the same.
    EXPECT_NE(std::find(first.begin(), first.end(), "tp_quiet register"), first.end()) << h.what;
    if (h.logs) {
        EXPECT_NE(std::find(first.begin(), first.end(), std::string(h.plux) + " load"), first.end());
    }
    EXPECT_EQ(times_named("bad.p32"), 1) << text_of(err);

    // The next start scans nothing: the good Plux is cached, the bad one
    // passed over, and nothing names it again.
    EXPECT_EQ(run_plain(), Lines{});
    EXPECT_EQ(times_named("bad.p32"), 0) << text_of(err);

    // A changed file is scanned again.
    std::filesystem::last_write_time(bad, std::filesystem::last_write_time(bad) + std::chrono::seconds(10));
    run_plain();
    EXPECT_EQ(times_named("bad.p32"), 1) << text_of(err);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostilePlux,
                         ::testing::Values(Hostile{"crashes", "tp_crash", 0, false, true},
                                           Hostile{"ends its process", "tp_exits", 0, false, true},
                                           Hostile{"blocks", "tp_blocks", 0, false, true},
                                           Hostile{"damaged program headers", nullptr, 0, true, false},
                                           Hostile{"damaged ELF header", nullptr, 16, false, false}));

TEST_F(PluxScanRun, APluxIsLoadedByThePlayerOnlyForAPieceThatNeedsIt) {
    use_player_folder({{"tp_calc", "tcalc.p32"}});
    // The scanner loads the new Plux; the player loads it for no piece
    // that does not use it.
    EXPECT_EQ(run_plain(), Lines{"tp_calc load scanner 0"});
    EXPECT_EQ(run_plain(), Lines{});
    // A piece that makes one of its objects has the player load it.
    std::filesystem::remove(log);
    tk::PieceFlow flow = {{{"obj", 0}, {"t", 0}}, {"obj := NewObject(\"tcalc\", 5)", "t := CallObject(obj, \"total\")"}};
    std::string trace = run_calculations("calc.l6r", "Calc", flow);
    EXPECT_NE(trace.find("  end 7"), std::string::npos) << trace;
    Lines lines = lines_of(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "tp_calc load player 0");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tp_calc load scanner 0"), 0);
}

TEST_F(PluxScanRun, AnUntrustingRunScansEachTimeAndThePlayerLoadsNothing) {
    untrusted = true;
    use_player_folder({{"tp_calc", "tcalc.p32"}});
    EXPECT_EQ(run_plain(), Lines{"tp_calc load scanner 0"});
    EXPECT_EQ(run_plain(), Lines{"tp_calc load scanner 0"});
}

// Ctrl+C while the scanner waits on a blocked Plux: the player ends its
// scanner and the run ends the orderly way, saved; the cut-short scan
// blames nobody, so the next start scans the file again.
TEST_F(PluxScanRun, CtrlCDuringAScanEndsTheRunSaved) {
    ::setenv("L6_PLUX_SCAN_MS", "60000", 1);
    use_player_folder({{"tp_blocks", "bad.p32"}});
    const std::string trace = root + "/run.trace";
    pid_t host = killrun::spawn_l6host(std::string(L6_BIN_DIR) + "/host/l6host", player, piece, trace);
    ASSERT_GT(host, 0);
    pid_t player_pid = -1, scanner = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (scanner <= 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<pid_t> players = killrun::children_of(host);
        if (players.size() == 1 && text_of(log).find("tp_blocks load") != std::string::npos) {
            player_pid = players[0];
            std::vector<pid_t> scanners = killrun::children_of(player_pid);
            if (scanners.size() == 1) scanner = scanners[0];
        }
        if (scanner <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (scanner <= 0) kill(host, SIGKILL);
    ASSERT_GT(scanner, 0) << "the scanner is blocked in the Plux";
    kill(player_pid, SIGINT);
    int status = 0;
    // A bound on a broken player, not a wait for time to pass: the limit
    // of the scan is a minute.
    EXPECT_TRUE(killrun::reap_within(host, &status, 20000)) << "the host ends with its player";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(killrun::children_of(host).empty());
    EXPECT_NE(kill(scanner, 0), 0) << "the scanner was ended";
    EXPECT_TRUE(std::filesystem::exists(saves("scan.rec"))) << "the run was saved";

    ::setenv("L6_PLUX_SCAN_MS", "300", 1);
    run_plain();
    EXPECT_EQ(times_named("bad.p32"), 1) << text_of(err);
}

// ---- the kill-and-damage campaign ----

// A Decision that adds 1 to n on each pass until n is two thousand
// million: a flow that is always busy when the session ends.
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

// Sessions of a busy piece with a hostile Plux beside a good one, with no
// cache, so that every session scans first: each is ended one seeded way
// at a seeded moment of its flow.  (An end during the scan itself is
// CtrlCDuringAScanEndsTheRunSaved.)  An orderly end
// saves exactly the work done; a killed player loses its session but
// leaves a record that opens or none.  L6_PLUXKILL_COUNT and
// L6_PLUXKILL_SEED make a longer campaign.
TEST_F(PluxScanRun, HostilePluxUnderSeededEndsAndKills) {
    ::setenv("L6_PLUX_SCAN_MS", "800", 1);
    const char* count = std::getenv("L6_PLUXKILL_COUNT");
    const char* seed = std::getenv("L6_PLUXKILL_SEED");
    const int n = count ? std::atoi(count) : 8;
    const uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    const char* kinds[] = {"tp_crash", "tp_exits", "tp_blocks", nullptr};
    std::vector<uint8_t> bytes = counting_piece();
    const std::string counter = served + "/counter.l6r";
    write_bytes(counter, bytes);
    write_bytes(root + "/data/drive_c/COUNTER.L6R", bytes);
    const std::string cache = root + "/config/runl6w32/Veltrano/Lumora 6.5/Run32B65.mch";
    int runs = 0, saved = 0, lost = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t s = first + static_cast<uint32_t>(i);
        std::mt19937 r(s);
        const char* kind = kinds[r() % 4];
        const bool kill = r() % 3 == 0;
        killrun::Plan plan = kill ? killrun::kill_plan_for(s) : killrun::plan_for(s);
        SCOPED_TRACE("seed " + std::to_string(s) + ": " + (kind ? kind : "damaged ELF") + ", " +
                     killrun::way_name(plan.way) + " after " + std::to_string(plan.steps) + " steps");
        std::filesystem::remove_all(root + "/player");
        use_player_folder({{"tp_quiet", "quiet.p32"}});
        const std::string bad = plux_folder() + "bad.p32";
        if (kind)
            std::filesystem::copy_file(std::string(L6_BIN_DIR) + "/tests/plugins/" + kind + ".p32", bad);
        else
            write_bytes(bad, damaged_calc(0, true));
        std::filesystem::remove(cache);
        std::filesystem::remove(saves("counter.rec"));
        const std::string trace = root + "/kill.trace";
        killrun::Outcome out = killrun::play_and_end(player, served, hfile_url(counter), trace, plan);
        ++runs;
        ASSERT_TRUE(out.started);
        if (plan.way == killrun::EndWay::PlayerKilled) {
            ++lost;
            if (std::filesystem::exists(saves("counter.rec"))) {
                Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
                EXPECT_TRUE(later.rc == 0 || later.rc == 5002 || later.rc == 5001) << later.rc;
            }
            continue;
        }
        EXPECT_TRUE(out.exited);
        EXPECT_EQ(out.exit_code, 0);
        const int added = killrun::count_lines(read_text(trace), "state 0 icon 00010008");
        Resumed later = resume_in_process("C:\\COUNTER.L6R", "C:\\SAVES\\counter.rec", 2);
        EXPECT_EQ(later.rc, 0);
        EXPECT_EQ(later.values, (std::vector<int32_t>{added, 0}));
        if (later.rc == 0 && later.values == std::vector<int32_t>{added, 0}) ++saved;
    }
    std::printf("hostile Plux campaign: %d runs, %d saved, %d lost (player killed)\n", runs, saved, lost);
    EXPECT_EQ(saved + lost, runs);
}

}  // namespace pluxscan_t
}  // namespace e2e
