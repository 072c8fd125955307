// The Movie icon's timing as pure functions: the rate's cap and sign, the
// duration of a pass, full speed, where an interrupted movie goes on, when
// a movie is over at once, the motion modes, and the frame range and rate
// the icon's properties give.
#include <cmath>

#include "moviefix.h"

namespace timing_test_t {

using movietest::MovieIcon;

// One exmovie_timing call and what it must answer. start and end are in playing order, so start is
// the higher frame when the pass runs backwards, and duration is in milliseconds with 0 for an
// untimed pass.
struct TimingCase {
    const char* what;
    ExmovieTimingIn in;
    int32_t start, end, duration;
    // The rate after the cap, with its sign kept. The sign alone does not give the direction: -10
    // over a range that is itself reversed still plays forwards.
    double rate;
    int backwards, done;
};

// Sets only range, rate, full speed and current frame; the other inputs keep their defaults until
// a test changes them. A current of -1 means no frame has been shown yet.
ExmovieTimingIn timing(int32_t first, int32_t last, double rate, int full_speed = 0, int32_t current = -1) {
    ExmovieTimingIn in;
    in.first = first;
    in.last = last;
    in.rate = rate;
    in.full_speed = full_speed;
    in.current = current;
    return in;
}

TEST_F(MovieIcon, TimingOfOnePass) {
    // The duration is frames * 1000 / |rate|, cut to whole milliseconds: frames 2 to 5 are four
    // frames, at 4 a second 1000 ms; ten frames at the cap of 240 give 41.67, so 41. Capping comes
    // before the full-speed check, which is why 9999 is untimed just like 240, while 100 keeps its
    // 100 ms.
    const TimingCase cases[] = {
        {"20 a second over 10 frames", timing(0, 9, 20), 0, 9, 500, 20, 0, 0},
        {"the duration counts the first frame too", timing(2, 5, 4), 2, 5, 1000, 4, 0, 0},
        {"500 plays as 240", timing(0, 9, 500), 0, 9, 41, 240, 0, 0},
        {"-500 plays as -240", timing(0, 9, -500), 9, 0, 41, -240, 1, 0},
        {"-10 runs from the last to the first", timing(0, 9, -10), 9, 0, 1000, -10, 1, 0},
        {"a first frame after the last runs backwards", timing(9, 0, 10), 9, 0, 1000, 10, 1, 0},
        {"both reversed: forwards again", timing(9, 0, -10), 0, 9, 1000, -10, 0, 0},
        {"full speed at the cap: untimed", timing(0, 9, 240, 1), 0, 9, 0, 240, 0, 0},
        {"full speed's default rate is capped, untimed", timing(0, 9, 9999, 1), 0, 9, 0, 240, 0, 0},
        {"full speed below the cap keeps its duration", timing(0, 9, 100, 1), 0, 9, 100, 100, 0, 0},
        {"the cap without full speed is timed", timing(0, 9, 240), 0, 9, 41, 240, 0, 0},
        {"rate 0 stands still", timing(0, 9, 0), 0, 9, 0, 0, 0, 0},
        {"one frame is over at once", timing(3, 3, 10), 3, 3, 0, 10, 0, 1},
        {"not a number counts as 0", timing(0, 9, NAN), 0, 9, 0, 0, 0, 0},
    };
    for (const TimingCase& c : cases) {
        const ExmovieTiming t = exmovie_timing(c.in);
        EXPECT_EQ(t.start, c.start) << c.what;
        EXPECT_EQ(t.end, c.end) << c.what;
        EXPECT_EQ(t.duration, c.duration) << c.what;
        EXPECT_EQ(t.rate, c.rate) << c.what;
        EXPECT_EQ(t.backwards, c.backwards) << c.what;
        EXPECT_EQ(t.done, c.done) << c.what;
        // Standing still is reported apart from being done: a rate of 0 sets stopped but leaves
        // done at 0, and a single frame is done without being stopped.
        EXPECT_EQ(t.stopped, c.rate == 0 ? 1 : 0) << c.what;
    }
}

// A movie shown part way keeps its frame, and its clock is set 1 ms past the time of the frames
// already played. Frame 5 at 10 a second gives 5 * 100 + 1 = 501; backwards from 9 to 6 is three
// frames, so 301. A frame outside the range sends it back to the start with the clock at 0.
TEST_F(MovieIcon, WhereTheFrameClockStarts) {
    struct Case {
        const char* what;
        ExmovieTimingIn in;
        int go_to_start;
        int32_t current;
        uint32_t elapsed;
    } const cases[] = {
        {"nothing shown yet: the start", timing(0, 9, 10, 0, -1), 1, 0, 0},
        {"on the start frame", timing(0, 9, 10, 0, 0), 0, 0, 0},
        {"half way goes on from there", timing(0, 9, 10, 0, 5), 0, 5, 501},
        {"backwards, three frames in", timing(0, 9, -10, 0, 6), 0, 6, 301},
        {"outside the frames played", timing(2, 5, 10, 0, 7), 1, 2, 0},
        {"untimed: no clock to set", timing(0, 9, 0, 0, 5), 0, 5, 0},
    };
    for (const Case& c : cases) {
        const ExmovieTiming t = exmovie_timing(c.in);
        EXPECT_EQ(t.go_to_start, c.go_to_start) << c.what;
        EXPECT_EQ(t.current, c.current) << c.what;
        EXPECT_EQ(t.elapsed, c.elapsed) << c.what;
    }
}

TEST_F(MovieIcon, PlayModesDecideWhenAMovieIsOverAtOnce) {
    // motion_state is 0 while the motion goes on, 1 when it is not under way and 2 once it has
    // ended.
    auto in = [](int mode, int32_t count, int until, int motion_state) {
        ExmovieTimingIn i = timing(0, 9, 10);
        i.play_mode = mode;
        i.count = count;
        i.until_true = until;
        i.motion_state = motion_state;
        return i;
    };
    struct Case {
        const char* what;
        ExmovieTimingIn in;
        int done, motion_ended;
        // The count left after the call, which need not be the one passed in: mode 3 turns 5 into
        // 0 while the motion runs, but leaves it at 5 once the motion has ended.
        int32_t count;
    } const cases[] = {
        {"times 1", in(1, 1, 0, 2), 0, 0, 1},
        {"times 0", in(1, 0, 0, 2), 1, 0, 0},
        {"until, not yet", in(2, 0, 0, 2), 0, 0, 0},
        {"until, already true", in(2, 0, 1, 2), 1, 0, 0},
        {"with a motion going on", in(3, 5, 0, 0), 0, 0, 0},
        {"with a motion that ended", in(3, 5, 0, 2), 1, 1, 5},
        {"frames per motion, motion not under way", in(4, 5, 0, 1), 1, 0, 0},
        {"frames per motion, motion ended", in(4, 5, 0, 2), 1, 1, 5},
    };
    for (const Case& c : cases) {
        const ExmovieTiming t = exmovie_timing(c.in);
        EXPECT_EQ(t.done, c.done) << c.what;
        EXPECT_EQ(t.motion_ended, c.motion_ended) << c.what;
        EXPECT_EQ(t.count, c.count) << c.what;
    }
}

// In this mode the motion sets the pace and the rate does not: four passes in 1000 ms get 250 ms
// each, where eight frames at 10 a second would take 800.
TEST_F(MovieIcon, FramesPerMotionShareTheMotionsDuration) {
    ExmovieTimingIn in = timing(2, 9, 10, 0, 7);
    in.play_mode = EXMOVIE_MODE_MOTION_FRAMES;
    in.motion_state = 0;
    in.motion_duration = 1000;
    in.per_frame = 4;
    ExmovieTiming t = exmovie_timing(in);
    EXPECT_EQ(t.duration, 250);
    EXPECT_EQ(t.count, 4);
    EXPECT_EQ(t.current, 2) << "back to the first frame";
    EXPECT_EQ(t.done, 0);
    // The same input is changed step by step from here on, so per_frame stays 0 in the checks
    // after this one. Zero must give a duration of 0, not a division by zero.
    in.per_frame = 0;
    t = exmovie_timing(in);
    EXPECT_EQ(t.duration, 0);
    EXPECT_EQ(t.done, 1) << "no frames per motion: nothing to play";
    // A movie that ended with its motion keeps what it showed, or shows
    // its first frame when it showed none.
    in.motion_state = 2;
    in.current = -1;
    EXPECT_EQ(exmovie_timing(in).current, 2);
    in.current = 6;
    EXPECT_EQ(exmovie_timing(in).current, 6);
}

// Stored values count from 1 and the results from 0, so 3 to 7 becomes 2 to 6, and 40 becomes 39
// and is then held to the last index, 9. INT32_MIN must end at 0, so taking 1 off it may not wrap
// round.
TEST_F(MovieIcon, FrameRangeIsClampedToTheMovie) {
    struct Case {
        const char* what;
        int32_t first_value, last_value, last_index;
        // Tells a stored last frame of 1 from an unset one: with the flag 1 gives index 0, without
        // it 1 means the end of the movie.
        int has_last;
        int32_t first, last;
    } const cases[] = {
        {"the whole movie by default", 0, 10, 9, 0, 0, 9},
        {"1-based values", 3, 7, 9, 1, 2, 6},
        {"beyond the movie", 40, 40, 9, 1, 9, 9},
        {"below the first frame", -5, -5, 9, 1, 0, 0},
        {"last 0 without a stored last frame: to the end", 1, 0, 9, 0, 0, 9},
        {"last 1 without a stored last frame: to the end", 1, 1, 9, 0, 0, 9},
        {"a stored last frame of 1 is the first frame", 1, 1, 9, 1, 0, 0},
        {"extreme values", INT32_MIN, INT32_MAX, 9, 1, 0, 9},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a result left unwritten fails the check.
        int32_t first = -1, last = -1;
        exmovie_frame_range(c.first_value, c.last_value, c.last_index, c.has_last, &first, &last);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

TEST_F(MovieIcon, TheMoviesOwnRateStandsInForAnUnsetRate) {
    // The second argument says whether the icon has a rate property, so that a 0 given on purpose
    // is not replaced by the movie's own 15.
    EXPECT_EQ(exmovie_choose_rate(0, 0, 15), 15) << "no rate property";
    EXPECT_EQ(exmovie_choose_rate(0, 1, 15), 0) << "a rate property of 0 stops it";
    EXPECT_EQ(exmovie_choose_rate(-8, 1, 15), -8);
    EXPECT_EQ(exmovie_choose_rate(NAN, 0, 15), 15);
    // Frames 0 and 4 are four steps apart at 125 ms each, so 500 plus 1. Equal frames or a
    // duration of 0 give 0, without the extra millisecond.
    EXPECT_EQ(exmovie_elapsed_at(0, 4, 8, 625), 501u);
    EXPECT_EQ(exmovie_elapsed_at(4, 4, 8, 625), 0u);
    EXPECT_EQ(exmovie_elapsed_at(0, 4, 8, 0), 0u);
}

}  // namespace timing_test_t
