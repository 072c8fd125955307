// Presentation-window placement.
#include "shell/wndpt.h"

#include <cstdlib>

#include "shell/mainwnd.h"
#include "shell/util.h"
#include "shell/wnd.h"

using namespace pf;

namespace {

// Works out where the presentation window goes and how large it is, then moves it there. The
// settings kept here and a WndptEnv measured from the live window go into wndpt_compute, which
// changes no window; wndpt_place_window applies its answer. Title bar changes, maximising beside
// the task bar and the older system metrics are handled separately, each with its own state flag.
// wndpt_park takes the metrics snapshot that wndpt_restore_metrics later puts back, and wndpt_free
// restores them before it clears the settings.
WndptSettings g_settings;
// Supplies the attribute blocks for wndpt_get_icon_rect, which answers 0 for every icon while no
// reader is set.
WndptAttrReader g_attr_reader = nullptr;
// Set only around the ShowWindow call in wndpt_maximise_for_task_bar, to make wndpt_minmax_info
// leave the system's own limits alone.
int g_maximising = 0;
int g_task_bar_max = 0;
// The system's non-client metrics as they were before the older look was
// forced, and whether it is in force.
NONCLIENTMETRICS g_saved_metrics;
int g_saved_valid = 0;
int g_win31_on = 0;

void save_metrics() {
    // Read into a local first, so a failed call leaves an earlier snapshot intact.
    NONCLIENTMETRICS m;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
        g_saved_metrics = m;
        g_saved_valid = 1;
    }
}

struct OptionSize {
    int option, cx, cy;
};
// Searched by option number, not by index, so the order is free. Options 1 and 2 are absent
// because wndpt_option_size handles them outside the table.
constexpr OptionSize kSizes[] = {
    {0, 512, 342},  {3, 640, 480},  {4, 640, 350},  {5, 800, 600},   {6, 1024, 768},
    {7, 512, 384},  {8, 640, 400},  {9, 640, 400},  {10, 640, 480},  {11, 512, 384},
    {12, 640, 480}, {13, 640, 870}, {14, 832, 624}, {15, 1152, 870},
};

}  // namespace

// Option 1 is the whole screen; above 15 it is the main window's client area less a frame on each
// side, so 800 x 600 with 4 pixel frames gives 792 x 592.
SIZE wndpt_option_size(int option, const WndptEnv& env) {
    if (option == 1) return SIZE{env.screen_cx, env.screen_cy};
    if (option > 15)
        return SIZE{env.main_client_cx - 2 * env.frame_cx, env.main_client_cy - 2 * env.frame_cy};
    for (const OptionSize& o : kSizes)
        if (o.option == option) return SIZE{o.cx, o.cy};
    return SIZE{640, 480};   // option 2 without a stored rectangle
}

// Only the height decides. On a 1024 x 768 screen with a 19 pixel caption the limit is 744, so the
// 640 x 870 of option 13 counts as filling it despite its width. Option 2 never does.
int wndpt_fills_screen(const WndptSettings& s, const WndptEnv& env) {
    if (s.option == 2) return 0;
    return wndpt_option_size(s.option, env).cy >= env.screen_cy - env.caption - 5;
}

// *out is not an ordinary rect: left and top hold the position, right and bottom hold the width
// and height. Callers must not pass it to functions that expect edges.
int wndpt_get_window_setting(const WndptSettings& s, const WndptEnv& env, RECT* out) {
    int x, y;
    SIZE size;
    if (s.has_stored) {
        x = s.stored[0];
        y = s.stored[1];
        size = s.option == 2 ? SIZE{std::abs(s.stored[2]), std::abs(s.stored[3])} : wndpt_option_size(s.option, env);
    } else {
        // Option 2 has no size of its own without a stored rectangle, so it borrows the 640 x 480
        // of option 3.
        size = wndpt_option_size(s.option == 2 ? 3 : s.option, env);
        x = -1;
        y = env.main_client_top - 1;
    }
    if (wndpt_fills_screen(s, env)) x = y = -1;
    // The title bar's room comes out of the height: 480 with a 19 pixel caption becomes 462. A
    // stored option 2 rectangle is exempt and keeps its height.
    if ((!s.has_stored || s.option != 2) && s.title_bar) size.cy -= env.caption - 1;
    *out = RECT{x, y, size.cx, size.cy};
    return s.has_stored;
}

