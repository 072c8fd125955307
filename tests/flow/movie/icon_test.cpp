// Movie icons in the flow: a waiting movie holds the flow for its passes,
// backwards and capped rates, a concurrent movie lets it go on, seeking,
// freezing, the queries, the live properties of kind 4, the motion modes,
// the layer override, and broken movies (a damaged one reports 5000, one of
// no frames makes no object).
#include "moviefix.h"

#include "flow/exmovint.h"
#include "script/svid.h"
#include "script/sysvar.h"

namespace icon_test_t {

using namespace movietest;

// Numbers of the script variables n and m. The tests read m through var(kM) to see whether the
// flow got past a movie, and attach triggers that watch n through kN.
constexpr int kN = 1, kM = 2;

// Reads a system variable as an integer for the given icon, or with icon 0 for none in particular.
// The number is copied out before the value is freed, so nothing refers to the value afterwards.
int32_t sysvar_int(int id, NodeId icon) {
    ScriptValue v;
    sysvar_get_value(0, id, icon, &v);
    const int32_t n = ev_get_int(&v);
    ev_value_free(&v);
    return n;
}

// 10 frames at 20 a second make a pass of 500 ms, so two passes hold the flow for 1000 ms. The
// waits below add up to exactly that: 250 + 310 + 439 + 1.
TEST_F(MovieIcon, AWaitingMovieGoesOnOnlyAfterItsPasses) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10, 20), 500, {}, {{EXMOVIE_EXPR_TIMES, "2"}});
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT) << "the flow waits for the movie";
    EXPECT_EQ(current(2), 0) << "the first frame is shown at once";
    EXPECT_EQ(sysvar_int(SVID_MoviePlaying, 0), 1);
    EXPECT_EQ(sysvar_int(SVID_MediaPlaying, id(2)), 1);
    EXPECT_EQ(sysvar_int(SVID_MediaLength, id(2)), 10);
    EXPECT_EQ(sysvar_int(SVID_MediaRate, id(2)), 20);
    play_for(250);
    EXPECT_EQ(current(2), 5) << "10 frames in 500 ms";
    // Positions count from 1 while current() counts from 0, so frame 5 is position 6.
    EXPECT_EQ(sysvar_int(SVID_MediaPosition, id(2)), 6);
    // 560 ms in all, which is 60 ms into the second pass. At 50 ms a frame that is frame 1.
    play_for(310);
    EXPECT_EQ(current(2), 1) << "the second pass";
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(var(kM), 0);
    play_for(439);
    EXPECT_EQ(var(kM), 0) << "a millisecond before the end";
    // The flow goes on within play_for here: m is set below without another call of run().
    play_for(1);
    EXPECT_EQ(current(2), 9) << "done on its last frame";
    EXPECT_EQ(done(2), 1);
    EXPECT_EQ(var(kM), 1) << "the Calculation after it ran";
    EXPECT_EQ(sysvar_int(SVID_MoviePlaying, 0), 0);
    EXPECT_EQ(exk_flow_ended(), 1);
}

// Two different ways past a movie: icon 2 keeps playing beside the flow, while icon 3 has the
// default waiting mode but no passes to wait for, so it counts as done straight away.
TEST_F(MovieIcon, ConcurrentAndZeroTimesMoviesDoNotHoldTheFlow) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(4), 500, {.concurrency = 1});
    movie(t, 3, solid_movie(4), 510, {}, {{EXMOVIE_EXPR_TIMES, "0"}});
    calc(t, 4, 1, "m := 1");
    start(t);
    run();
    EXPECT_EQ(var(kM), 1);
    EXPECT_EQ(done(2), 0) << "the concurrent movie plays on";
    EXPECT_EQ(done(3), 1) << "times 0 is over at once";
    EXPECT_EQ(exmovie_is_playing(id(2)), 1);
    EXPECT_EQ(exmovie_is_playing(id(3)), 0);
}

