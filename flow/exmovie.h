// The Movie icon: a movie shown as a registry display object (icon, 0)
// and played frame by frame by the movie display object's step (message
// 15 from the motion task).  This module decides what is played: which
// frames, in which direction, at which rate, how often or until when,
// when the flow may go on, how live property changes apply (trigger kind
// 4), and it answers the media queries of Movie icons.
//
// An internal movie is a bitmap-frame movie stored in the library icon
// (attribute 28); an external one is a movie file named by the icon and
// played by a driver (reference record, attribute 33).
//
// The object's record is the movie display object's (present/movieobj.h)
// followed by the play state below, then the registry's tail.  The movie
// object's fields hold the count (repeat limit), cycle counter, done flag,
// paused flag, start, end, current and last frame, duration, the
// full-speed flag (its one-frame-per-step mode), the stopwatch and the
// stopped flag (hold).
#pragma once
#include <cstdint>

#include "flow/exk.h"
#include "present/dobj.h"
#include "present/movieobj.h"
#include "script/ev.h"
#include "store/nd.h"

// Display-object handler ids and the registry's kind slots of both kinds.
constexpr uint32_t EXMOVIE_HANDLER_INTERNAL = 54, EXMOVIE_HANDLER_EXTERNAL = 55;
constexpr int EXMOVIE_SLOT_INTERNAL = 2, EXMOVIE_SLOT_EXTERNAL = 9;

// Live properties: first and last frame (1-based), rate, times, until,
// per-frame count, layer, the movie source.
constexpr uint16_t EXMOVIE_EXPR_FIRST = 1014, EXMOVIE_EXPR_LAST = 1015, EXMOVIE_EXPR_RATE = 1016,
                   EXMOVIE_EXPR_TIMES = 1017, EXMOVIE_EXPR_UNTIL = 1018, EXMOVIE_EXPR_PER_FRAME = 1019,
                   EXMOVIE_EXPR_LAYER = 1044, EXMOVIE_EXPR_SOURCE = 1700;
// Icon-type part: play mode (byte 4 bits 0-3), concurrency (byte 5 bits
// 3-4: 0 wait, 2 perpetual), screen only (byte 5 bit 2), the two display
// options (byte 5 bits 1 and 0), the draw mode (byte 5 bits 5-7, read from
// the library icon), full speed (byte 6 bit 6); property 9 keeps the
// object from being erased automatically.
constexpr uint32_t EXMOVIE_PROP_PLAY_MODE = 0x0204000F, EXMOVIE_PROP_CONCURRENCY = 0x02050318,
                   EXMOVIE_PROP_SCREEN_ONLY = 0x02050204, EXMOVIE_PROP_OPTION_A = 0x02050102,
                   EXMOVIE_PROP_OPTION_B = 0x02050001, EXMOVIE_PROP_DRAW_MODE = 0x020505E0,
                   EXMOVIE_PROP_FULL_SPEED = 0x02060640, EXMOVIE_PROP_NO_AUTO_ERASE = 9;
constexpr uint16_t EXMOVIE_ATTR_INTERNAL = 28, EXMOVIE_ATTR_EXTERNAL = 33, EXMOVIE_ATTR_POSITION = 5;
constexpr int EXMOVIE_PERPETUAL = 2;
// Play modes.
enum : int {
    EXMOVIE_MODE_TIMES = 1, EXMOVIE_MODE_UNTIL = 2, EXMOVIE_MODE_MOTION = 3, EXMOVIE_MODE_MOTION_FRAMES = 4,
};
// Rates: the cap, and the default of a full-speed internal movie.
constexpr double EXMOVIE_RATE_CAP = 240.0, EXMOVIE_RATE_FULL_SPEED = 9999.0;

// exmovie_show's answers.
enum : int {
    EXMOVIE_OTHER_FORMAT = 0, EXMOVIE_FILE_MISSING = 1, EXMOVIE_DRIVER_FAILED = 2, EXMOVIE_PLAYING = 3,
    EXMOVIE_DONE = 4, EXMOVIE_CANNOT_LOAD = 5,
};
// The external movie driver alert and its silencing button.
constexpr int EXMOVIE_ALERT_DRIVER = 101;

