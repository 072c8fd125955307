// Damaged pieces end: each of a table of seeded single-bit flips of a small
// piece, played stand-alone, either plays to its end or says what is wrong
// in an alert; none stalls or hangs.  L6_FLIPSCAN_COUNT and
// L6_FLIPSCAN_SEED (tools/flipscan.sh) make a longer sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "flipscan.h"

namespace flipscan_t {

using FlipScan = flipscan::Sandbox;

TEST_F(FlipScan, TheWholePiecePlaysToItsEnd) {
    flipscan::Run run = flipscan::play(std::string(L6_BIN_DIR) + "/host/l6host", L6_PLAYER, root, flipscan::scan_piece());
    EXPECT_EQ(run.outcome, flipscan::Outcome::Played) << run.trace;
}

TEST_F(FlipScan, EachFlippedBitEndsInPlayOrAnAlert) {
    const char* count = std::getenv("L6_FLIPSCAN_COUNT");
    const char* seed = std::getenv("L6_FLIPSCAN_SEED");
    const int n = count ? std::atoi(count) : 24;
    const uint32_t first = seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1;
    const std::vector<uint8_t> good = flipscan::scan_piece();
    // Seeds of the long sweep that once stalled: 331 makes a Navigate icon
    // the parent of the Decision's last Calculation.
    std::vector<uint32_t> seeds = {331};
    for (int i = 0; i < n; ++i) seeds.push_back(first + static_cast<uint32_t>(i));
    int counts[6] = {};
    for (const uint32_t s : seeds) {
        const size_t bit = flipscan::flipped_bit(s, good.size());
        std::vector<uint8_t> bytes = good;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        flipscan::Run run = flipscan::play(std::string(L6_BIN_DIR) + "/host/l6host", L6_PLAYER, root, bytes);
        ++counts[static_cast<int>(run.outcome)];
        EXPECT_TRUE(run.outcome == flipscan::Outcome::Played || run.outcome == flipscan::Outcome::Alert)
            << "seed " << s << ", byte " << bit / 8 << " bit " << bit % 8 << ": "
            << flipscan::outcome_name(run.outcome) << "; trace:\n" << run.trace;
    }
    std::printf("flips: %d played, %d alert, %d stalled, %d hung, %d crashed, %d not started\n", counts[0],
                counts[1], counts[2], counts[3], counts[4], counts[5]);
}

}  // namespace flipscan_t