// Four ways to set the pace. The movies are concurrent, so one run() starts all four of them.
TEST_F(MovieIcon, BackwardsCappedAndFullSpeedMovies) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.concurrency = 1}, {{EXMOVIE_EXPR_RATE, "-10"}});
    movie(t, 3, solid_movie(10), 510, {.concurrency = 1}, {{EXMOVIE_EXPR_RATE, "500"}});
    movie(t, 4, solid_movie(10), 520, {.concurrency = 1, .full_speed = true});
    movie(t, 5, solid_movie(10, 15), 530, {.concurrency = 1});
    start(t);
    run();
    EXPECT_EQ(current(2), 9) << "backwards from the last frame";
    EXPECT_EQ(exmovie_get_rate(id(3)), 240) << "500 plays as 240";
    // The capped rate sets the pass time: 10 frames at 240 a second take 41.67 ms, truncated to
    // 41.
    EXPECT_EQ(field(3, MOVIE_OFF_DURATION), 41);
    EXPECT_EQ(field(4, MOVIE_OFF_DURATION), 0) << "full speed is untimed";
    EXPECT_EQ(exmovie_get_rate(id(4)), 240);
    EXPECT_EQ(exmovie_get_rate(id(5)), 15) << "the movie's own rate";
    // One step of 500 ms. At 10 frames a second the backwards movie goes five frames down, from 9
    // to 4, while the untimed one moves a single frame however much time went by.
    play_for(500);
    EXPECT_EQ(current(2), 4);
    EXPECT_EQ(current(4), 1) << "one frame per step";
    exmotion_step();
    EXPECT_EQ(current(4), 2);
}

// Frames to seek count from 1, so 1 to 10 are valid here. A frame outside that range is refused
// with 0 and the position stays as it was.
TEST_F(MovieIcon, SeekingStaysWithinTheMovie) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.concurrency = 1});
    start(t);
    run();
    // The order matters: the refused seeks come first and must leave the movie at position 1. The
    // last case leaves it at 7, which the clock check after the loop builds on.
    struct Case {
        int32_t frame;
        int answer;
        int32_t position;
    } const cases[] = {{0, 0, 1}, {11, 0, 1}, {-3, 0, 1}, {10, 1, 10}, {1, 1, 1}, {7, 1, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(exmovie_seek(id(2), c.frame), c.answer) << c.frame;
        EXPECT_EQ(exmovie_get_position(id(2)), c.position) << c.frame;
    }
    // The frame clock goes on from the frame sought: 100 ms later, one on.
    play_for(100);
    EXPECT_EQ(exmovie_get_position(id(2)), 8);
    EXPECT_EQ(exmovie_seek(id(9), 1), 0) << "no object";
    // Without an object the position is reported as 1, not 0 or an error.
    EXPECT_EQ(exmovie_get_position(id(9)), 1);
}

TEST_F(MovieIcon, AFrozenMovieStandsStillUntilThawed) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.concurrency = 1});
    start(t);
    run();
    // 310 ms at 100 ms a frame shows frame 3, with 10 ms of its time used.
    play_for(310);
    EXPECT_EQ(current(2), 3);
    EXPECT_EQ(exmovie_freeze(id(2), 1), 1);
    EXPECT_EQ(exmovie_is_playing(id(2)), 0);
    play_for(400);
    EXPECT_EQ(current(2), 3) << "frozen";
    // The run's own pause and resume leave a frozen movie alone.
    if (uint8_t* r = exobj_find(id(2), 0)) {
        DisplayMessage m;
        m.word = 1;
        dobj_send(r, 65, &m);
        // Finding the object leaves the list locked, so the lock is given back here, inside the
        // branch that found one.
        dml_unlock(list());
    }
    play_for(200);
    EXPECT_EQ(current(2), 3);
    EXPECT_EQ(exmovie_freeze(id(2), 0), 1);
    // The 600 ms spent frozen do not count. If they did, 100 ms more would bring the movie to its
    // last frame instead of frame 4.
    play_for(100);
    EXPECT_EQ(current(2), 4) << "on from the frame it showed";
}

