// Motion and animation.  Display objects move three ways: a Motion icon
// moves another icon's object (at once or over time, to a point, along a
// path, to a point on a line or in an area, and again whenever its
// expressions change when it is perpetual); the learner drags an object
// along a track or inside a rectangle; and animated objects are stepped
// by the same periodic motion task.  The motion state lives in the
// registry tail of each object (flow/exobj.h):
//
//   motion state (i32): 0 timed motion, 1 dragged, 2 idle
//   position record, 40 bytes: u32 the icon that last positioned the
//     object, i32 its position on its path or line (16.16), f64 x start,
//     x end, y start, y end (the range expressions last evaluated)
//   timed record, 46 bytes: i32 duration (ms), Stopwatch (10 bytes),
//     i32 start, end and current fraction, i32 loop flag, the path (16)
//   drag record, 54 bytes: i32 track kind (1 path, 2 rectangle), i32 grab
//     offset x and y, i32 left, top, right, bottom, u32 id of the drag
//     state (saved as 0), 6 bytes of the click tracker, the path (16)
//
// Paths inside the tail hold a block handle in memory; the run state
// saves them as attached data under sub-keys -1 (timed) and -2 (track).
#pragma once
#include <cstdint>

#include "flow/exobj.h"
#include "present/curve.h"
#include "script/ev.h"
#include "shell/clk.h"

constexpr int EXMOTION_TIMED = 0, EXMOTION_DRAGGED = 1, EXMOTION_IDLE = 2;
constexpr int EXMOTION_POSITION_SIZE = 40, EXMOTION_TIMED_SIZE = 46, EXMOTION_DRAG_SIZE = 54;
constexpr int32_t EXMOTION_SUBKEY_TIMED = -1, EXMOTION_SUBKEY_TRACK = -2;

// Motion icon settings (node properties) and attributes.
constexpr uint32_t EXANIM_PROP_KIND = 5;            // 0 point, 1 whole path, 2 path to a value, 3 line, 4 area
constexpr uint32_t EXANIM_PROP_CONCURRENCY = 0x200020C;  // 0 wait; 2, 3 perpetual
constexpr uint32_t EXANIM_PROP_RANGE = 0x2000003;   // 0 clamp, 1 wrap, 2 free
constexpr uint32_t EXANIM_PROP_SPEED = 0x2010780;   // the rate is a speed
constexpr uint16_t EXANIM_ATTR_TARGET = 12, EXANIM_ATTR_PATH = 15, EXANIM_ATTR_LINE = 16;
constexpr uint16_t EXANIM_EXPR_RATE = 1012, EXANIM_EXPR_LAYER = 1013, EXANIM_EXPR_CONDITION = 1024,
                   EXANIM_EXPR_X = 1025, EXANIM_EXPR_Y = 1026, EXANIM_EXPR_X_START = 1027,
                   EXANIM_EXPR_Y_START = 1028, EXANIM_EXPR_X_END = 1029, EXANIM_EXPR_Y_END = 1030;

struct ExmotionPosition {
    NodeId icon = 0;
    int32_t position = 0;
    double x_start = 0, x_end = 0, y_start = 0, y_end = 0;
};

struct ExmotionTimed {
    int32_t duration = 0;
    Stopwatch clock{};
    int32_t start = 0, end = 0, current = 0;
    int32_t loop = 0;
    PathRecord path;
};

struct ExmotionDrag {
    int32_t kind = 0;   // 1 along the path, 2 inside the rectangle
    int32_t grab_x = 0, grab_y = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t state = 0;   // the drag state's id (exmotion_add_drag_state)
    uint8_t tracker[6] = {};
    PathRecord path;
};

// The click tracker's side of a drag: its end flag is set when the path's
// end is reached, and `moved` is called after each move.  Records refer to
// it by id, never by address.
struct ExmotionDragState {
    int32_t end_flag = 0;
    void (*moved)(ExmotionDragState* state) = nullptr;
    void* user = nullptr;
};
// An id for the state (0 when the table is full); drop it when the drag ends.
uint32_t exmotion_add_drag_state(ExmotionDragState* state);
void exmotion_drop_drag_state(uint32_t id);

