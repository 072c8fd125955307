// Helper processes started fed: the input is the parent's pipe, and a
// helper gone before its input is written costs the parent nothing (the
// broken pipe does not end it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/helper.h"

namespace {

std::string read_all(pf::HelperProcess* h) {
    std::string text;
    char buffer[256];
    for (;;) {
        int got = 0;
        pf::HelperRead r = pf::helper_read(h, buffer, sizeof buffer, &got, pf::sys_monotonic_ms() + 10000, -1);
        if (r != pf::HELPER_GOT) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

TEST(HelperFed, TheHelpersInputIsWhatTheParentFeedsIt) {
    // sh copies its input to the answer descriptor.
    pf::HelperProcess h;
    ASSERT_EQ(pf::helper_start("/bin/sh", {"-c", "cat >&3"}, &h, true), 0);
    ASSERT_GE(h.feed, 0);
    const std::string text = "fed\nlines\n";
    EXPECT_TRUE(pf::helper_feed(&h, text.data(), text.size()));
    EXPECT_EQ(h.feed, -1) << "the input is closed once fed";
    EXPECT_EQ(read_all(&h), text);
    EXPECT_TRUE(pf::helper_finish(&h, pf::sys_monotonic_ms() + 10000));
    pf::helper_close(&h);
}

TEST(HelperFed, FeedingAHelperThatHasGoneFailsAndTheParentLivesOn) {
    pf::HelperProcess h;
    ASSERT_EQ(pf::helper_start("/bin/true", {}, &h, true), 0);
    ASSERT_TRUE(pf::helper_finish(&h, pf::sys_monotonic_ms() + 10000));
    // More than a pipe holds, so the write meets the closed end.
    const std::vector<char> block(1 << 20, 'x');
    EXPECT_FALSE(pf::helper_feed(&h, block.data(), block.size()));
    pf::helper_close(&h);
}

TEST(HelperFed, AHelperNotFedReadsNothing) {
    pf::HelperProcess h;
    ASSERT_EQ(pf::helper_start("/bin/sh", {"-c", "cat >&3"}, &h), 0);
    EXPECT_EQ(h.feed, -1);
    EXPECT_FALSE(pf::helper_feed(&h, "x", 1));
    EXPECT_EQ(read_all(&h), "");
    pf::helper_finish(&h, pf::sys_monotonic_ms() + 10000);
    pf::helper_close(&h);
}

}  // namespace
