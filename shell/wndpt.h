// Placement of the presentation window (the main window) by the piece's
// window settings: the size option, the stored rectangle, title bar, menu
// bar, overlay menu and centring, against the screen.  The computation is a
// pure function of those inputs; wndpt_place_window applies it.
#pragma once
#include <cstdint>

#include "platform/win/win.h"
#include "shell/mem.h"

// The piece's window settings (properties of its root icon).
struct WndptSettings {
    int option = 3;            // size option
    int has_stored = 0;        // a stored rectangle exists
    int16_t stored[4] = {};    // left, top, right, bottom (option 2: width, height in right, bottom)
    int title_bar = 1;
    int menu_bar = 0;
    int overlay_menu = 0;
    int center = 0;
    int win31_metrics = 0;     // the older look: thin frames, 20-pixel caption
};

// What the placement reads from the system and the window.
struct WndptEnv {
    int screen_cx = 640, screen_cy = 480;
    int caption = 0, menu = 0;       // SM_CYCAPTION, menu height (SM_CYMENU + 1)
    pf::DWORD style = 0;             // the window's style
    int frame_margin = 0;            // the window's left frame margin
    int main_client_top = 0;
    int main_client_cx = 0, main_client_cy = 0;   // for options above 15
    int frame_cx = 0, frame_cy = 0;  // SM_CXFRAME, SM_CYFRAME
    int suspended = 0;
    int minimised = 0;
    int win95_ui = 1;
    int hosted_popup = 0;            // hosted without a window of its own
    pf::RECT host_client{};          // the host window's client area (screen)
};

struct WndptPlacement {
    int x, y, cx, cy;    // outer rectangle: corner and size
    int center;          // centre on the screen afterwards
    int stop;            // minimised: nothing to do
};

// The client size of a size option.
pf::SIZE wndpt_option_size(int option, const WndptEnv& env);
int wndpt_fills_screen(const WndptSettings& s, const WndptEnv& env);
// {x, y, client width, client height}; returns whether a stored rectangle exists.
int wndpt_get_window_setting(const WndptSettings& s, const WndptEnv& env, pf::RECT* out);
WndptPlacement wndpt_compute(const WndptSettings& s, const WndptEnv& env);

// The settings of the running piece (set when a piece opens).
void wndpt_set_settings(const WndptSettings& s);
const WndptSettings& wndpt_settings();
WndptEnv wndpt_env_of(pf::HWND hwnd);
void wndpt_place_window(pf::HWND hwnd, int only_resize);
void wndpt_center_on_screen(pf::HWND hwnd);
// Centres only when the piece's centre-on-screen option is on.
void wndpt_center_if_asked(pf::HWND hwnd);
// The placement {x, y, client width, client height}, its height less the
// menu bar's when one is shown; whether a stored rectangle exists.
int wndpt_get_presentation_rect(pf::RECT* out);
// 1 when the window fills the screen with its caption above the top.
int wndpt_caption_off_screen();
// Shows or hides the window's title bar, keeping its bottom edge.
void wndpt_set_title_bar(pf::HWND hwnd, int show);
int wndpt_get_menu_height();
// Parks a new main window off-screen until it is placed.
void wndpt_park(pf::HWND hwnd);
void wndpt_minmax_info(pf::MINMAXINFO* info);
// Frees the placement state; forced metrics are put back first.
void wndpt_free();

// A point of the main window's client area made a screen point (its frame
// margins and, with `convert`, its window position added).
void wndpt_client_to_screen(pf::POINT* point, int convert);
// How the placement reads an icon's attribute: a copy of attribute `tag`
// of `icon` that the caller frees, 0 when it has none.  The node world
// installs it when it is created; until then no icon has one.
using WndptAttrReader = MemHandle (*)(uint32_t icon, uint16_t tag);
void wndpt_set_attr_reader(WndptAttrReader reader);
// A rectangle of four 16-bit numbers in an icon's attribute `tag`, its
// first corner converted when asked and its second corner too when asked;
// 1 when the attribute holds one.
int wndpt_get_icon_rect(uint32_t icon, uint16_t tag, pf::RECT* out, int convert, int convert_second);

// A window that fills the screen is held in place: its caption does not drag.
int wndpt_fixed_in_place();
// The title-bar option; 0 for a hosted player without a window of its own.
int wndpt_title_bar_on();

// The older look: caption height 20, menu height 17 and frame width 1,
// system-wide, while the running piece asks for it.  Applying when the
// piece does not ask restores.  Restoring puts back only the values that
// are still the forced ones (a change the user made meanwhile stays).
constexpr int WNDPT_WIN31_CAPTION = 20, WNDPT_WIN31_MENU = 17, WNDPT_WIN31_BORDER = 1;
void wndpt_apply_win31_metrics();
void wndpt_restore_metrics();
int wndpt_win31_metrics_on();

// An always-on-top task bar (the screen less the work area) that covers
// part of a captioned window makes the window maximised, with a maximise
// box; restoring shows it normally again without one.
void wndpt_maximise_for_task_bar(pf::HWND hwnd);
void wndpt_restore_from_task_bar(pf::HWND hwnd);
int wndpt_maximised_for_task_bar();