// A pass of 5 frames lasts 500 ms, so the movie is over at 600. The restart must reset the clock
// as well as the frame: 210 ms later it shows frame 2, not its end.
TEST_F(MovieIcon, RestartingPlaysFromTheStartAgain) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(5), 500, {.concurrency = 1});
    start(t);
    run();
    play_for(600);
    EXPECT_EQ(done(2), 1);
    EXPECT_EQ(exmovie_restart(id(2)), 1);
    EXPECT_EQ(current(2), 0);
    play_for(210);
    EXPECT_EQ(current(2), 2);
    EXPECT_EQ(exmovie_restart(id(9)), 0) << "an icon that is no movie";
}

// The live properties of a perpetual movie, as their triggers hand them in.
TEST_F(MovieIcon, TriggersApplyNewValues) {
    // The expressions are not evaluated through n here. The triggers are registered on it, but the
    // test never assigns it and hands the new values to the handler itself.
    tk::IconTree t = tree();
    tk::TreeIcon& m = movie(t, 2, solid_movie(10), 500, {.concurrency = EXMOVIE_PERPETUAL});
    for (uint16_t p : {EXMOVIE_EXPR_FIRST, EXMOVIE_EXPR_LAST, EXMOVIE_EXPR_RATE, EXMOVIE_EXPR_TIMES,
                       EXMOVIE_EXPR_PER_FRAME, EXMOVIE_EXPR_LAYER, EXMOVIE_EXPR_SOURCE})
        m.attrs.push_back(tk::tk_attr_bytes(static_cast<uint16_t>(p + EXTRIG_ATTR_OFFSET), trigger_on_variable(kN)));
    start(t);
    run();
    EXPECT_EQ(extrig_count_live(), 7) << "every live property of a perpetual movie";
    // Calls the handler with a property's number and its new value, as a fired trigger would. The
    // value goes in as an integer, so a fraction would be cut off.
    auto give = [](int property, double value) {
        ScriptValue v;
        ev_value_set_int(static_cast<int32_t>(value), &v);
        exmovie_trigger_handler(id(2), property, &v, 0);
    };
    // The cases build on each other and must keep their order. Frames are given from 1 and stored
    // from 0, so 3 is stored as 2, and 30 is held to the last frame, 9. Times 0 ends the movie,
    // and the later times 2 sets it playing again.
    struct Case {
        const char* what;
        int property;
        double value;
        int offset, size;
        int32_t expected;
    } const cases[] = {
        {"first frame", EXMOVIE_EXPR_FIRST, 3, EXMOVIE_OFF_FIRST, 4, 2},
        {"first frame beyond the movie", EXMOVIE_EXPR_FIRST, 30, EXMOVIE_OFF_FIRST, 4, 9},
        {"last frame", EXMOVIE_EXPR_LAST, 6, EXMOVIE_OFF_LAST_FRAME, 4, 5},
        {"start after a first of 2 and a last of 6", EXMOVIE_EXPR_FIRST, 2, MOVIE_OFF_START, 4, 1},
        {"a new rate retimes the pass", EXMOVIE_EXPR_RATE, 5, MOVIE_OFF_DURATION, 4, 1000},
        {"times", EXMOVIE_EXPR_TIMES, 4, MOVIE_OFF_REPEAT_LIMIT, 2, 4},
        {"times 0 is over", EXMOVIE_EXPR_TIMES, 0, MOVIE_OFF_ENDED, 1, 1},
        {"times again plays", EXMOVIE_EXPR_TIMES, 2, MOVIE_OFF_ENDED, 1, 0},
        {"per-frame count", EXMOVIE_EXPR_PER_FRAME, 7, EXMOVIE_OFF_PER_FRAME, 2, 7},
    };
    // The rate case rests on the two before it: first 2 and last 6 leave five frames, and five
    // frames at 5 a second take 1000 ms.
    for (const Case& c : cases) {
        give(c.property, c.value);
        EXPECT_EQ(field(2, c.offset, c.size), c.expected) << c.what;
    }
    give(EXMOVIE_EXPR_LAYER, 4);
    EXPECT_EQ(layer_of(2), 4);
    // A new source makes the object again.
    const uint32_t before = object_id(2);
    // The object number shows that the object was replaced rather than changed. The live count
    // must stay at 7: leftover registrations of the old object would raise it.
    give(EXMOVIE_EXPR_SOURCE, 1);
    EXPECT_NE(object_id(2), before);
    EXPECT_EQ(current(2), 0);
    EXPECT_EQ(extrig_count_live(), 7) << "registered again with the new object";
    // Erased, the movie no longer follows its properties.
    exobj_erase(id(2), 0);
    // Compacting comes before the count, so that entries dropped by the erase are gone from it.
    extrig_compact();
    EXPECT_EQ(extrig_count_live(), 0);
    give(EXMOVIE_EXPR_SOURCE, 2);
    EXPECT_EQ(object_id(2), 0u) << "no movie comes back";
}

