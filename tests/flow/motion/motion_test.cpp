// Motion: durations from rates and speeds with their truncation and
// clamps, range modes, Motion icons moving Display icons to points, along
// paths and lines, the kernel waiting for them, layers during and after a
// motion, loops, rate changes, the tempo's notices, drags along tracks,
// suspending and resuming, and the run state saved mid-motion.
#include <cmath>

#include "../display/dispfix.h"
#include "flow/exanim.h"
#include "flow/exwind.h"
#include "platform/sys/clock.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/svset.h"
#include "shell/task.h"
#include "store/swap.h"

namespace kerntest {
namespace {

constexpr uint8_t kMotion = 2;
constexpr uint32_t kSquare = 60;

struct MotionSettings {
    int kind = 0;          // 0 point, 1 path, 2 path to a value, 3 line, 4 area
    int concurrency = 0;   // 0 wait, 2 perpetual
    int range = 0;         // 0 clamp, 1 wrap, 2 free
    bool speed = false;
    uint16_t target = 2;
    int16_t dx = 0, dy = 0;
};

// A stored path through the points (kind 1 curved), segments computed.
std::vector<uint8_t> stored_path(const std::vector<std::array<int, 3>>& points) {
    PathRecord p;
    curve_init(&p);
    for (const auto& q : points) curve_insert_point(&p, p.count + 1, q[0], q[1], q[2]);
    int32_t n = 0;
    MemHandle h = curve_get_points(&p, &n);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    std::memcpy(out.data(), mem_lock(h), out.size());
    mem_unlock(h);
    mem_free(h);
    curve_free(&p);
    return out;
}

class MotionWorld : public DisplayWorld {
protected:
    void SetUp() override {
        pf::clock_use_fake(1000);
        DisplayWorld::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(exwind_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(exanim_register(), 0);
        exk_set_executor(kDisplay, exnodes_display);
        notices = 0;
    }
    void TearDown() override {
        // Closing the run frees every object, and with it the paths of
        // motions still going.
        ex_close_state();
        exmotion_set_notice_hook(nullptr);
        exanim_unregister();
        exwind_unregister();
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        DisplayWorld::TearDown();
        task_free_all();
        pf::clock_use_real();
    }

    static inline int notices = 0;

    tk::TreeIcon& motion(tk::IconTree& t, uint16_t number, const MotionSettings& s) {
        tk::TreeIcon& m = t.add(number, kMotion, 1, 2, "M" + std::to_string(number));
        m.type_part = {static_cast<uint8_t>((s.kind << 4) | (s.concurrency << 2) | s.range),
                       static_cast<uint8_t>(s.speed ? 0x80 : 0), 0, 0, 0, 0, 0, 0};
        const uint16_t target = s.target;
        const int16_t dx = s.dx, dy = s.dy;
        m.attrs.push_back({EXANIM_ATTR_TARGET, [=](TkBytes& b) {
                               b.u16(target).u16(0).u16(static_cast<uint16_t>(dx)).u16(static_cast<uint16_t>(dy));
                           }});
        return m;
    }
    void expr(tk::TreeIcon& icon, uint16_t tag, const std::string& code) {
        icon.attrs.push_back(tk::tk_attr_bytes(tag, tk::tk_compile(code, vars, 0)));
    }
    // Motion 3 at rate 1: by default Display 2 goes 100 pixels right in a
    // second.
    tk::TreeIcon& rate_one_motion(tk::IconTree& t, const MotionSettings& s = {.dx = 100}) {
        tk::TreeIcon& m = motion(t, 3, s);
        expr(m, EXANIM_EXPR_RATE, "1");
        return m;
    }
    // Starts the run and shows Display 2; the answer of the show.
    int start_shown(tk::IconTree& t) {
        start(t);
        return exdisp_show_icon(id(2), 0);
    }

    // Display 2 shows the red square (centre (20, 20)).
    tk::IconTree world() {
        tk::IconTree t = tree();
        graphic(t, kSquare, square());
        display(t, 2, 1, DisplaySettings{kSquare});
        return t;
    }

    static Point centre(uint16_t icon = 2) {
        Rect b{};
        exobj_get_bounds(id(icon), 0, &b);
        Point c;
        rect_get_center(b, &c);
        return c;
    }
    static int32_t state(uint16_t icon = 2) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -1;
        const int32_t s = exmotion_state_of(r);
        dml_unlock(list());
        return s;
    }
    // What get reads from the motion record of the icon's object (the
    // defaults when the icon has no object).
    template <typename T, typename Get>
    static T from_record(uint16_t icon, Get get) {
        T out;
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return out;
        get(r, &out);
        dml_unlock(list());
        return out;
    }
    static ExmotionPosition position(uint16_t icon = 2) {
        return from_record<ExmotionPosition>(icon, exmotion_get_position);
    }
    static ExmotionTimed timed(uint16_t icon = 2) { return from_record<ExmotionTimed>(icon, exmotion_get_timed); }
    // Lets Display 2 be dragged along the path (20, 20)-(120, 20) with the
    // drag state s; the drag's state number, 0 when it could not start.
    static uint32_t drag_along_line(ExmotionDragState* s) {
        ExmotionDrag d;
        d.kind = 1;
        d.state = exmotion_add_drag_state(s);
        if (!d.state) return 0;
        curve_init(&d.path);
        curve_insert_point(&d.path, 1, 20, 20, 0);
        curve_insert_point(&d.path, 2, 120, 20, 0);
        uint8_t* r = exobj_find(id(2), 0);
        if (!r) {
            curve_free(&d.path);
            exmotion_drop_drag_state(d.state);
            return 0;
        }
        exmotion_set_drag(r, d);
        dml_unlock(list());
        return d.state;
    }
    // Moves the clock and runs one motion step.
    static void after(uint32_t ms) {
        pf::clock_advance(ms);
        exmotion_step();
    }
};

// ---- durations and ranges ----

TEST(MotionRules, DurationsTruncateAndClamp) {
    struct Case {
        double rate;
        int speed;
        int32_t start, end, length;
        int32_t want;
    } cases[] = {
        {1.0, 1, 0, 0x10000, 144, 2000},        // 144 pixels at 72 a second
        {1.0, 1, 0x10000, 0, 144, 2000},        // backwards too
        {0.5, 1, 0, 0x8000, 101, 354},          // 50.5 pixels round to 51: 354.17
        {-2.0, 0, 0, 0x10000, 100, 0},          // a negative time is no time
        {1.9999, 0, 0, 0x10000, 100, 1999},
        {std::nan(""), 0, 0, 0x10000, 100, 0},
        {INFINITY, 0, 0, 0x10000, 100, INT32_MAX},
        {1e300, 1, 0, 0x10000, 100, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, exanim_duration(c.rate, c.speed, c.start, c.end, c.length)) << c.rate << " " << c.speed;
}

TEST(MotionRules, FractionsAndRangeModes) {
    EXPECT_EQ(0x14000, exanim_fraction(125, 0, 100));
    EXPECT_EQ(0x4000, exanim_apply_range(exanim_fraction(125, 0, 100), 1));   // wrapped
    EXPECT_EQ(0x10000, exanim_apply_range(0x14000, 0));                         // clamped
    EXPECT_EQ(0x14000, exanim_apply_range(0x14000, 2));                         // free
    EXPECT_EQ(0, exanim_apply_range(-0x4000, 0));
    EXPECT_EQ(0xC000, exanim_apply_range(-0x4000, 1));
    EXPECT_EQ(0x10000, exanim_fraction(5, 7, 7));   // start and end equal
    EXPECT_EQ(0, exanim_fraction(std::nan(""), 0, 1));
    EXPECT_EQ(INT32_MAX, exanim_fraction(1e12, 0, 1));
    EXPECT_EQ(INT32_MIN, exanim_fraction(-1e12, 0, 1));
}

// ---- Motion icons ----

TEST_F(MotionWorld, NegativeRateJumpsAtOnce) {
    tk::IconTree t = world();
    tk::TreeIcon& m = motion(t, 3, {});
    expr(m, EXANIM_EXPR_X, "120");
    expr(m, EXANIM_EXPR_Y, "70");
    expr(m, EXANIM_EXPR_RATE, "-2");
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(0, exanim_start_motion(id(3)));
    EXPECT_EQ(120, centre().x);
    EXPECT_EQ(70, centre().y);
    EXPECT_EQ(EXMOTION_IDLE, state());
}

TEST_F(MotionWorld, SpeedOverA144PixelPathTakes2000ms) {
    tk::IconTree t = world();
    tk::TreeIcon& m = motion(t, 3, {.speed = true, .dx = 144});
    expr(m, EXANIM_EXPR_RATE, "1");
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(1, exanim_start_motion(id(3)));   // the flow waits
    EXPECT_EQ(EXMOTION_TIMED, state());
    EXPECT_EQ(2000, timed().duration);
    after(1000);
    EXPECT_EQ(20 + 72, centre().x);
    EXPECT_EQ(20, centre().y);
    after(1000);
    EXPECT_EQ(164, centre().x);
    EXPECT_EQ(EXMOTION_TIMED, state());   // finished one step after reaching the end
    after(1);
    EXPECT_EQ(EXMOTION_IDLE, state());
    EXPECT_EQ(164, centre().x);
}

TEST_F(MotionWorld, WrapTurnsAPositionOfOneAndAQuarterIntoAQuarter) {
    tk::IconTree t = world();
    tk::TreeIcon& m = motion(t, 3, {.kind = 2, .range = 1});
    m.attrs.push_back(tk::tk_attr_bytes(EXANIM_ATTR_PATH, stored_path({{{20, 20, 0}, {220, 20, 0}}})));
    expr(m, EXANIM_EXPR_X, "125");
    expr(m, EXANIM_EXPR_X_START, "0");
    expr(m, EXANIM_EXPR_X_END, "100");
    expr(m, EXANIM_EXPR_RATE, "0");
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(0, exanim_start_motion(id(3)));
    EXPECT_EQ(70, centre().x);   // a quarter of 200 pixels along
    const ExmotionPosition p = position();
    EXPECT_EQ(id(3), p.icon);
    EXPECT_EQ(0x4000, p.position);
    EXPECT_DOUBLE_EQ(0.0, p.x_start);
    EXPECT_DOUBLE_EQ(100.0, p.x_end);
    ScriptValue v;
    sysvar_get_value(id(1), SVID_PathPosition, id(2), &v);
    EXPECT_DOUBLE_EQ(25.0, ev_get_real(&v));   // a quarter between 0 and 100
    ev_value_free(&v);
}

TEST_F(MotionWorld, PointOnALineAndInAnArea) {
    tk::IconTree t = world();
    for (uint16_t n : {3, 4}) {
        tk::TreeIcon& m = motion(t, n, {.kind = n == 3 ? 3 : 4});
        m.attrs.push_back({EXANIM_ATTR_LINE, [](TkBytes& b) { b.u16(100).u16(50).u16(201).u16(150); }});
        expr(m, EXANIM_EXPR_X, "1");
        expr(m, EXANIM_EXPR_X_END, "2");
        expr(m, EXANIM_EXPR_Y, "3");
        expr(m, EXANIM_EXPR_Y_END, "4");
    }
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(0, exanim_start_motion(id(3)));
    // Half way along (100, 50)-(201, 150): 150.5 rounds away from zero.
    EXPECT_EQ(151, centre().x);
    EXPECT_EQ(100, centre().y);
    EXPECT_EQ(0, exanim_start_motion(id(4)));
    EXPECT_EQ(151, centre().x);   // x half, y three quarters of the area
    EXPECT_EQ(125, centre().y);
}

// Display icons placed by positioning kinds 2-4: on a path, on a line, in
// an area, from their own range expressions; the motion record names the
// icon that placed the object.
TEST_F(MotionWorld, DisplaysArePlacedOnPathsLinesAndAreas) {
    tk::IconTree t = world();
    struct Place {
        uint16_t icon;
        uint8_t kind;
        Point want;
    } places[] = {{3, 2, {70, 20}}, {4, 3, {50, 125}}, {5, 4, {50, 175}}};
    for (const Place& p : places) {
        tk::TreeIcon& d = display(t, p.icon, 1, DisplaySettings{kSquare, 0, false, false, false, p.kind});
        if (p.kind == 2) d.attrs.push_back(tk::tk_attr_bytes(EXANIM_ATTR_PATH, stored_path({{{20, 20, 0}, {220, 20, 0}}})));
        else d.attrs.push_back({EXANIM_ATTR_LINE, [](TkBytes& b) { b.u16(0).u16(100).u16(200).u16(200); }});
        expr(d, EXANIM_EXPR_X, "25");
        expr(d, EXANIM_EXPR_X_END, "100");
        expr(d, EXANIM_EXPR_Y, "3");
        expr(d, EXANIM_EXPR_Y_END, "4");
    }
    start(t);
    for (const Place& p : places) {
        ASSERT_GT(exdisp_show_icon(id(p.icon), 0), 0);
        EXPECT_EQ(p.want.x, centre(p.icon).x) << p.icon;
        EXPECT_EQ(p.want.y, centre(p.icon).y) << p.icon;
        EXPECT_EQ(id(p.icon), position(p.icon).icon);
    }
}

TEST_F(MotionWorld, AMissingTargetFailsQuietly) {
    tk::IconTree t = world();
    motion(t, 3, {.target = 9});
    motion(t, 4, {});   // Display 2 not shown yet
    start(t);
    EXPECT_EQ(0, exanim_start_motion(id(3)));
    EXPECT_EQ(0, exanim_start_motion(id(4)));
}

TEST_F(MotionWorld, TheKernelWaitsAndTheLayerReturns) {
    tk::IconTree t = world();
    tk::TreeIcon& m = rate_one_motion(t);
    expr(m, EXANIM_EXPR_LAYER, "7");
    calc(t, 4, 1, "n := 5");
    start(t);
    run();
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(exk_get_current_icon(), id(3));
    EXPECT_EQ(7, layer_of(2));
    EXPECT_EQ(DOBJ_LEVEL4, mode_of(2));
    EXPECT_EQ(0, var(1));
    after(500);
    EXPECT_EQ(70, centre().x);
    after(600);
    after(1);
    EXPECT_EQ(EXMOTION_IDLE, state());
    EXPECT_EQ(0, layer_of(2));          // back on its own layer
    EXPECT_EQ(DOBJ_LEVEL2, mode_of(2)); // and its creation mode
    run();
    EXPECT_EQ(5, var(1));               // the flow went on
}

// A perpetual motion listens to its own expressions: assigning the
// variable its position expression reads moves the object again; another
// variable does not.
TEST_F(MotionWorld, APerpetualMotionRerunsOnlyOnItsOwnExpressions) {
    tk::IconTree t = world();
    tk::TreeIcon& m = motion(t, 3, {.kind = 3, .concurrency = 2});
    m.attrs.push_back({EXANIM_ATTR_LINE, [](TkBytes& b) { b.u16(0).u16(100).u16(200).u16(100); }});
    expr(m, EXANIM_EXPR_X, "n");
    expr(m, EXANIM_EXPR_X_END, "10");
    // The trigger of the position expression: variable 1 (n) assigned.
    m.attrs.push_back({EXANIM_EXPR_X + EXTRIG_ATTR_OFFSET, [](TkBytes& b) {
                           b.u32(0).u32(0).u32(1u << EXTRIG_EVENT_VARIABLE).u16(EXTRIG_EVENT_VARIABLE).u32(1).u32(0);
                       }});
    calc(t, 4, 1, "n := 5");
    calc(t, 5, 1, "m := 7");
    calc(t, 6, 1, "n := 10");
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(0, exanim_start_motion(id(3)));
    EXPECT_EQ(0, centre().x);
    exeval_run_attached(id(4));
    EXPECT_EQ(100, centre().x);
    exeval_run_attached(id(5));
    EXPECT_EQ(100, centre().x);
    exeval_run_attached(id(6));
    EXPECT_EQ(200, centre().x);
    EXPECT_EQ(100, centre().y);
}

TEST_F(MotionWorld, ALoopRestartsItsClock) {
    tk::IconTree t = world();
    ASSERT_GT(start_shown(t), 0);
    uint8_t* r = exobj_find(id(2), 0);
    ASSERT_NE(r, nullptr);
    ExmotionTimed m;
    m.duration = 1000;
    m.end = 0x10000;
    m.loop = 1;
    curve_init(&m.path);
    curve_insert_point(&m.path, 1, 20, 20, 0);
    curve_insert_point(&m.path, 2, 120, 20, 0);
    clk_control(&m.clock, kClkStart);
    exmotion_set_timed(r, &m);
    dml_unlock(list());
    after(600);
    EXPECT_EQ(80, centre().x);
    after(600);   // past the end: the clock starts again at 0
    EXPECT_EQ(20, centre().x);
    after(300);
    EXPECT_EQ(50, centre().x);
    EXPECT_EQ(EXMOTION_TIMED, state());
}

TEST_F(MotionWorld, ARateChangeRescalesTheElapsedTime) {
    tk::IconTree t = world();
    rate_one_motion(t, {.concurrency = 2, .dx = 100});
    ASSERT_GT(start_shown(t), 0);
    EXPECT_EQ(0, exanim_start_motion(id(3)));   // perpetual: the flow goes on
    after(400);
    EXPECT_EQ(60, centre().x);
    // The rate expression's new value comes in the form the expression gave
    // it: a real, an integer or a text.  Each change keeps the place on the
    // path by scaling the elapsed time.
    const struct Change {
        const char* form;
        void (*set)(ScriptValue*);
        int32_t duration;
        uint32_t elapsed;
    } changes[] = {
        {"real 2", [](ScriptValue* v) { ev_value_set_real(2.0, v); }, 2000, 800},
        {"integer 1", [](ScriptValue* v) { ev_value_set_int(1, v); }, 1000, 400},
        {"text 2", [](ScriptValue* v) { ev_value_set_text(v, "2"); }, 2000, 800},
    };
    for (const Change& c : changes) {
        ScriptValue rate;
        c.set(&rate);
        exanim_on_trigger(id(3), EXANIM_EXPR_RATE, &rate, 0);
        ev_value_free(&rate);
        EXPECT_EQ(c.duration, timed().duration) << c.form;
        const ExmotionTimed now = timed();
        EXPECT_EQ(c.elapsed, clk_get_elapsed(&now.clock)) << c.form;
        after(0);
        EXPECT_EQ(60, centre().x) << c.form << ": the same place on the path";
    }
    after(1000);
    EXPECT_EQ(110, centre().x);
}

TEST_F(MotionWorld, AFalseConditionStopsAMotionThatIsNotPerpetual) {
    tk::IconTree t = world();
    rate_one_motion(t);
    ASSERT_GT(start_shown(t), 0);
    exanim_start_motion(id(3));
    after(200);
    ASSERT_EQ(EXMOTION_TIMED, state());
    // The condition's value in the form its expression gave: 0.5 and "1"
    // hold, 0.0 does not.
    ScriptValue v;
    ev_value_set_real(0.5, &v);
    exanim_on_trigger(id(3), EXANIM_EXPR_CONDITION, &v, 0);
    EXPECT_EQ(EXMOTION_TIMED, state()) << "0.5 holds";
    ev_value_set_text(&v, "1");
    exanim_on_trigger(id(3), EXANIM_EXPR_CONDITION, &v, 0);
    ev_value_free(&v);
    EXPECT_EQ(EXMOTION_TIMED, state()) << "\"1\" holds";
    ev_value_set_real(0.0, &v);
    exanim_on_trigger(id(3), EXANIM_EXPR_CONDITION, &v, 0);
    EXPECT_NE(EXMOTION_TIMED, state()) << "0.0 stops it";
}

TEST_F(MotionWorld, TempoZeroStopsOnlyTheNotices) {
    exmotion_set_notice_hook([](int send) {
        if (send) ++notices;
        return 1;
    });
    tk::IconTree t = world();
    rate_one_motion(t);
    start(t);
    ScriptValue v;
    ev_value_set_real(10.0, &v);
    sysvar_set_value(id(1), SVID_GlobalTempo, 0, &v);
    EXPECT_EQ(100u, exmotion_notice_period());
    exmotion_step();
    after(1000);
    EXPECT_EQ(10, notices);
    ev_value_set_real(0.0, &v);
    sysvar_set_value(id(1), SVID_GlobalTempo, 0, &v);
    EXPECT_EQ(0u, exmotion_notice_period());
    ASSERT_GT(exdisp_show_icon(id(2), 0), 0);
    exanim_start_motion(id(3));
    after(500);
    EXPECT_EQ(70, centre().x);   // the motion steps on
    EXPECT_EQ(10, notices);      // with no notices
    sysvar_reset(SVID_GlobalTempo);
    EXPECT_EQ(66u, exmotion_notice_period());   // 15 a second again
}

// ---- drags ----

TEST_F(MotionWorld, ADragPastThePathEndSetsTheEndFlag) {
    tk::IconTree t = world();
    ASSERT_GT(start_shown(t), 0);
    static ExmotionDragState s;
    s = ExmotionDragState{};
    static int moves = 0;
    moves = 0;
    s.moved = [](ExmotionDragState*) { ++moves; };
    const uint32_t drag = drag_along_line(&s);
    ASSERT_NE(0u, drag);
    EXPECT_EQ(1, get_int(SVID_Dragging, id(2)));
    EXPECT_EQ(1, get_int(SVID_Moving, id(2)));
    EXPECT_EQ(0, get_int(SVID_Animating, id(2)));
    exmotion_drag_to(70, 35);
    EXPECT_EQ(70, centre().x);
    EXPECT_EQ(20, centre().y);
    EXPECT_EQ(0, s.end_flag);
    exmotion_drag_to(400, 60);
    EXPECT_EQ(120, centre().x);
    EXPECT_EQ(1, s.end_flag);
    EXPECT_EQ(2, moves);
    exmotion_stop_all();
    EXPECT_EQ(EXMOTION_IDLE, state());
    EXPECT_EQ(0x10000, position().position);
    exmotion_drop_drag_state(drag);
}

TEST_F(MotionWorld, ARectangleTrackClampsTheGrabbedPoint) {
    ExmotionDrag d;
    d.kind = 2;
    d.grab_x = 5, d.grab_y = -5;
    d.left = 10, d.top = 10, d.right = 50, d.bottom = 40;
    const Point a = exmotion_track_point(&d, 0, 100);
    EXPECT_EQ(10, a.x);
    EXPECT_EQ(40, a.y);
    const Point b = exmotion_track_point(&d, 30, 30);
    EXPECT_EQ(35, b.x);
    EXPECT_EQ(25, b.y);
}

// ---- suspending and saving ----

TEST_F(MotionWorld, ASuspendedRunHoldsTheMotionAndResumesIt) {
    tk::IconTree t = world();
    rate_one_motion(t);
    ASSERT_GT(start_shown(t), 0);
    exanim_start_motion(id(3));
    EXPECT_EQ(1, extask_exists(EXTASK_MOTION, 0, 0));
    after(300);
    EXPECT_EQ(50, centre().x);
    ModuleStateMessage msg;
    msg.operation = EXOP_SUSPEND;
    exwind_state(&msg);
    EXPECT_EQ(0, extask_exists(EXTASK_MOTION, 0, 0));
    pf::clock_advance(5000);
    msg.operation = EXOP_RESUME;
    exwind_state(&msg);
    after(200);
    EXPECT_EQ(70, centre().x);   // 500 ms of motion, the suspension not counted
}

TEST_F(MotionWorld, ARunSavedMidMotionGoesOnAfterRestore) {
    tk::IconTree t = world();
    tk::TreeIcon& m = motion(t, 3, {.kind = 1, .concurrency = 2});
    m.attrs.push_back(tk::tk_attr_bytes(EXANIM_ATTR_PATH, stored_path({{{20, 20, 0}, {20, 120, 1}, {120, 120, 1}, {220, 20, 0}}})));
    expr(m, EXANIM_EXPR_RATE, "2");
    ASSERT_GT(start_shown(t), 0);
    exanim_start_motion(id(3));
    after(500);
    const Point before = centre();
    ASSERT_EQ(ex_save_state(1), 0);
    // Stored records hold no handles.
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(EXMOTION_TIMED, state());
    const ExmotionTimed restored = timed();
    EXPECT_EQ(4, restored.path.count);
    EXPECT_GT(restored.path.length, 300);
    EXPECT_EQ(before.x, centre().x);
    EXPECT_EQ(before.y, centre().y);
    after(1600);
    after(1);
    EXPECT_EQ(EXMOTION_IDLE, state());
    EXPECT_EQ(220, centre().x);
    EXPECT_EQ(20, centre().y);
}

TEST_F(MotionWorld, ADragRestoredFromARunEnds) {
    tk::IconTree t = world();
    ASSERT_GT(start_shown(t), 0);
    static ExmotionDragState s;
    const uint32_t drag = drag_along_line(&s);
    ASSERT_NE(0u, drag);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    exmotion_drop_drag_state(drag);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(EXMOTION_IDLE, state());
    EXPECT_EQ(0, get_int(SVID_Dragging, id(2)));
}

}  // namespace
}  // namespace kerntest