// ---- the play state after the movie object's fields ----
constexpr int EXMOVIE_OFF_KIND = 106,        // i16 1 external, 2 internal
    EXMOVIE_OFF_FILE = 108,                  // i16 file of the library icon
    EXMOVIE_OFF_PLAY_MODE = 110,             // i16
    EXMOVIE_OFF_VARIANT = 112,               // i16 play mode 5 or 6, else 0
    EXMOVIE_OFF_PER_FRAME = 114,             // i16
    EXMOVIE_OFF_FIRST = 116,                 // i32 first frame (0-based, clamped)
    EXMOVIE_OFF_LAST_FRAME = 120,            // i32 last frame
    EXMOVIE_OFF_RATE = 124,                  // f64 bits, frames per second
    EXMOVIE_OFF_WAIT = 132,                  // i32 the flow waits for the end
    EXMOVIE_OFF_OPTIONS = 136,               // i32 bit 0 option A, bit 1 option B
    EXMOVIE_OFF_FROZEN = 140,                // i32
    EXMOVIE_OFF_DRAW_MODE = 144,             // i16 the library icon's draw mode
    EXMOVIE_OFF_RESERVED = 146,              // i32 -1 at each setup
    EXMOVIE_OFF_MOTION_SEEN = 150;           // i32 the motion state the timing last saw
constexpr uint16_t EXMOVIE_RECORD_SIZE = 154;
constexpr int16_t EXMOVIE_EXTERNAL = 1, EXMOVIE_INTERNAL = 2;

// ---- timing ----
// What the timing of a movie starts from.
struct ExmovieTimingIn {
    int play_mode = EXMOVIE_MODE_TIMES;
    int motion_state = 2;          // the registry tail's motion state (2 idle)
    int32_t motion_duration = 0;   // the timed motion's duration, ms
    int32_t per_frame = 0;
    int32_t count = 1;
    int32_t first = 0, last = 0;   // 0-based, clamped
    double rate = 0;
    int full_speed = 0;
    int32_t current = -1;          // -1: no frame shown yet
    int until_true = 0;            // mode 2: the until condition holds now
};
// What it decides.  With `motion_ended` only `done` and `current` count:
// the movie ended with its motion and nothing else changes.
struct ExmovieTiming {
    int motion_ended = 0;
    int32_t start = 0, end = 0;
    int backwards = 0;
    double rate = 0;               // capped to 240
    int stopped = 0;               // the rate is 0
    int32_t duration = 0;          // ms from start to end; 0: untimed
    int32_t count = 0;
    int32_t current = -1;
    int go_to_start = 0;           // the current frame lies outside start..end
    uint32_t elapsed = 0;          // the stopwatch's start when going on inside
    int done = 0;
};
ExmovieTiming exmovie_timing(const ExmovieTimingIn& in);
// The frames played: properties 1014 and 1015 as evaluated (1-based),
// clamped to the movie; a last frame of 0 without a stored 1015 is the
// whole movie.
void exmovie_frame_range(int32_t first_value, int32_t last_value, int32_t last_index, int has_last_property,
                         int32_t* first, int32_t* last);
// The rate: the evaluated 1016, or the movie's own rate when that is 0
// and the icon stores no 1016.
double exmovie_choose_rate(double value, int has_rate_property, double own_rate);
// Stopwatch milliseconds that put the frame clock at `current` of a
// movie playing from `start` at `rate` (0 for the start or an untimed
// movie).
uint32_t exmovie_elapsed_at(int32_t start, int32_t current, double rate, int32_t duration);

// ---- the icon ----
int exmovie_play(NodeId icon);
int exmovie_show(NodeId icon);
int exmovie_restart(NodeId icon);
int exmovie_freeze(NodeId icon, int freeze);
int exmovie_seek(NodeId icon, int32_t frame);
int32_t exmovie_get_position(NodeId icon);
int exmovie_is_playing(NodeId icon);
int32_t exmovie_get_length(NodeId icon);
int32_t exmovie_get_rate(NodeId icon);
void exmovie_set_layer_once(NodeId icon, int32_t layer);
// 1 for a live registry record of either movie kind.
int exmovie_is_movie(const uint8_t* record);
// The error behind the last answer 5 of exmovie_show: 8 memory, 5000 a
// damaged movie, 0 when the registry reported its own failure.
int exmovie_last_error();

// Display-object handlers and the trigger handler of kind 4.
int32_t exmovie_internal_proc(uint8_t* record, int code, DisplayMessage* msg);
int32_t exmovie_external_proc(uint8_t* record, int code, DisplayMessage* msg);
void exmovie_trigger_handler(NodeId icon, int property, const ScriptValue* value, int32_t data);

// The Movie icon's executor.
int exnodes_movie(KernelMessage* message);
// What the executor asks of the interaction layer: a pending response
// erase finished, plug-in events held and given back around an event
// response.  Unset ones do nothing.
struct ExmovieInputHooks {
    void (*finish_response_erase)() = nullptr;
    void (*suspend_events)(NodeId response) = nullptr;
    void (*resume_events)(NodeId response, int force) = nullptr;
};
void exmovie_set_input_hooks(const ExmovieInputHooks* hooks);

// Start-up: handlers, kind slots, the executor, trigger kind 4, the
// script services and the system variables.  1 on success.
int exmovie_install();
void exmovie_uninstall();