// Turns settings and measurements into an outer window position and size. For a minimised window
// only `stop` is set, and the rest stays 0. `center` tells the caller to ignore x and y and centre
// the window after sizing it.
WndptPlacement wndpt_compute(const WndptSettings& s, const WndptEnv& env) {
    WndptPlacement p{0, 0, 0, 0, 0, 0};
    int mx = env.frame_margin, my = env.frame_margin;
    DWORD style = env.style;
    int caption_removed = 0;
    if (!s.title_bar && !s.menu_bar) {
        mx = my = 1;
        caption_removed = (style & WS_CAPTION) == WS_CAPTION;
        // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so taking off only the latter leaves a
        // thin border, which is why the margins drop to 1.
        style &= ~(WS_DLGFRAME | WS_SYSMENU);
    }
    RECT set;
    wndpt_get_window_setting(s, env, &set);
    int x = set.left, y = set.top, w = set.right, h = set.bottom;
    RECT r;
    if (wndpt_fills_screen(s, env)) {
        // A width that reaches the screen's pushes the left frame out of view. While suspended,
        // the client corner itself goes to 0 through wnd_rect_for_client_at.
        if (w >= env.screen_cx) x = env.suspended ? 0 : -mx;
        if (h >= env.screen_cy) y = env.suspended ? 0 : -my;
        // Comes after the height test on purpose: a menu without a title bar is pushed above the
        // screen's top edge whatever y was chosen before.
        if (s.menu_bar && !s.title_bar) y = -env.menu;
        if (env.suspended) wnd_rect_for_client_at(style, 0, x, y, w, h, &r);
        else wnd_rect_for_client(style, 0, x, y, w, h, &r);
    } else {
        // env.menu is one more than the system's menu height, so for a system height of 19 an
        // ordinary menu takes 20 pixels and an overlay menu 19.
        if (s.menu_bar) h -= s.overlay_menu ? env.menu - 1 : env.menu;
        wnd_rect_for_client(style, 1, x, y, w, h, &r);
    }
    if (env.minimised) {
        p.stop = 1;
        return p;
    }
    p.x = r.left;
    p.y = r.top;
    p.cx = r.right - r.left;
    p.cy = r.bottom - r.top;
    // The window still has its caption at this point, so it is made taller and higher by that
    // amount. With a one pixel border, wndpt_set_title_bar takes off exactly as much when it
    // removes the caption.
    if (caption_removed) {
        p.y -= env.caption - 1;
        p.cy += env.caption - 1;
    }
    if (p.cy - p.y < env.screen_cy || p.cx - p.x < env.screen_cx) {
        p.center = s.center || !s.has_stored;
    } else if (s.title_bar && env.win95_ui) {
        // Leaves the frame outside the screen on all four sides: margin 4 on 640 x 480 gives -4,
        // -4, 648, 488.
        p = WndptPlacement{-mx, -my, env.screen_cx + 2 * mx, env.screen_cy + 2 * my, 0, 0};
    }
    // A popup in a host overrides every position chosen above and is centred in the host's client
    // area: a 640 wide window in one from 0 to 800 gets x 80. Clearing `center` keeps
    // wndpt_place_window from centring it on the screen afterwards.
    if (env.hosted_popup && !IsRectEmpty(&env.host_client)) {
        const RECT& hc = env.host_client;
        p.x = hc.left + (hc.right - hc.left - p.cx) / 2;
        p.y = hc.top + (hc.bottom - hc.top - p.cy) / 2;
        p.center = 0;
    }
    return p;
}

void wndpt_set_settings(const WndptSettings& s) { g_settings = s; }
const WndptSettings& wndpt_settings() { return g_settings; }

int wndpt_get_menu_height() { return main_get_system_metric(SM_CYMENU) + 1; }

