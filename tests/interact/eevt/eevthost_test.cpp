// The seam the plug-in host posts through: before the external-event
// module installs its poster a post is heard by nobody, yet the sender
// reference it hands over is still released; once installed, the poster
// gets the post as it was made and answers for it.
#include <gtest/gtest.h>

#include <vector>

#include "flow/eevthost.h"
#include "interact/eevt.h"

namespace eevthosttest {
namespace {

struct Seen {
    int released = 0;
    std::vector<uint32_t> posts;   // event symbol, argument count, icon
};
Seen& seen() {
    static Seen s;
    return s;
}

void count_release(EevtSender*) { ++seen().released; }

int32_t fake_poster(uint32_t symbol, EevtSender*, const EevtValue*, int32_t count, int32_t, int, NodeId icon) {
    seen().posts.insert(seen().posts.end(), {symbol, static_cast<uint32_t>(count), static_cast<uint32_t>(icon)});
    return EEVT_ERR_FAILED;
}

class EevtHostSeam : public ::testing::Test {
protected:
    void SetUp() override {
        seen() = Seen{};
        EevtHost h;
        h.sender_release = count_release;
        eevt_set_host(&h);
        eevt_set_poster(nullptr);
    }
    void TearDown() override {
        eevt_set_poster(eevt_post_event);
        eevt_set_host(nullptr);
    }
    // Any non-null sender: the seam never looks into it.
    EevtSender* sender() { return reinterpret_cast<EevtSender*>(&seen()); }
};

TEST_F(EevtHostSeam, WithoutAPosterTheSenderIsReleasedAndNobodyHears) {
    EevtValue arg;
    EXPECT_EQ(eevt_host_post(5, sender(), &arg, 1, 0, 0, 9), 0);
    EXPECT_EQ(eevt_host_post(5, nullptr, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(seen().released, 1);
    EXPECT_TRUE(seen().posts.empty());
}

TEST_F(EevtHostSeam, AnInstalledPosterTakesThePostAndItsAnswer) {
    eevt_set_poster(fake_poster);
    EevtValue args[2];
    EXPECT_EQ(eevt_host_post(5, sender(), args, 2, 3, 1, 9), EEVT_ERR_FAILED);
    EXPECT_EQ(seen().posts, (std::vector<uint32_t>{5, 2, 9}));
    // The poster owns the reference now: the seam releases nothing.
    EXPECT_EQ(seen().released, 0);
}

}  // namespace
}  // namespace eevthosttest