// The condition's truth is what ends this movie, not a number of passes. The trigger therefore
// carries the truth flag, and the flow stays on the icon until a true value arrives.
TEST_F(MovieIcon, UntilTrueEndsTheWait) {
    tk::IconTree t = tree();
    tk::TreeIcon& m = movie(t, 2, solid_movie(10), 500, {.play_mode = EXMOVIE_MODE_UNTIL},
                            {{EXMOVIE_EXPR_UNTIL, "n = 1"}});
    m.attrs.push_back(tk::tk_attr_bytes(EXMOVIE_EXPR_UNTIL + EXTRIG_ATTR_OFFSET, trigger_on_variable(kN)));
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    EXPECT_EQ(extrig_get_flags(id(2), EXMOVIE_EXPR_UNTIL) & EXTRIG_FLAG_TRUTH, EXTRIG_FLAG_TRUTH);
    // Two and a half passes of 1000 ms each, so the movie has gone past its end twice without
    // being done.
    play_for(2500);
    EXPECT_EQ(done(2), 0) << "it loops until the condition holds";
    EXPECT_EQ(var(kM), 0);
    ScriptValue one;
    ev_value_set_int(1, &one);
    // Hands over the condition's value, 1 for true; n itself stays unassigned. The run() after it
    // lets the flow reach the Calculation.
    exmovie_trigger_handler(id(2), EXMOVIE_EXPR_UNTIL, &one, 0);
    run();
    EXPECT_EQ(done(2), 1);
    EXPECT_EQ(var(kM), 1);
}

// Modes 3 and 4 follow the object's motion: a motion that begins retimes
// the movie (its moves do not), and the motion's end ends it.
TEST_F(MovieIcon, MotionModesFollowTheObjectsMotion) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.play_mode = EXMOVIE_MODE_MOTION, .concurrency = 1});
    movie(t, 3, solid_movie(10), 510, {.play_mode = EXMOVIE_MODE_MOTION_FRAMES, .concurrency = 1},
          {{EXMOVIE_EXPR_PER_FRAME, "4"}});
    start(t);
    run();
    EXPECT_EQ(done(2), 1) << "no motion yet: over at once";
    EXPECT_EQ(current(2), 0);
    // Gives both objects the same motion of 2000 ms. It is stored, with its clock started, before
    // the message is sent, because movie 3 takes its pass time from the motion: 2000 ms over 4
    // passes is 500.
    for (uint16_t icon : {2, 3}) {
        uint8_t* r = exobj_find(id(icon), 0);
        ASSERT_NE(r, nullptr);
        ExmotionTimed timed;
        timed.duration = 2000;
        timed.end = 0x10000;
        clk_control(&timed.clock, kClkStart);
        exmotion_set_timed(r, &timed);
        DisplayMessage m;
        dobj_send(r, 13, &m);
        dml_unlock(list());
    }
    EXPECT_EQ(done(2), 0) << "plays while the object moves";
    EXPECT_EQ(field(2, MOVIE_OFF_REPEAT_LIMIT, 2), 0) << "with no count";
    EXPECT_EQ(field(3, MOVIE_OFF_DURATION), 500) << "the motion's 2 s over 4";
    EXPECT_EQ(field(3, MOVIE_OFF_REPEAT_LIMIT, 2), 4);
    play_for(1000);
    EXPECT_EQ(done(2), 0);
    EXPECT_EQ(done(3), 0);
    // 2100 ms in all, past the motion's 2000. The step that reaches the end still leaves the
    // motion in place and the next one clears it, hence the extra play_for(10).
    play_for(1100);
    EXPECT_EQ(done(2), 0) << "the motion takes one more step to end";
    play_for(10);
    EXPECT_EQ(done(2), 1) << "the motion ended, and the movie with it";
    EXPECT_EQ(done(3), 1) << "four passes in the motion's time";
}

