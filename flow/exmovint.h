// Inside the Movie icon: shared by its source files only.
#pragma once
#include <cstdint>
#include <cstring>

#include "flow/exmovie.h"
#include "shell/clk.h"
#include "shell/mem.h"

inline int32_t exmovie_i32(const uint8_t* r, int off) { return static_cast<int32_t>(mem_get_u32(r + off)); }
inline void exmovie_put_i32(uint8_t* r, int off, int32_t v) { mem_put_u32(r + off, static_cast<uint32_t>(v)); }
inline int16_t exmovie_i16(const uint8_t* r, int off) { return static_cast<int16_t>(mem_get_u16(r + off)); }
inline void exmovie_put_i16(uint8_t* r, int off, int32_t v) {
    mem_put_u16(r + off, static_cast<uint16_t>(static_cast<int16_t>(v)));
}
// The rate is kept as the f64's bits, low word first.
inline double exmovie_rate_of(const uint8_t* r) {
    const uint64_t bits = mem_get_u32(r + EXMOVIE_OFF_RATE) |
                          (static_cast<uint64_t>(mem_get_u32(r + EXMOVIE_OFF_RATE + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void exmovie_put_rate(uint8_t* r, double rate) {
    uint64_t bits;
    std::memcpy(&bits, &rate, sizeof bits);
    mem_put_u32(r + EXMOVIE_OFF_RATE, static_cast<uint32_t>(bits));
    mem_put_u32(r + EXMOVIE_OFF_RATE + 4, static_cast<uint32_t>(bits >> 32));
}

// The icon's live movie object with the list locked (unlock with
// exmovie_done), or null with the list unlocked.
uint8_t* exmovie_find(NodeId icon);
void exmovie_done();

// What the setup reads from the icon, evaluated before the record is
// touched (expressions may change the presentation list).
struct ExmovieProps {
    int play_mode = EXMOVIE_MODE_TIMES;
    int32_t count = 1, per_frame = 0;
    int32_t first_value = 1, last_value = 0;
    int has_last = 0;
    double rate_value = 0;
    int has_rate = 0;
    int until_true = 0;
    int wait = 0, full_speed = 0, options = 0;
};
ExmovieProps exmovie_read_props(NodeId icon, int16_t kind, int32_t last_index);
// The setup on the record: play mode, counts, frames, flags, rate, then
// the timing.  `own_rate` is the movie's own (internal: the record's;
// external: the driver's or the reference record's).
void exmovie_apply_setup(uint8_t* record, const ExmovieProps& props, double own_rate);
// The timing on the record (see exmovie_timing); `keep_position` lets an
// external movie seek its driver to the start frame.
void exmovie_apply_timing(uint8_t* record, int keep_position, int until_true);
// The frame clock: the stopwatch restarted so that it stands at the
// current frame (held again when the movie is frozen).
void exmovie_clock_from_current(uint8_t* record);
// The movie's own rate: the internal record's, or for an external movie
// its driver's (else the reference record's).
double exmovie_own_rate(const uint8_t* record);
// Raises a trigger event for the icon: at once, or marked for the next
// pass while the motion task holds the list.
void exmovie_raise(int event, NodeId icon, int now);