// Measures the window as it is now, so the result goes stale once its style or place changes. The
// left frame margin serves for both directions, because the top one would include caption and
// menu. Without a main window the client size is 0 x 0.
WndptEnv wndpt_env_of(HWND hwnd) {
    WndptEnv e;
    e.screen_cx = main_get_system_metric(SM_CXSCREEN);
    e.screen_cy = main_get_system_metric(SM_CYSCREEN);
    e.caption = main_get_system_metric(SM_CYCAPTION);
    e.menu = wndpt_get_menu_height();
    e.frame_cx = main_get_system_metric(SM_CXFRAME);
    e.frame_cy = main_get_system_metric(SM_CYFRAME);
    e.style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    RECT m;
    wnd_get_frame_margins(hwnd, &m);
    e.frame_margin = m.left;
    RECT c{};
    if (HWND main = main_get_window()) {
        GetClientRect(main, &c);
        POINT o{0, 0};
        ClientToScreen(main, &o);
        e.main_client_top = o.y;
    }
    e.main_client_cx = c.right;
    e.main_client_cy = c.bottom;
    e.minimised = IsIconic(hwnd);
    e.win95_ui = util_has_win95_ui();
    return e;
}

// Uses the window's current outer size, so any resizing must come first.
void wndpt_center_on_screen(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // A caption that is still there but about to go counts as gone.
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const int down = !wndpt_title_bar_on() && (style & WS_CAPTION) == WS_CAPTION
                         ? main_get_system_metric(SM_CYCAPTION) - 1 : 0;
    OffsetRect(&r, 0, down);
    int cx = main_get_system_metric(SM_CXSCREEN), cy = main_get_system_metric(SM_CYSCREEN);
    OffsetRect(&r, (cx - (r.right - r.left)) / 2 - r.left, (cy - (r.bottom - r.top)) / 2 - r.top);
    // Kept within reach of the main window's client area; the main window
    // itself is not held to its own old place.
    if (hwnd != main_get_window()) wnd_keep_near_main(&r, 0);
    // A caption about to go lifts the window by its height less 1. wndpt_set_title_bar then lowers
    // the top edge again when the caption is removed, back to r.top if the border is one pixel.
    wnd_move(hwnd, r.left, r.top - down);
}

void wndpt_center_if_asked(HWND hwnd) {
    if (g_settings.center) wndpt_center_on_screen(hwnd);
}

int wndpt_get_presentation_rect(RECT* out) {
    const int stored = wndpt_get_window_setting(g_settings, wndpt_env_of(main_get_window()), out);
    // *out still holds position and size, so this shortens the height by the menu. Only a
    // full-screen presentation (option 1) without a title bar keeps the full height under its
    // menu.
    if (g_settings.menu_bar && (wndpt_title_bar_on() || g_settings.option != 1)) out->bottom -= wndpt_get_menu_height();
    return stored;
}

int wndpt_caption_off_screen() {
    HWND main = main_get_window();
    if (!main || !wndpt_fills_screen(g_settings, wndpt_env_of(main))) return 0;
    RECT r;
    GetWindowRect(main, &r);
    // With a caption and a menu of 19 pixels each, the answer is 1 for a window top above 36. A
    // presentation that does not fill the screen has already answered 0.
    return r.top < main_get_system_metric(SM_CYCAPTION) + main_get_system_metric(SM_CYMENU) - 2 ? 1 : 0;
}