// The override wins over the layer expression and is used up by the object it was set for. The
// erase in between forces the second show to make a new object, which falls back to layer 2.
TEST_F(MovieIcon, TheLayerOverrideServesTheNextObjectOnly) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(3), 500, {.concurrency = 1}, {{EXMOVIE_EXPR_LAYER, "2"}});
    start(t);
    exmovie_set_layer_once(id(2), 6);
    EXPECT_EQ(exmovie_show(id(2)), EXMOVIE_PLAYING);
    EXPECT_EQ(layer_of(2), 6);
    exobj_erase(id(2), 0);
    EXPECT_EQ(exmovie_show(id(2)), EXMOVIE_PLAYING);
    EXPECT_EQ(layer_of(2), 2) << "the icon's layer again";
}

// The movies are shown directly rather than by the flow, so the answer of each show can be
// checked. Each kind of bad record has its own way out.
TEST_F(MovieIcon, DamagedAndEmptyMovies) {
    tk::MovieImage damaged = solid_movie(3);
    damaged.record[16] = 9;   // the bitmap header no longer matches the size
    tk::MovieImage empty = solid_movie(1);
    // The movie was made with one frame, so clearing this single byte brings the count to 0.
    empty.record[2] = 0;      // no frames
    tk::MovieImage other = solid_movie(2);
    other.record[0] = 0x01;   // another format
    tk::IconTree t = tree();
    movie(t, 2, damaged, 500, {.concurrency = 1});
    movie(t, 3, empty, 510, {.concurrency = 1});
    movie(t, 4, other, 520, {.concurrency = 1});
    // An icon with no movie data at all: its show answers like another format, and its length is
    // 0.
    t.add(5, kMovie, 1, 2, "nothing");
    start(t);
    EXPECT_EQ(exmovie_show(id(2)), EXMOVIE_CANNOT_LOAD);
    EXPECT_EQ(exmovie_last_error(), 5000) << "damaged, not out of memory";
    EXPECT_EQ(exmovie_show(id(3)), EXMOVIE_DONE);
    EXPECT_EQ(object_id(3), 0u) << "no frames: no object";
    EXPECT_EQ(exmovie_show(id(4)), EXMOVIE_OTHER_FORMAT);
    EXPECT_EQ(exmovie_show(id(5)), EXMOVIE_OTHER_FORMAT);
    EXPECT_EQ(object_id(2), 0u);
    EXPECT_EQ(exmovie_get_length(id(5)), 0);
}

// An external movie whose icon names no file makes no object; its length
// is the reference record's frame count.
TEST_F(MovieIcon, AnExternalMovieWithoutItsFile) {
    tk::IconTree t = tree();
    tk::TreeIcon& m = t.add(2, kMovie, 1, 2, "outside");
    m.type_part.assign(8, 0);
    m.type_part[4] = 1;
    // kind 0x2000, 120 frames, rate 15, 160 x 120, flags 0x20
    m.attrs.push_back({EXMOVIE_ATTR_EXTERNAL, [](TkBytes& b) { b.u16(0x2000).u32(120).u16(15).u16(160).u16(120).u16(0x20); }});
    start(t);
    EXPECT_EQ(exmovie_show(id(2)), EXMOVIE_OTHER_FORMAT);
    EXPECT_EQ(object_id(2), 0u);
    EXPECT_EQ(exmovie_get_length(id(2)), 120);
    // With no object, position and playing fall back to 1 and 0, although the length is known.
    EXPECT_EQ(exmovie_get_position(id(2)), 1);
    EXPECT_EQ(exmovie_is_playing(id(2)), 0);
}

