// One-bit damage of the bundled demo: each seeded flip of one bit of the
// demo piece is played under the host, headless, on the virtual clock,
// with the same input, and its step trace is set beside the clean run's.
// A flip either shows an alert (the damage was seen), leaves the flow as
// it was (the bit is one the run never reads, or reads to the same
// effect), or changes the flow without a word.  The table below holds the
// flips that once changed the flow silently and that a check of the file
// now catches; L6_DEMOFLIP_COUNT seeds from L6_DEMOFLIP_SEED on
// (tools/demoflip.sh) make the whole campaign, which prints its counts
// and every flip that still changes the flow unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flipscan.h"
#include "testkit/demo.h"
#include "testkit/movenc/movenc.h"

namespace demoflip_t {

enum class Kind { Alert, Same, Changed, Broken };

const char* kind_name(Kind k) {
    static const char* names[] = {"alert", "same flow", "flow changed silently", "stalled, hung or crashed"};
    return names[static_cast<int>(k)];
}

class DemoFlip : public flipscan::Sandbox {
public:
    // One run of the bytes from a fresh settings tree (the demo resumes
    // its run state, which a run before would have left there).
    flipscan::Run play(const std::vector<uint8_t>& bytes) {
        std::error_code ec;
        std::filesystem::remove_all(root + "/config", ec);
        // The demo's movie beside it, as the demo is installed.
        const std::string movie = root + "/" + tk::kDemoMovieFile;
        if (!std::filesystem::exists(movie)) {
            EXPECT_EQ(tk::tk_encode_movie(movie, tk::tk_demo_movie()), "");
        }
        return flipscan::play(std::string(L6_BIN_DIR) + "/host/l6host", L6_PLAYER, root, bytes);
    }
    static Kind kind_of(const flipscan::Run& run, const std::string& clean) {
        if (run.trace.find("alert") != std::string::npos) return Kind::Alert;
        if (run.outcome == flipscan::Outcome::Hung || run.outcome == flipscan::Outcome::Crashed) return Kind::Broken;
        return run.trace == clean ? Kind::Same : Kind::Changed;
    }
};

TEST_F(DemoFlip, SeenDamageAlertsAndTheRestKeepsOrChangesTheFlow) {
    const std::vector<uint8_t> good = tk::tk_demo_piece();
    const flipscan::Run clean = play(good);
    ASSERT_EQ(clean.trace.find("alert"), std::string::npos) << clean.trace;
    // The run reaches the last page (the finished page's display).
    ASSERT_NE(clean.trace.find("icon 00010093"), std::string::npos) << clean.trace;
    ASSERT_EQ(play(good).trace, clean.trace) << "two clean runs differ";

    // Flips that once changed the flow unseen: each must now show an alert.
    // A seed names a bit of the demo as it is built, so a change of the
    // demo moves them: find them again by playing the campaign with a
    // player without the checks beside one with them.
    struct Seen {
        uint32_t seed;
        const char* what;
    };
    std::vector<Seen> seeds = {
        {532, "a directory entry's number out of order: an object hidden from every lookup"},
        {996, "a page's parent link naming another icon: the page before could not go on to it"},
        {1175, "a page's parent link naming another icon"},
    };
    const size_t table = seeds.size();
    const char* count = std::getenv("L6_DEMOFLIP_COUNT");
    const char* seed = std::getenv("L6_DEMOFLIP_SEED");
    const int n = count ? std::atoi(count) : 8;
    const uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    for (int i = 0; i < n; ++i) seeds.push_back({first + static_cast<uint32_t>(i), ""});
    int counts[4] = {};
    for (size_t k = 0; k < seeds.size(); ++k) {
        const uint32_t s = seeds[k].seed;
        const size_t bit = flipscan::flipped_bit(s, good.size());
        std::vector<uint8_t> bytes = good;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const flipscan::Run run = play(bytes);
        const Kind kind = kind_of(run, clean.trace);
        if (k >= table) ++counts[static_cast<int>(kind)];
        const std::string where = "seed " + std::to_string(s) + ", byte " + std::to_string(bit / 8) + " bit " +
                                  std::to_string(bit % 8);
        if (kind == Kind::Changed) std::printf("%s: %s\n", where.c_str(), kind_name(kind));
        EXPECT_NE(kind, Kind::Broken) << where << "; trace:\n" << run.trace;
        if (k < table) {
            EXPECT_EQ(kind, Kind::Alert) << where << " (" << seeds[k].what << "): " << kind_name(kind);
        }
    }
    std::printf("demo flips: %d runs, %d alert, %d same flow, %d flow changed silently, %d broken\n", n,
                counts[0], counts[1], counts[2], counts[3]);
}

}  // namespace demoflip_t
