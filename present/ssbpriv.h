// The scroll bar's record and geometry, shared by its drawing and its
// mouse tracking (see ssb.h).
#pragma once
#include "present/ssb.h"

// The record lives in a zero-filled movable block and is only ever used in
// memory, so it may hold the callback's and provider's pointers.
struct SsbRecord {
    int32_t left, top, width, height;
    int32_t small_step, large_step;
    int32_t unit;
    int32_t count_less_1;
    int32_t page;
    int32_t position;   // unit-scaled
    int32_t maximum;    // unit x (count - 1)
    int16_t tracking;
    int32_t repeat_tick;
    int16_t pressed;
    pf::HWND window;
    int32_t grab;
    int32_t speed;
    SsbCallback callback;
    void* data;
    SsbBar self;
    int32_t draw_thumb;
    ScrollDcProvider provider;
    int32_t look;
};

// Locks the bar's block for the scope.
class SsbLock {
public:
    explicit SsbLock(SsbBar bar);
    ~SsbLock();
    SsbRecord* operator->() const { return r_; }
    explicit operator bool() const { return r_ != nullptr; }
    SsbLock(const SsbLock&) = delete;
    SsbLock& operator=(const SsbLock&) = delete;

private:
    SsbBar bar_;
    SsbRecord* r_;
};

bool ssb_old(const SsbRecord* r);
int ssb_arrow_height(const SsbRecord* r);
int ssb_thumb_height(const SsbRecord* r);
int ssb_bottom(const SsbRecord* r);
int ssb_track_start(const SsbRecord* r);
int ssb_track_end(const SsbRecord* r);
int ssb_travel(const SsbRecord* r);
int ssb_thumb_offset(const SsbRecord* r);
pf::RECT ssb_thumb_rect(const SsbRecord* r);
pf::RECT ssb_arrow_rect(const SsbRecord* r, int part);   // the old look: the whole box
// The parts' bitmap for the bar's look.
int ssb_bitmap(const SsbRecord* r);
// Draws one arrow (the old look: the box, with the part pressed).
void ssb_draw_arrow(const SsbRecord* r, pf::HDC dc, int part, int pressed);
// Draws the arrows with the part `pressed` (0: none) pressed.
void ssb_draw_arrows(const SsbRecord* r, pf::HDC dc, int pressed);
// Stores the clamped position; with redraw the thumb moves on the screen.
// Then the callback hears of it.
void ssb_apply_pos(SsbBar bar, int32_t position, int redraw);
// A DC to draw in outside ssb_draw, and its release.
pf::HDC ssb_get_dc(const SsbRecord* r, bool* release);
void ssb_release_dc(const SsbRecord* r, pf::HDC dc, bool release);
