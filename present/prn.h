// Printing the screen: the default printer's settings kept between prints,
// its properties dialog, and a picture of the screen or of the program's
// window printed on it, scaled to the printer's resolution and shrunk to
// fit the page, with a cancel dialog while it prints.
#pragma once
#include <cstdint>

#include "platform/print/print.h"

constexpr int PRN_ALERT = 36;
// Alert 36's variants.
constexpr int PRN_NO_PRINTER = 1, PRN_NO_COMMUNICATION = 2, PRN_NO_DISK = 3, PRN_NO_SPOOL_MEMORY = 4,
              PRN_NO_TOOLS = 5, PRN_NO_BITBLT = 6;
constexpr int PRN_DIALOG_CANCEL = 223, PRN_STRING_PRINTING = 3362;
constexpr int PRN_PART_MAX = 80;   // bytes of each part of the default printer's entry

// The default printer's name, driver and port from the Windows settings
// ("windows"/"device"): split at the first two commas, blanks after each
// comma skipped.  0 when a part is missing or longer than PRN_PART_MAX.
struct PrnDevice {
    char name[PRN_PART_MAX + 1] = {};
    char driver[PRN_PART_MAX + 1] = {};
    char port[PRN_PART_MAX + 1] = {};
};
int prn_default_printer(PrnDevice* out);
int prn_parse_device(const char* text, PrnDevice* out);

// Opens the default printer (kept open), keeps its settings and shows its
// properties dialog on them; 1 when the user confirmed, else 0 (after
// alert 36 variant 1 on a failure).
int prn_setup();
// Closes the printer and drops the kept settings.
void prn_release();
// WM_WININICHANGE for `section` ("windows", any case, or none): the kept
// settings stay only while they are the same printer's, of the same sizes
// and driver version.
void prn_on_settings_changed(const char* section);
// The kept settings (null when none).
const pf::DEVMODEA* prn_kept_settings();
// A printer DC of the default printer with the kept settings; 0 when none.
pf::HDC prn_printer_dc();

// Prints the screen (or, unless asked for the whole screen, the program's
// top window); 1 when the page was sent, 0 when the request ended.
int prn_print_screen(int whole_screen);

// The scale from screen pixels to printer pixels: LOGPIXELS / 96 on each
// axis, shrunk to 99 % of the fitting size when the reference size does
// not fit the page with 1 % to spare.  0 for a zero-sized reference.
int prn_scale(int logx, int logy, int page_w, int page_h, int ref_w, int ref_h, double* x, double* y);

// The main window's settings message (WM_WININICHANGE); never taken.
int prn_window_message(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
