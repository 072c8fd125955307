// The painter's state, shared by scr.cpp and scrpaint.cpp.
#pragma once
#include "present/scr.h"

struct ScrBuffer {
    pf::HDC dc = 0;            // only during a paint
    RectList list = 0;
    pf::HBITMAP bitmap = 0;
    pf::HGDIOBJ old_bitmap = 0;
    int off = 0;               // not tried again until buffering is set anew
};

struct ScrState {
    pf::HWND window = 0;
    Rect area{};
    pf::POINT origin{};
    ScrBuffer lower, upper;
    pf::HDC window_dc = 0;
    RectList window_list = 0;
    int last_depth = 0;
    ScrTransition transition = nullptr;
    void (*after_paint)() = nullptr;
    void (*memory_report)(int message, int error) = nullptr;
    int painting = 0;
    int fail_mask = 0;
};
extern ScrState g_scr;

// Deletes the buffer's bitmap (its dc is released first when it has one).
void scr_drop_buffer(ScrBuffer* b);
