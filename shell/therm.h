// The progress window (a modeless dialog with a "ThermometerClass" bar and
// an optional Cancel or Stop button, pumped by the operation itself) and
// the delayed, animated wait cursor.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

// Thermometer messages.
constexpr pf::UINT THERM_SET_VALUE = pf::WM_USER + 1;
constexpr pf::UINT THERM_SET_RANGE = pf::WM_USER + 2;   // lParam: two i32, minimum and maximum
constexpr pf::UINT THERM_ADD = pf::WM_USER + 3;
constexpr pf::UINT THERM_FILL = pf::WM_USER + 4;
// Its extra bytes: value, minimum, maximum.
constexpr int THERM_VALUE = 0, THERM_MIN = 4, THERM_MAX = 8;

int therm_register_class(pf::HINSTANCE instance);
// The filled width of a bar of the inner width.
int therm_bar_width(int32_t value, int32_t minimum, int32_t maximum, int inner_width);

int therm_open(const char* first_line, int32_t minimum, int32_t maximum, int show_button, int template_id);
void therm_close();
// Serves the waiting messages; 1 when the work is to stop (Cancel was
// pressed, or the run is ending).
int therm_pump();
void therm_set_range(int32_t minimum, int32_t maximum);
void therm_set_value(int32_t value, const char* second_line);
void therm_set_text(const char* second_line);
void therm_set_title(const char* text);
pf::HWND therm_dialog();

void waitcurs_begin();
void waitcurs_animate();
void waitcurs_end();
// What the end of the last busy period shows: the presentation's requested
// cursor once it exists (null: the arrow).
void waitcurs_set_restore(void (*restore)());
int waitcurs_frame();   // 101..104 once shown, 100 before
int waitcurs_count();
