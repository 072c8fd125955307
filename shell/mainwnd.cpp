// The main window "LMWMainClass" and its window procedure.
#include "shell/mainwnd.h"

#include <algorithm>
#include <vector>

#include "platform/ui/dlg.h"
#include "platform/ui/msgbox.h"
#include "shell/mnsys.h"
#include "shell/mode.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/quit.h"
#include "shell/wizard.h"
#include "shell/wnd.h"
#include "shell/wdd.h"
#include "shell/wndpt.h"

using namespace pf;

namespace {

HWND g_main = 0;
int g_quit = 0;
int g_minimise_command = 0;
// Set while the window re-activates the host's top-level window, so that
// the activation messages it sends itself are not handled again.
int g_activation_guard = 0;
// The last activation state the active child palette was told of.
WPARAM g_last_nc_activate = 0;
MainFileOpenCheck g_file_open_check = nullptr;
constexpr const char* kClass = "LMWMainClass";

LRESULT file_open_here(WPARAM atom) {
    char path[261];
    if (!atom || !GlobalGetAtomName(static_cast<ATOM>(atom), path, sizeof path) || !path[0]) return 0;
    return g_file_open_check ? g_file_open_check(path) : 0;
}

LRESULT system_command(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (wp & 0xFFF0) {
    case SC_MINIMIZE:
        g_minimise_command = 1;
        return DefWindowProc(hwnd, msg, wp, lp);
    case SC_MAXIMIZE:
    case SC_RESTORE:
        if (IsIconic(hwnd)) {
            DefWindowProc(hwnd, msg, SC_RESTORE, lp);
            if (!g_minimise_command) wndpt_place_window(hwnd, 0);
        } else if (g_minimise_command) {
            DefWindowProc(hwnd, msg, wp, lp);
        }
        g_minimise_command = 0;
        return 1;
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

// A popup player inside a host keeps the host's top-level window in front
// when it is activated, and stays the active window itself.
LRESULT activate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    int hosted = main_host_alive();
    if (hosted && main_host_wants_own_window()) return DefWindowProc(hwnd, msg, wp, lp);
    HWND host = hosted ? main_host_window() : 0;
    if (LOWORD(wp) == WA_INACTIVE || g_activation_guard || !host || !IsWindow(host))
        return DefWindowProc(hwnd, msg, wp, lp);
    g_activation_guard = 1;
    HWND top = GetAncestor(host, GA_ROOT);
    if (!top) top = host;
    HWND previous = GetForegroundWindow();
    SetForegroundWindow(top);
    ShowWindow(top, SW_SHOWNA);
    if (previous && previous != top) SetForegroundWindow(previous);
    SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
    SendMessage(hwnd, WM_ACTIVATE, wp, lp);
    g_activation_guard = 0;
    return 0;
}

// The palettes keep their captions in step with the main window's: the
// floating palettes it owns take the state first; with none, the active
// child palette (a framework dialog) is told of each change.
LRESULT nc_activate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND t, LPARAM out) {
            reinterpret_cast<std::vector<HWND>*>(out)->push_back(t);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    bool offered = false;
    for (HWND t : tops) {
        LRESULT r = 0;
        if (wdd_is_windoid(t) && GetWindow(t, GW_OWNER) == hwnd && wdd_handle_frame(t, msg, wp, 0, &r)) offered = true;
    }
    HWND child = wnd_get_active_child();
    if (!offered && child && IsWindow(child) && wp != g_last_nc_activate) {
        g_last_nc_activate = wp;
        SendMessage(child, WM_USER + 100, wp, 0);
        SendMessage(child, WM_NCACTIVATE, wp, 0);
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// A double click on the menu bar's left corner (where a system-menu
// bitmap sits when the menu bar has one) closes the window, as a double
// click on a system-menu box does.
bool on_system_menu_corner(HWND hwnd, LPARAM lp) {
    RECT win;
    GetWindowRect(hwnd, &win);
    int x = static_cast<int16_t>(LOWORD(lp));
    const MainDispatchHooks& h = main_dispatch_hooks();
    const int item = h.system_item_width ? h.system_item_width() : 0;
    return x <= win.left + main_get_system_metric(SM_CXBORDER) + item;
}

LRESULT nc_button_down(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (wp == static_cast<WPARAM>(HTCAPTION) && wndpt_fixed_in_place() && !IsIconic(hwnd)) return 1;
    return DefWindowProc(hwnd, msg, wp, lp);
}

// Menu commands: system-menu ids follow the system-command rules; ids of
// the system's own range and notifications from controls are the
// default procedure's.
LRESULT command(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WORD id = LOWORD(wp);
    if (id >= 0xF000) return system_command(hwnd, WM_SYSCOMMAND, id, lp);
    return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

namespace {
MainHostLink g_host_link;
}  // namespace

void main_set_host_link(const MainHostLink* link) { g_host_link = link ? *link : MainHostLink{}; }

int main_host_alive() { return g_host_link.alive ? g_host_link.alive() : 0; }
int main_host_wants_own_window() { return g_host_link.wants_own_window ? g_host_link.wants_own_window() : 0; }
uint32_t main_host_window() { return g_host_link.host_window ? g_host_link.host_window() : 0; }
int main_host_call_pending() { return g_host_link.call_pending ? g_host_link.call_pending() : 0; }

void main_host_set_player_window(uint32_t window) {
    if (g_host_link.set_player_window) g_host_link.set_player_window(window);
}

namespace {
std::vector<MainWindowHandler> g_window_handlers;
}  // namespace

void main_set_window_handler(MainWindowHandler handler) {
    if (!handler) {
        g_window_handlers.clear();
        return;
    }
    if (std::find(g_window_handlers.begin(), g_window_handlers.end(), handler) == g_window_handlers.end())
        g_window_handlers.push_back(handler);
}

void main_remove_window_handler(MainWindowHandler handler) {
    auto it = std::find(g_window_handlers.begin(), g_window_handlers.end(), handler);
    if (it != g_window_handlers.end()) g_window_handlers.erase(it);
}

int main_run_window_handlers(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    int taken = 0;
    // A copy: a handler may install or remove handlers while it runs.
    const std::vector<MainWindowHandler> chain = g_window_handlers;
    for (MainWindowHandler h : chain)
        if (h(hwnd, msg, wp, lp, result)) {
            taken = 1;
            break;
        }
    // The target link sees every message, last; its answer counts only
    // for a message that no handler took.
    LRESULT filtered = 0;
    if (wizard_filter_message(hwnd, msg, wp, lp, &filtered) && !taken) {
        *result = filtered;
        taken = 1;
    }
    return taken;
}

LRESULT main_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT && main_host_call_pending()) {
        ValidateRect(hwnd, nullptr);
        return 0;
    }
    LRESULT result = 0;
    if (main_run_window_handlers(hwnd, msg, wp, lp, &result)) return result;
    switch (msg) {
    case WM_CREATE:
        main_host_set_player_window(hwnd);
        wndpt_park(hwnd);
        return 0;
    case WM_DESTROY:
        if (mode_word_a & MODE_A_EXIT_SPLASH) about_show(1);
        main_host_set_player_window(0);
        PostQuitMessage(0);
        main_clear_window();
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        return 0;
    case WM_ACTIVATE:
        return activate(hwnd, msg, wp, lp);
    case WM_SETTINGCHANGE:
        wdd_update_metrics();
        return 0;
    case WM_NCACTIVATE:
        return nc_activate(hwnd, msg, wp, lp);
    case WM_SETFOCUS:
    case WM_ACTIVATEAPP:
    case WM_PALETTECHANGED:
        return 0;
    case WM_INITMENUPOPUP:
        mnsys_enable_items(static_cast<HMENU>(wp));
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wp == static_cast<WPARAM>(HTMENU) && on_system_menu_corner(hwnd, lp)) {
            PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 1;
        }
        return nc_button_down(hwnd, msg, wp, lp);
    case WM_NCLBUTTONDOWN:
        return nc_button_down(hwnd, msg, wp, lp);
    case WM_COMMAND:
        return command(hwnd, msg, wp, lp);
    case WM_QUERYNEWPALETTE:
        return 1;
    case WM_CLOSE:
        // Every way of closing (the close box, Alt+F4, SC_CLOSE, a close
        // request) ends the run the orderly way: the loop saves the run
        // state and tears down.  Destroying the window here would end the
        // loop with nothing saved.
        main_set_quit_flag();
        return 0;
    case WM_QUERYENDSESSION:
        return 1;
    case WM_ENDSESSION:
        // The end itself runs in the loop once this message is dispatched,
        // never inside the window procedure of the window it destroys.
        // An alert or dialog up now would hold the run in its own loop for
        // an answer: it is cancelled so that the end comes.
        if (wp) {
            quit_request_session_end();
            ui_cancel_modals();
        }
        return 0;
    case WM_GETMINMAXINFO:
        if (g_main) wndpt_minmax_info(reinterpret_cast<MINMAXINFO*>(lp));
        return 0;
    case WM_SYSKEYDOWN:
        if (wp == VK_F10) return 0;
        return DefWindowProc(hwnd, msg, wp, lp);
    case WM_SYSCOMMAND:
        return system_command(hwnd, msg, wp, lp);
    case MAIN_MSG_FILE_OPEN:
        return file_open_here(wp);
    case WM_DISPLAYCHANGE:
        wndpt_place_window(hwnd, 0);
        return 0;
    case WM_COMPACTING:
    case WM_USER + 50:
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

void main_set_file_open_check(MainFileOpenCheck check) { g_file_open_check = check; }

HWND main_get_window() { return g_main; }
// The alerts were owned by the window: a dead owner would keep every later
// alert (a closing run's last words) from showing at all.
void main_clear_window() {
    g_main = 0;
    g_last_nc_activate = 0;
    msg_set_owner(0);
}

void main_set_quit_flag() { g_quit = 1; }
int main_get_quit_flag() { return g_quit; }
void main_clear_quit_flag() { g_quit = 0; }

static int register_main_class() {
    WNDCLASS probe;
    if (GetClassInfo(main_get_instance(), kClass, &probe)) return 1;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = main_wnd_proc;
    wc.hInstance = main_get_instance();
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kClass;
    return RegisterClass(&wc) ? 1 : 0;
}

// Other players ask the main window whether a file is open here, hosted or
// not: a player that refused them would let a second one open the record
// file it holds (and be refused by the file itself, with no wait for a
// holder that is ending).
static void accept_file_question() { win_accept_from_elsewhere(MAIN_MSG_FILE_OPEN); }

static void load_title(char* title, int size) {
    if (str_load(title, size, 0, 10) <= 0) title[0] = 0;
}

// A close or the session's end, once heard, ends every modal loop of the
// platform (alerts, dialogs, menus): the run is then ended and saved the
// way every other ending does.
static int run_ending() { return main_get_quit_flag() || quit_session_ending(); }

// The main window is made before there is a piece: unplaced, of no size
// and titled with the program's name.  The learner's first picture is the
// piece's own, so the empty window does not count as a frame to show
// until the piece has titled and placed it (main_window_placed).
static void defer_until_placed(HWND main) { win_defer_first_frame(main, TRUE); }

void main_window_placed() {
    if (g_main) win_defer_first_frame(g_main, FALSE);
}

int main_create_window(int show_command, int with_maximise_box) {
    win_set_ending_check(run_ending);
    if (g_main) DestroyWindow(g_main);
    accept_file_question();
    char title[64];
    load_title(title, sizeof title);
    DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (with_maximise_box) style |= WS_MAXIMIZEBOX;
    g_main = CreateWindow(kClass, title, style, 0, 0, 0, 0, 0, 0, main_get_instance(), nullptr);
    if (!g_main) return 0;
    defer_until_placed(g_main);
    msg_set_owner(g_main);
    ShowWindow(g_main, show_command);
    UpdateWindow(g_main);
    return 1;
}

int main_create_main_window(int show_command) {
    if (!register_main_class()) return 0;
    if (!main_host_alive()) return main_create_window(show_command, 0);
    win_set_ending_check(run_ending);
    if (g_main) DestroyWindow(g_main);
    accept_file_question();
    char title[64];
    load_title(title, sizeof title);
    if (main_host_wants_own_window()) {
        g_main = CreateWindow(kClass, title, WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0,
                              0, 0, 0, main_get_instance(), nullptr);
        if (!g_main) return 0;
        main_host_set_player_window(g_main);
    } else {
        g_main = CreateWindow(kClass, title, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0, 0, main_get_instance(),
                              nullptr);
        if (!g_main) return 0;
        main_host_set_player_window(g_main);
        SetParent(g_main, main_host_window());
        wnd_set_focus(g_main);
    }
    defer_until_placed(g_main);
    msg_set_owner(g_main);
    ShowWindow(g_main, show_command);
    UpdateWindow(g_main);
    return 1;
}
