#include "platform/backend/fdwatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

// Collects the watcher's notifications so the test can wait for them.
struct Notes {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<uint32_t> gens;
    void add(uint32_t g) {
        std::lock_guard<std::mutex> lock(mu);
        gens.push_back(g);
        cv.notify_all();
    }
    bool wait_for_count(size_t n) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return gens.size() >= n; });
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mu);
        return gens.size();
    }
};

struct FdWatchTest : ::testing::Test {
    Notes notes;
    pf::FdWatch watch{[this](uint32_t g) { notes.add(g); }};
    int p[2] = {-1, -1};
    void SetUp() override { ASSERT_EQ(pipe2(p, O_CLOEXEC), 0); }
    void TearDown() override {
        close(p[0]);
        close(p[1]);
    }
};

TEST_F(FdWatchTest, ReportsOnceAndParksWhileTheDescriptorStaysReadable) {
    ASSERT_EQ(write(p[1], "x", 1), 1);   // readable before and after the report
    uint32_t gen = watch.arm(&p[0], 1);
    ASSERT_TRUE(notes.wait_for_count(1));
    EXPECT_EQ(notes.gens[0], gen);
    // Parked: one poll round for this arm, and no more while nobody reads.
    ASSERT_TRUE(watch.wait_parked(5000));
    uint64_t rounds = watch.rounds();
    EXPECT_LE(rounds, 2u);
    EXPECT_EQ(notes.count(), 1u);
    // The next arm reports again, with its own generation.
    uint32_t gen2 = watch.arm(&p[0], 1);
    EXPECT_NE(gen2, gen);
    ASSERT_TRUE(notes.wait_for_count(2));
    EXPECT_EQ(notes.gens[1], gen2);
    ASSERT_TRUE(watch.wait_parked(5000));
    EXPECT_LE(watch.rounds(), rounds + 2);
    watch.disarm();
}

TEST_F(FdWatchTest, ReportsADescriptorThatBecomesReadableLater) {
    int fds[2] = {-1, p[0]};   // a negative entry is ignored by poll()
    uint32_t gen = watch.arm(fds, 2);
    EXPECT_EQ(notes.count(), 0u);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    ASSERT_TRUE(notes.wait_for_count(1));
    EXPECT_EQ(notes.gens[0], gen);
    watch.disarm();
}

TEST_F(FdWatchTest, NothingIsReportedAfterDisarm) {
    watch.arm(&p[0], 1);
    watch.disarm();
    ASSERT_EQ(write(p[1], "x", 1), 1);
    ASSERT_TRUE(watch.wait_parked(5000));
    EXPECT_EQ(notes.count(), 0u);
}

TEST_F(FdWatchTest, AClosedDescriptorIsReportedOnceNotSpunOn) {
    int q[2];
    ASSERT_EQ(pipe2(q, O_CLOEXEC), 0);
    close(q[0]);
    close(q[1]);
    watch.arm(&q[0], 1);   // poll() answers POLLNVAL at once, every time
    ASSERT_TRUE(notes.wait_for_count(1));
    ASSERT_TRUE(watch.wait_parked(5000));
    EXPECT_LE(watch.rounds(), 2u);
    EXPECT_EQ(notes.count(), 1u);
    watch.disarm();
}

TEST(FdWatch, DestroyingWhileArmedEndsTheThread) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    {
        pf::FdWatch w([](uint32_t) {});
        w.arm(&p[0], 1);   // the thread blocks in poll() on a silent pipe
    }                      // must return: the destructor interrupts and joins
    close(p[0]);
    close(p[1]);
}

}  // namespace
