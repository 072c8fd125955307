// Movies step one frame per message 15 on fake frames: the repeat limit,
// a last frame of 0, untimed playing by the stopwatch, frames marked in
// the draw or erase list by display mode, and no presentation window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/clock.h"
#include "present/movieobj.h"
#include "tests/present/paint/objfix.h"

namespace {

using namespace pf;

std::vector<int32_t>& drawn() {
    static std::vector<int32_t> v;
    return v;
}
int g_released = 0;

// Stands in for real frame drawing: it notes the frame number and paints nothing, so tests compare
// numbers and not pixels.
void draw_frame(MemHandle, int32_t frame, HDC, const Rect&) { drawn().push_back(frame); }
void release_frames(MemHandle) { ++g_released; }

struct MovieObj : objfix::ObjWorld {
    std::vector<uint8_t> rec = std::vector<uint8_t>(MOVIE_RECORD_SIZE);
    void SetUp() override {
        objfix::ObjWorld::SetUp();
        // With the fake clock, time moves when a test calls clock_advance and not otherwise, so
        // the steps do not depend on how fast the test runs.
        clock_use_fake(1000);
        drawn().clear();
        g_released = 0;
        MovieFrameHooks h;
        h.draw = draw_frame;
        h.release = release_frames;
        movieobj_set_frame_hooks(&h);
    }
    void TearDown() override {
        // The record is freed while the fake hooks are still set, so that its frames are released
        // through them.
        dobj_send(rec.data(), 12, nullptr);
        movieobj_set_frame_hooks(nullptr);
        clock_use_real();
        objfix::ObjWorld::TearDown();
    }
    // Builds a block that holds little more than the frames kind in its first word, which is
    // enough because the hooks do the drawing and releasing. The setup is taken by value so the
    // block can be filled in here. The movie keeps the block until message 12.
    void make(MovieSetup s) {
        MemHandle block = mem_alloc(8, MEM_MOVEABLE | MEM_ZEROINIT);
        auto* p = static_cast<uint8_t*>(mem_lock(block));
        mem_put_u16(p, MOVIE_KIND_FRAMES);
        mem_unlock(block);
        s.block = block;
        movieobj_init(rec.data(), Rect{10, 10, 50, 40}, s, DOBJ_DRAWS | DOBJ_LEVEL8);
    }
    int32_t current() const { return static_cast<int32_t>(mem_get_u32(rec.data() + MOVIE_OFF_CURRENT)); }
    int32_t step() { return dobj_send(rec.data(), 15, nullptr); }
};

TEST_F(MovieObj, RepeatLimitTwoPlaysTwiceAndEndsOnTheEnd) {
    make(MovieSetup{0, 2, 1, 3, 3, 300, 1, 3});
    std::vector<int32_t> frames;
    int32_t ended = 0;
    // The bound of 8 stops the test if the movie never reports its end; six steps are expected.
    for (int i = 0; i < 8 && !ended; ++i) {
        clock_advance(100);   // 300 ms over 3 frames: one step each time
        ended = step();
        frames.push_back(current());
    }
    // From frame 1 the first play gives 2, 3 and the second 1, 2, 3. The sixth step finds no play
    // left, reports the end and stays on 3.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1, 2, 3, 3}), frames);
    EXPECT_EQ(1, ended);
    EXPECT_EQ(3, current()) << "it ends on the end frame";
    clock_advance(100);
    EXPECT_EQ(1, step()) << "an ended movie stays ended";
    EXPECT_EQ(3, current());
}

TEST_F(MovieObj, TimedStepsWaitForTheirShareOfTheDuration) {
    // 500 ms over 5 frames is 100 ms a step. After 50 ms nothing is due; another 60 ms makes 110,
    // enough for one step.
    make(MovieSetup{0, 0, 1, 5, 5, 500, 1, 3});
    clock_advance(50);
    step();
    EXPECT_EQ(1, current()) << "half a step's time: no move";
    clock_advance(60);
    step();
    EXPECT_EQ(2, current());
}

TEST_F(MovieObj, LastFrameZeroStepsWithoutWaiting) {
    // Played backwards onto frame 0: no share of the duration to wait for.
    make(MovieSetup{0, 1, 1, 0, 0, 500, 1, 3});
    // The clock has not been advanced, so a step that waited for its time would leave the movie on
    // frame 1.
    EXPECT_EQ(0, step());
    EXPECT_EQ(0, current());
}

TEST_F(MovieObj, UntimedPlayingFollowsTheStopwatch) {
    make(MovieSetup{0, 0, 1, 4, 4, 400, 0, 3});
    clock_advance(250);
    step();
    // 250 of 400 ms is 0.625, and 0.625 * 4 frames is 2.5. Two whole frames on from frame 1 is
    // frame 3.
    EXPECT_EQ(3, current()) << "five eighths of the way through four frames";
    MovieSetup once{0, 1, 1, 4, 4, 400, 0, 3};
    // The first movie is freed before make writes over the record, which would lose its block.
    dobj_send(rec.data(), 12, nullptr);
    make(once);
    clock_advance(450);
    EXPECT_EQ(1, step()) << "past the one play allowed: ended";
    EXPECT_EQ(4, current());
}

TEST_F(MovieObj, FramesAreMarkedByDisplayMode) {
    for (uint16_t mode : {3, 0}) {
        make(MovieSetup{0, 0, 1, 3, 3, 0, 1, mode});
        // Both lists are zeroed first, so a mark found afterwards was made by setting the frame
        // and not by building the movie.
        mem_put_u16(rec.data() + DOBJ_OFF_DRAW, 0);
        mem_put_u16(rec.data() + DOBJ_OFF_ERASE, 0);
        dobj_movie_set_frame(rec.data(), 2);
        const int marked = mode == 3 ? DOBJ_OFF_DRAW : DOBJ_OFF_ERASE;
        const int other = mode == 3 ? DOBJ_OFF_ERASE : DOBJ_OFF_DRAW;
        Rect b{};
        ASSERT_TRUE(rl_bounds(mem_get_u16(rec.data() + marked), &b)) << mode;
        EXPECT_EQ((Rect{10, 10, 50, 40}), b) << "the whole movie, at its bounds";
        EXPECT_EQ(0, mem_get_u16(rec.data() + other));
        dobj_send(rec.data(), 12, nullptr);
    }
    EXPECT_EQ(2, g_released) << "freeing releases the frames";
    make(MovieSetup{0, 0, 1, 3, 3, 0, 1, 3});
    gdit::MemDc d(60, 60);
    objfix::draw_record(rec.data(), d.dc, Rect{0, 0, 60, 60});
    EXPECT_EQ((std::vector<int32_t>{1}), drawn()) << "the current frame drawn";
    EXPECT_EQ(0, mem_get_u16(rec.data() + DOBJ_OFF_DRAW)) << "the draw list emptied";
}

TEST_F(MovieObj, NoPresentationWindowAnswersOne) {
    make(MovieSetup{0, 0, 1, 3, 3, 300, 1, 3});
    scr_clear_window();
    clock_advance(500);
    // The 500 ms are well past one step's share of 300 ms, so the frame stays put for want of a
    // window and not for want of time.
    EXPECT_EQ(1, step());
    EXPECT_EQ(1, current()) << "nothing changes";
}

}  // namespace