// Adds or removes the caption while the client area keeps its place. A window that still has a
// menu keeps its caption even when asked to hide it, and a popup in a host loses caption and
// border without any move.
void wndpt_set_title_bar(HWND hwnd, int show) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (wndpt_env_of(hwnd).hosted_popup) {
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style & ~WS_CAPTION));
        return;
    }
    const int step = main_get_system_metric(SM_CYCAPTION) - main_get_system_metric(SM_CYBORDER);
    DWORD next = style;
    int dy = 0;
    if (show && !(style & WS_DLGFRAME)) {
        next |= WS_DLGFRAME | WS_SYSMENU;
        dy = -step;
    } else if (!show && (style & WS_DLGFRAME) && !GetMenu(hwnd)) {
        next &= ~(WS_DLGFRAME | WS_SYSMENU);
        // With a step of 18, top 100 and height 300 become 118 and 282, so the bottom stays at
        // 400.
        dy = step;
    }
    // Without this a repeated call would go on to reposition the window for nothing.
    if (next == style) return;
    RECT r;
    wnd_get_window_rect(hwnd, &r);
    // Windows does not recompute the frame on a style change alone; SWP_FRAMECHANGED in the call
    // below makes it do so.
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(next));
    // The bottom edge stays where it was.
    SetWindowPos(hwnd, 0, r.left, r.top + dy, r.right - r.left, r.bottom - r.top - dy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void wndpt_place_window(HWND hwnd, int only_resize) {
    WndptEnv env = wndpt_env_of(hwnd);
    WndptPlacement p = wndpt_compute(g_settings, env);
    if (p.stop) return;
    // A resize leaves a window of the right size where it is, even if the user has moved it.
    // Otherwise a stored position is used as it stands, unless the presentation fills the screen.
    if (only_resize) {
        RECT now;
        GetWindowRect(hwnd, &now);
        if (now.right - now.left == p.cx && now.bottom - now.top == p.cy) return;
        if (!wndpt_fills_screen(g_settings, env) && g_settings.has_stored) {
            p.x = g_settings.stored[0];
            p.y = g_settings.stored[1];
        }
    }
    if (!p.center) wnd_move(hwnd, p.x, p.y);
    // Sizing comes before centring because wndpt_center_on_screen reads the window's size back.
    wnd_set_size(hwnd, p.cx, p.cy);
    if (p.center) wndpt_center_on_screen(hwnd);
}

// Takes the snapshot while the system's own metrics are in force, so it must run before
// wndpt_apply_win31_metrics. The window then waits above the screen's top edge.
void wndpt_park(HWND hwnd) {
    save_metrics();
    g_win31_on = 0;
    SetWindowPos(hwnd, 0, -150, -150, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Windows normally limits a window to about the screen's size; the larger limits let the frame lie
// outside it, as wndpt_compute requires.
void wndpt_minmax_info(MINMAXINFO* info) {
    if (g_maximising || !info) return;
    info->ptMaxSize = POINT{4096, 4096};
    info->ptMaxTrackSize = POINT{4096, 4096};
    info->ptMinTrackSize = POINT{200, 50};
    info->ptMaxPosition.x -= main_get_system_metric(SM_CXFRAME);
    if (g_task_bar_max)
        info->ptMaxPosition.y = -main_get_system_metric(SM_CYFRAME);
    else
        info->ptMaxPosition.y -= main_get_system_metric(SM_CYMENU) + main_get_system_metric(SM_CYCAPTION) +
                                 main_get_system_metric(SM_CYFRAME);
}

// The metrics go back first, while the snapshot is still there. The window registry is released
// here too, so nothing may rely on its lookups afterwards.
void wndpt_free() {
    wndpt_restore_metrics();
    g_saved_valid = 0;
    g_settings = WndptSettings{};
    g_maximising = g_task_bar_max = 0;
    wnd_registry_free();
}

int wndpt_fixed_in_place() { return wndpt_fills_screen(g_settings, wndpt_env_of(main_get_window())); }

// A live host that does not want a separate window overrides the setting, so test this and not
// g_settings.title_bar for what is really shown.
int wndpt_title_bar_on() {
    if (main_host_alive() && !main_host_wants_own_window()) return 0;
    return g_settings.title_bar;
}

int wndpt_win31_metrics_on() { return g_win31_on; }

void wndpt_apply_win31_metrics() {
    if (!util_has_win95_ui()) return;
    if (!g_settings.win31_metrics) {
        wndpt_restore_metrics();
        return;
    }
    // Without the snapshot of the window's creation, the values now in
    // force are the ones to put back.
    if (!g_saved_valid) save_metrics();
    NONCLIENTMETRICS m;
    if (!g_saved_valid || !SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return;
    m.iCaptionHeight = WNDPT_WIN31_CAPTION;
    m.iMenuHeight = WNDPT_WIN31_MENU;
    m.iBorderWidth = WNDPT_WIN31_BORDER;
    // These metrics apply to every program's windows, hence the care to restore them.
    // SPIF_SENDCHANGE announces the change without writing it to the user's profile.
    if (SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_SENDCHANGE)) g_win31_on = 1;
}

// Puts back only the values that still equal the forced ones, so a caption height the user changed
// meanwhile survives. If a system call fails, g_win31_on stays set and a later call can try again.
void wndpt_restore_metrics() {
    if (!g_win31_on) return;
    NONCLIENTMETRICS m;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return;
    if (m.iCaptionHeight == WNDPT_WIN31_CAPTION) m.iCaptionHeight = g_saved_metrics.iCaptionHeight;
    if (m.iMenuHeight == WNDPT_WIN31_MENU) m.iMenuHeight = g_saved_metrics.iMenuHeight;
    if (m.iBorderWidth == WNDPT_WIN31_BORDER) m.iBorderWidth = g_saved_metrics.iBorderWidth;
    if (SystemParametersInfo(SPI_SETNONCLIENTMETRICS, sizeof m, &m, SPIF_SENDCHANGE)) g_win31_on = 0;
}

int wndpt_maximised_for_task_bar() { return g_task_bar_max; }

void wndpt_maximise_for_task_bar(HWND hwnd) {
    if (!wndpt_title_bar_on() || g_task_bar_max) return;
    RECT work, win;
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(hwnd, &win)) return;
    int screen_cy = main_get_system_metric(SM_CYSCREEN);
    // A task bar at the side leaves the work area at full height, which gives 0 and ends here. On
    // a 480 high screen with a 28 pixel bar, only windows taller than 452 go on.
    int bar = screen_cy - (work.bottom - work.top);
    if (bar <= 0 || screen_cy - bar >= win.bottom - win.top) return;
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | static_cast<LONG>(WS_MAXIMIZEBOX));
    // ShowWindow asks for the size limits before it returns, so the flag has to be up exactly for
    // this call.
    g_maximising = 1;
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    g_maximising = 0;
    g_task_bar_max = 1;
}

void wndpt_restore_from_task_bar(HWND hwnd) {
    if (!wndpt_title_bar_on()) return;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_MAXIMIZEBOX));
    g_task_bar_max = 0;
}

