// The learner's pace: the countdown clock of an icon and the piece's
// inactivity time-out.
//
// A countdown clock is the icon's registry object of sub-index 5 (kind 7).
// It holds a stopwatch and a limit; its runtime task (kind 4, arguments
// (owner, 0)) redraws the face and, when the limit is reached, tells the
// owner: a time-limit response is taken, a Decision or a Wait icon ends
// its wait.  Its record goes on after the display-object header:
//   50 the stopwatch (10 bytes), 60 i32 limit in ms, 64 u32 owner icon,
//   68 u8 flags (bit 0 the owner is a response, bit 2 run out).
//
// The inactivity time-out is the runtime task (4, 1, 1) with the period of
// TimeOutLimit: when the learner does nothing for that long, the flow goes
// to the TimeOutGoTo icon.  Module 19 keeps its 16-byte record.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/clk.h"
#include "shell/fix.h"
#include "store/exmsg.h"
#include "store/nd.h"

struct DisplayMessage;

constexpr uint32_t EXCLOCK_HANDLER = 59;
constexpr int EXCLOCK_KIND = 7;
constexpr uint16_t EXCLOCK_RECORD_SIZE = 70;
constexpr int EXCLOCK_OFF_WATCH = 50, EXCLOCK_OFF_LIMIT = 60, EXCLOCK_OFF_OWNER = 64, EXCLOCK_OFF_FLAGS = 68;
constexpr uint8_t EXCLOCK_FOR_RESPONSE = 0x01, EXCLOCK_RUN_OUT = 0x04;
constexpr int EXCLOCK_SIZE = 34;        // the shown clock's square
constexpr int EXCLOCK_RADIUS = 11;      // its face
constexpr int EXCLOCK_SYMBOL = 51;
constexpr uint16_t EXCLOCK_ATTR_PLACE = 7;   // the clock's centre: two i16
// The face's sweep at the limit: 31/32 of a full turn, 16.16 radians.
constexpr Fixed EXCLOCK_FULL_SWEEP = 398908;
// A limit this long or longer redraws every 10 s.
constexpr int32_t EXCLOCK_LONG_LIMIT = 1280128;

constexpr int EXCLOCK_STATE_SIZE = 16;
constexpr int EXCLOCK_VERSION = 16;
// The root's option: the learning-management functions hear of a time-out.
constexpr uint32_t EXCLOCK_PROP_CMI_TIMEOUT = 0x20b0640;
// A response's branch kind; 3 returns from a perpetual response.
constexpr uint32_t EXCLOCK_PROP_BRANCH = 0x1000430;
constexpr int EXCLOCK_SF_TIMEOUT_GOTO = 31105;

// ---- countdown clocks ----
// Creates the icon's clock (nothing when it has one) with its task: 1 when
// the icon has a clock afterwards.  A hidden clock draws nothing.
int exclock_start_clock(NodeId icon, int32_t limit_ms, int show, int for_response);
void exclock_restart(NodeId icon, int32_t limit_ms, int keep_run_out);
void exclock_pause(NodeId icon);
void exclock_resume(NodeId icon);
// While held a clock runs on but cannot run out.
void exclock_hold(NodeId icon);
void exclock_release(NodeId icon);
void exclock_stop_interaction_clock(NodeId interaction);
// The smallest positive time left (ms) among the clocks of the icon and of
// its children; 0 when none.
int32_t exclock_remaining(NodeId icon);
// A clock's task period: limit / 128 ms, at least 1, 10 s for long limits.
int32_t exclock_period(int32_t limit_ms);
// The face's pie for a fraction (16.16, at most 1.0) around a centre: its
// start (twelve o'clock) and end points.
void exclock_pie_points(Fixed fraction, int cx, int cy, pf::POINT* start, pf::POINT* end);
// The clock kind's handler.
int32_t exclock_proc(uint8_t* record, int code, DisplayMessage* msg);
// The handler of task kind 4: a clock's task or the time-out's (1, 1).
int exclock_clock_task(int32_t a, int32_t b);
// A time-limit response is taken: the entry committed, the flow jumps.
void exclock_take_time_limit(NodeId response);

// ---- the inactivity time-out ----
struct ExclockTimeout {
    NodeId target;
    int32_t limit_ms;
};
// The target and the limit; the time-out counts as set when both are not 0.
ExclockTimeout exclock_timeout_settings();
int exclock_timeout_is_set();
// An icon that is not one of the piece's clears the target.
void exclock_set_timeout_target(NodeId icon);
void exclock_set_timeout_limit(double seconds);
double exclock_get_timeout_limit();
double exclock_get_timeout_remaining();
void exclock_start_timeout();
void exclock_stop_timeout();
int exclock_timeout_running();
// The learner acted (restart) or the loop came round (start when not
// running); both only while the time-out is set, the run not suspended and
// a presentation window exists.
void exclock_timeout_activity();
void exclock_timeout_ensure();
// One tick of the time-out's task: 1 keeps it.
int exclock_timeout_task();
// Module 19.
int exclock_state(ModuleStateMessage* message);

// Joins the run: the clock kind, task kind 4, module 19, the variables,
// TimeOutGoTo and the hooks of the dispatch step, the idle loop,
// Initialize and the Decision.  0, or -1 when a table is full.
int exclock_register();
void exclock_unregister();