// The frames are 6 by 4, so a movie placed at (30, 40) ends at (36, 44). Both movies are screen
// only and differ in draw mode, which decides the level.
TEST_F(MovieIcon, TheObjectSitsAtTheIconsPointInItsDisplayMode) {
    tk::IconTree t = tree();
    tk::TreeIcon& m = movie(t, 2, solid_movie(2, 10, 6, 4), 500, {.concurrency = 1, .screen_only = true});
    m.attrs.push_back({EXMOVIE_ATTR_POSITION, [](TkBytes& b) { b.u16(30).u16(40); }});
    movie(t, 3, solid_movie(2), 510, {.concurrency = 1, .draw_mode = 0, .screen_only = true});
    start(t);
    run();
    EXPECT_EQ(bounds_of(2), (Rect{30, 40, 36, 44}));
    // The mask 0x0E keeps the level bits of the flags and leaves the others out of the comparison.
    EXPECT_EQ(field(2, DOBJ_OFF_FLAGS, 2) & 0x0E, DOBJ_LEVEL8) << "screen only with an opaque draw mode";
    EXPECT_EQ(field(3, DOBJ_OFF_FLAGS, 2) & 0x0E, DOBJ_LEVEL4);
}

}  // namespace icon_test_t

namespace icon_test_t {

// The stored run keeps no handle of the movie: restored, the object opens
// its frames again and goes on from the frame it showed.
TEST_F(MovieIcon, ARunSavedMidMovieGoesOnAfterRestore) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.concurrency = 1});
    start(t);
    run();
    play_for(310);
    ASSERT_EQ(current(2), 3);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    EXPECT_EQ(object_id(2), 0u);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(current(2), 3);
    EXPECT_NE(field(2, MOVIE_OFF_BLOCK), 0) << "the frames opened again";
    play_for(100);
    EXPECT_EQ(current(2), 4);
    // 310 + 100 + 600 ms is 1010, just past the 1000 ms pass. The time played before the save
    // therefore still counts after the restore.
    play_for(600);
    EXPECT_EQ(done(2), 1);
    EXPECT_EQ(current(2), 9);
}

}  // namespace icon_test_t

namespace icon_test_t {

// The media functions reach Movie icons through the script services.
TEST_F(MovieIcon, TheScriptServicesReachTheMovie) {
    tk::IconTree t = tree();
    movie(t, 2, solid_movie(10), 500, {.concurrency = 1}, {{EXMOVIE_EXPR_LAYER, "1"}});
    start(t);
    const SfServices& s = evsf_services();
    // The services are function pointers, so the test stops here if one is not set instead of
    // calling through null.
    ASSERT_TRUE(s.exmovie_show && s.exmovie_restart && s.exmovie_freeze && s.exmovie_seek && s.exmovie_set_layer_once);
    // Layer 3 must win over the icon's own layer 1, which shows that the override passes through
    // the services too.
    s.exmovie_set_layer_once(id(2), 3);
    EXPECT_EQ(s.exmovie_show(id(2)), EXMOVIE_PLAYING);
    EXPECT_EQ(layer_of(2), 3);
    EXPECT_EQ(s.exmovie_seek(id(2), 6), 1);
    EXPECT_EQ(current(2), 5);
    EXPECT_EQ(s.exmovie_freeze(id(2), 1), 1);
    play_for(300);
    EXPECT_EQ(current(2), 5);
    EXPECT_EQ(s.exmovie_freeze(id(2), 0), 1);
    EXPECT_EQ(s.exmovie_restart(id(2)), 1);
    EXPECT_EQ(current(2), 0);
    // Shown again, a movie that ended plays from its start.
    play_for(1100);
    EXPECT_EQ(done(2), 1);
    EXPECT_EQ(s.exmovie_show(id(2)), EXMOVIE_PLAYING);
    EXPECT_EQ(current(2), 0);
}

}  // namespace icon_test_t