// Adds the frame margins, which gives a point relative to the window's corner; `convert` also adds
// the window's position. With margins 4 and 42 and the window at (100,80), (10,10) becomes (14,52)
// or (114,132).
void wndpt_client_to_screen(POINT* point, int convert) {
    HWND main = main_get_window();
    if (!point || !main) return;
    RECT margins{};
    wnd_get_frame_margins(main, &margins);
    point->x += margins.left;
    point->y += margins.top;
    if (convert) {
        RECT w{};
        GetWindowRect(main, &w);
        point->x += w.left;
        point->y += w.top;
    }
}

void wndpt_set_attr_reader(WndptAttrReader reader) { g_attr_reader = reader; }

// The block from the reader belongs to this function and is freed whether or not its contents are
// usable. On failure *out is an empty rect. With `convert_second` 0 the second pair stays as
// stored, which suits a width and height.
int wndpt_get_icon_rect(uint32_t icon, uint16_t tag, RECT* out, int convert, int convert_second) {
    if (!out) return 0;
    *out = RECT{};
    MemHandle block = g_attr_reader ? g_attr_reader(icon, tag) : 0;
    if (!block) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    const bool ok = p && mem_get_size(block) >= 8;
    int32_t v[4] = {};
    // The four values are signed 16-bit numbers; the cast turns 0xFFFF into -1 instead of 65535.
    for (int i = 0; ok && i < 4; ++i) v[i] = static_cast<int16_t>(mem_get_u16(p + 2 * i));
    if (p) mem_unlock(block);
    mem_free(block);
    if (!ok) return 0;
    POINT a{v[0], v[1]}, b{v[2], v[3]};
    if (convert) wndpt_client_to_screen(&a, 1);
    if (convert && convert_second) wndpt_client_to_screen(&b, 1);
    *out = RECT{a.x, a.y, b.x, b.y};
    return 1;
}
