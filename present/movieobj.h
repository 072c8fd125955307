// Movies as display objects: a bitmap-frame movie or an external movie
// stepped one frame per idle tick (message 15), timed by the record's
// stopwatch.  The frames themselves come from the movie code; until it
// exists they come from hooks that tests fill.
//
// Kind data: 50 u32 movie block (its first u16 the kind), 54 u8 paused,
// 55 u8 ended, 56 u16 repeat limit (0: for ever), 58 u16 repeats done,
// 60 i32 current, 64 last, 68 start, 72 end, 76 unused, 80 duration,
// 84 timed flag, 88 stopwatch (u32 time, u8 hold, u8 stopped, i32 user
// flag), 98 u8 flags (0x08 hold), 100 u16 display mode, 102 u32 time of
// the last step.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "shell/clk.h"

constexpr int MOVIE_OFF_BLOCK = 50, MOVIE_OFF_PAUSED = 54, MOVIE_OFF_ENDED = 55, MOVIE_OFF_REPEAT_LIMIT = 56,
              MOVIE_OFF_REPEATS = 58, MOVIE_OFF_CURRENT = 60, MOVIE_OFF_LAST = 64, MOVIE_OFF_START = 68,
              MOVIE_OFF_END = 72, MOVIE_OFF_DURATION = 80, MOVIE_OFF_TIMED = 84, MOVIE_OFF_WATCH = 88,
              MOVIE_OFF_FLAGS = 98, MOVIE_OFF_MODE = 100, MOVIE_OFF_STEP_TIME = 102;
constexpr uint16_t MOVIE_RECORD_SIZE = 106;
constexpr uint16_t MOVIE_KIND_FRAMES = 0x1002, MOVIE_KIND_EXTERNAL = 0x2000;
constexpr uint8_t MOVIE_FLAG_HOLD = 0x08;

// The frames of a bitmap-frame movie: drawing one at the bounds' corner,
// the rect it covers (false: the whole movie), and freeing them.
struct MovieFrameHooks {
    void (*draw)(MemHandle movie, int32_t frame, pf::HDC dc, const Rect& bounds) = nullptr;
    bool (*frame_rect)(MemHandle movie, int32_t frame, Rect* out) = nullptr;
    void (*release)(MemHandle movie) = nullptr;
};
void movieobj_set_frame_hooks(const MovieFrameHooks* hooks);

int32_t movieobj_proc(uint8_t* record, int code, DisplayMessage* msg);
void dobj_movie_set_frame(uint8_t* record, int32_t frame);

struct MovieSetup {
    MemHandle block = 0;
    uint16_t repeat_limit = 0;
    int32_t start = 0, end = 0, last = 0, duration = 0;
    int timed = 0;
    uint16_t display_mode = 0;
};
void movieobj_init(uint8_t* out, const Rect& bounds, const MovieSetup& setup, uint16_t flags);
// The stopwatch kept in the record, read and written field by field.
Stopwatch movieobj_get_watch(const uint8_t* record);
void movieobj_put_watch(uint8_t* record, const Stopwatch& sw);
