// The player's Vea host end to end: a player folder with its own Plux
// folder, the registration cache written by the first run and used by the
// next, interrogation and termination once per run, and no cache in a run
// that does not trust its host.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2efix.h"

namespace e2e {
namespace {

class PluxRun : public EndToEndTest {
protected:
    std::string log, cache, piece;
    void SetUp() override {
        EndToEndTest::SetUp();
        log = root + "/plux.log";
        cache = root + "/config/runl6w32/Veltrano/Lumora 6.5/Run32B65.mch";
        piece = serve_piece("plux.l6r", "Plux run");
        ::setenv("L6_TEST_PLUX_LOG", log.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("L6_TEST_PLUX_LOG");
        EndToEndTest::TearDown();
    }
    // One run of the piece; the Plux log lines it left.
    std::vector<std::string> run_once() {
        std::filesystem::remove(log);
        HostedRun run = run_hosted(piece, "Plux run");
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.title, "Plux run");
        std::vector<std::string> lines;
        std::ifstream f(log);
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(PluxRun, TheFirstRunWritesTheCacheAndTheNextLoadsNothing) {
    use_player_folder({{"tp_quiet", "quiet.p32"}});
    EXPECT_EQ(run_once(), (Lines{"tp_quiet load", "tp_quiet register"}));
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(run_once(), Lines{});
    EXPECT_EQ(run_once(), Lines{});
}

TEST_F(PluxRun, InterrogationOncePerRunAndTerminationAtTheEnd) {
    use_player_folder({{"tp_basic", "basic.p32"}});
    // The scanner loads and registers the new Plux; the player loads it
    // only to interrogate it.
    EXPECT_EQ(run_once(), (Lines{"tp_basic load", "tp_basic register", "tp_basic load", "tp_basic interrogate",
                                 "tp_basic terminate"}));
    // Registered already: the next run loads the Plux only to interrogate.
    EXPECT_EQ(run_once(), (Lines{"tp_basic load", "tp_basic interrogate", "tp_basic terminate"}));
}

TEST_F(PluxRun, AnUntrustingRunUsesNoCache) {
    untrusted = true;
    use_player_folder({{"tp_quiet", "quiet.p32"}});
    EXPECT_EQ(run_once(), (Lines{"tp_quiet load", "tp_quiet register"}));
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_EQ(run_once(), (Lines{"tp_quiet load", "tp_quiet register"}));
    EXPECT_FALSE(std::filesystem::exists(cache));
}

}  // namespace
}  // namespace e2e
