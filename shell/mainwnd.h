// The main window "LMWMainClass", the dispatch step of every message loop
// (keyboard pre-filter, modeless dialog), the one-message pump of nested
// waits, the quit flag, command-line options and the monitor-aware metrics.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

// Message 1036 between players: is the file named by the global atom in
// wParam open here?
constexpr pf::UINT MAIN_MSG_FILE_OPEN = pf::WM_USER + 12;

// ---- the main window ----

int main_create_main_window(int show_command);
int main_create_window(int show_command, int with_maximise_box);
// The piece has titled and placed the main window: from now on it makes
// the program's first picture, which it did not while empty (see
// win_defer_first_frame).
void main_window_placed();
void main_clear_window();
pf::HWND main_get_window();
pf::LRESULT main_wnd_proc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp);

// The other subsystems' parts of the main window's messages (painting,
// palettes, the presentation's window procedure), asked before the
// window's own handling: nonzero with *result set when it took the message.
// Handlers form a chain in the order installed; the first that takes a
// message ends the chain.  Installing one keeps the others (installing the
// same one again changes nothing); null empties the chain.  After the
// chain the target link's filter sees every message, once.
using MainWindowHandler = int (*)(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);
void main_set_window_handler(MainWindowHandler handler);
void main_remove_window_handler(MainWindowHandler handler);
// The chain and the target link's filter: nonzero with *result set when
// one of them took the message.
int main_run_window_handlers(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp, pf::LRESULT* result);

// Answers message 1036 for a path: 1 when the file is open here.  The
// piece and library subsystems install the check when they exist; without
// one nothing is open here.
using MainFileOpenCheck = int (*)(const char* path);
void main_set_file_open_check(MainFileOpenCheck check);

// ---- the host ----

// What the main window and its placement ask of the host link (the web
// player that started this one with -PARENT).  The link installs it when
// it connects; until then the player is not hosted.
struct MainHostLink {
    int (*alive)() = nullptr;                       // a live host channel
    int (*wants_own_window)() = nullptr;            // the host asked for a window of the player's own
    uint32_t (*host_window)() = nullptr;            // the window to live in (0 without a host)
    int (*call_pending)() = nullptr;                // a call to the host waits for its answer
    int (*set_player_window)(uint32_t window) = nullptr;   // tells the host the player's window
};
// Installs the link (copied); null takes it away.
void main_set_host_link(const MainHostLink* link);
// The installed link's answers, or those of a player without a host (0).
int main_host_alive();
int main_host_wants_own_window();
uint32_t main_host_window();
int main_host_call_pending();
void main_host_set_player_window(uint32_t window);

// ---- quit flag ----

void main_set_quit_flag();
int main_get_quit_flag();
void main_clear_quit_flag();

// ---- dispatch and pumps ----

// The modeless dialog that sees keyboard messages first (0 for none) and
// whether it wants Tab; installed by the dialog framework.
struct MainModeless {
    pf::HWND dialog;
    int wants_tab;
};
using MainModelessFn = MainModeless (*)();
void main_set_modeless_fn(MainModelessFn fn);

// What the dispatch step asks of the subsystems above the shell; each is
// optional until its subsystem installs it.
struct MainDispatchHooks {
    // The inactivity time-out: restarted before a learner's mouse or key
    // message is dispatched (main_is_learner_input), and started after
    // every dispatch when it is set and not running.  Each checks the run
    // and its window itself.
    void (*timeout_restart)() = nullptr;
    void (*timeout_ensure)() = nullptr;
    // keys and menus: 1 when a key-down message carries a shortcut of the
    // run (dispatched at once, past any modeless dialog); a character that
    // ends a dead-key sequence posted as a key-down; the width of the menu
    // bar's system-menu item (0 when there is none).
    int (*run_shortcut)(const pf::MSG* msg) = nullptr;
    void (*post_composed_char)(const pf::MSG* msg) = nullptr;
    int (*system_item_width)() = nullptr;
};
// Installs the hooks that are set (null ones keep theirs); null clears all.
void main_set_dispatch_hooks(const MainDispatchHooks* hooks);
const MainDispatchHooks& main_dispatch_hooks();
// 1 for the messages by which the learner acts: WM_MOUSEACTIVATE, the
// non-client and client mouse messages, key messages and IME composition.
int main_is_learner_input(pf::UINT message);

void main_dispatch_message(pf::MSG* msg);
// 1 when the message is to be dispatched; *translate is cleared when the
// filter already translated it.
int main_filter_key_message(pf::MSG* msg, int* translate);
int main_dead_key_pending();
void main_reset_key_state();

// One step of a nested pump: 0 nothing waits, 2 a close command waits (left
// in the queue), 1 otherwise.  A waiting maximise command is taken out and
// held, so that the messages behind it are still served; the wait's owner
// puts the held commands back with main_pump_release_held when it ends.
int main_pump_one_message();
void main_pump_release_held();

// ---- command line ----

// The value after an option (plain substring search for `name`), up to the
// next white space, cut at size - 1; "" when absent.
void main_get_option_value(const char* name, const char* command_line, char* buffer, int size);
// The piece file named on a command line: the options ("-TARGETWINDOW",
// "-TARGETICON", "-CMD" with their values, any other word starting with a
// minus sign or a slash) are taken out first; a name in double quotes may
// hold spaces.  The length copied (cut at size - 1), 0 when none is named.
int main_start_piece_name(const char* command_line, char* buffer, int size);

// ---- monitors ----

int main_bind_monitor_functions();
int main_get_system_metric(int index);