// ---- the motion area of a record ----
int32_t exmotion_state_of(const uint8_t* record);
void exmotion_get_position(const uint8_t* record, ExmotionPosition* out);
void exmotion_set_position(uint8_t* record, const ExmotionPosition& position);
// The position record with its position word as the motion has it now:
// the timed fraction in state 0, the path fraction nearest the centre in
// state 1.
void exmotion_get_object_motion(uint8_t* record, ExmotionPosition* out);
// 1 while in state 0 (a copy whose path the record still owns).
int exmotion_get_timed(const uint8_t* record, ExmotionTimed* out);
// Null stops the motion; a record is copied in (taking its path) and an
// idle or dragged object begins a timed motion.
void exmotion_set_timed(uint8_t* record, const ExmotionTimed* timed);
int exmotion_get_drag(const uint8_t* record, ExmotionDrag* out);
void exmotion_set_drag(uint8_t* record, const ExmotionDrag& drag);
// clk_control on the timed motion's stopwatch.
void exmotion_control_clock(uint8_t* record, int operation);
// Moves the object's rectangle so that its top-left is (x, y).
void exmotion_move_to(int32_t x, int32_t y, uint8_t* record);
// Called after each move with the moved object's icon and sub-index; the
// media layer fills it (null: nobody is told).
using ExmotionMovedHook = void (*)(NodeId icon, uint16_t sub);
void exmotion_set_moved_hook(ExmotionMovedHook hook);
// The object's centre moved to (x, y), when it is not there already.
void exmotion_move_centre(int32_t x, int32_t y, uint8_t* record);
int exmotion_get_base_rect(NodeId icon, uint16_t sub, Rect* out);

// ---- drags ----
// The constrained point of a track for the mouse at (x, y).
Point exmotion_track_point(ExmotionDrag* track, int32_t x, int32_t y);
int32_t exmotion_track_fraction(ExmotionDrag* track, int32_t x, int32_t y);
// Every dragged object follows the mouse; then one motion step runs.
void exmotion_drag_to(int32_t x, int32_t y);
// Every dragged object keeps its path fraction and ends its drag.
void exmotion_stop_all();

// ---- the task and the tempo ----
void exmotion_start_task();
void exmotion_stop_task();
// Starts the motion task when some object is moving or animated (a run
// resumed or restored mid-motion).  The task ends itself once nothing
// moves, but it runs only while the flow runs, so it is never started for
// nothing: a due task would keep the idle loop's timer armed.
void exmotion_resume_task();
// The task's step: 1 while something moves (or notices are wanted).
int exmotion_step();
// Reads GlobalTempo: the notice period is 1000 / tempo ms.
void exmotion_update_tempo();
// Who hears the tempo's notices (the plug-in timer clients): a hook that
// answers 1 when clients are registered, called with `send` 1 to notify.
void exmotion_set_notice_hook(int (*hook)(int send));
uint32_t exmotion_notice_period();

// The registry's motion hooks and the task kind (by exanim_register).
void exmotion_install_hooks();
void exmotion_remove_hooks();

// ---- Motion icons ----
// 1 when the flow must wait for the motion to end.
int exanim_start_motion(NodeId motion_icon);
void exanim_move_object(NodeId icon, uint16_t sub, int32_t x, int32_t y, int32_t duration);
void exanim_motion_finished(NodeId motion_icon);
void exanim_on_trigger(NodeId motion_icon, int attribute, const ScriptValue* value, int32_t data);
// Positioning kinds 3, 4 and 2: 1 with the point.  The range mode is the
// icon's beyond-range handling.
int exanim_point_on_line(NodeId icon, int range, Point* out, ExmotionPosition* position);
int exanim_point_in_area(NodeId icon, int range, Point* out, ExmotionPosition* position);
int exanim_point_on_path(NodeId icon, int range, Point* out, ExmotionPosition* position);
// A 16.16 value after beyond-range handling (0 clamp, 1 wrap, 2 free).
int32_t exanim_apply_range(int32_t value, int range);
// The 16.16 fraction of (current - start) / (end - start), truncated and
// clamped to 32 bits (1.0 when start and end are equal).
int32_t exanim_fraction(double current, double start, double end);
// A duration in ms from the rate: as a speed (seconds per 72 pixels over
// |end - start| of the path), else in seconds; truncated and clamped.
int32_t exanim_duration(double rate, int speed, int32_t start, int32_t end, int32_t path_length);

// The Motion icon's executor.
struct KernelMessage;
int exnodes_motion(KernelMessage* message);

// Module start: the task kind, trigger kind 6, the registry's motion
// hooks, the system variables and the executor.  0, or -1 when the
// variable owners are full.
int exanim_register();
void exanim_unregister();
