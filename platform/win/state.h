// Internal state of the window system shared by its modules.  Not for use
// outside platform/win.
#pragma once
#include <sys/un.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/surface.h"
#include "platform/win/win.h"

namespace pf {

struct WndClass {
    std::string name;        // as registered
    std::string key;         // lower-case, for lookup
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE inst = 0;
    HICON icon = 0, icon_small = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    uintptr_t menu_id = 0;   // integer menu resource, when menu_name is empty
    std::string menu_name;
    int wnd_extra = 0;
    std::vector<uint8_t> extra;
    int windows = 0;         // live windows of this class
};

// A list of rectangles that merges overlapping or touching ones when a
// rectangle is added, so repeated invalidation stays bounded.
struct RectList {
    std::vector<RECT> rects;
    void add(const RECT& r);
    void subtract(const RECT& r);
    void clip(const RECT& r);
    void offset(int dx, int dy);
    bool empty() const { return rects.empty(); }
    RECT bounds() const;
    void clear() { rects.clear(); }
};

struct Window {
    HWND hwnd = 0;
    WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0, exstyle = 0;
    HWND parent = 0;           // 0: top-level (its parent is the desktop)
    HWND owner = 0;            // top-level windows only
    HWND foreign_parent = 0;   // a window of another process set by SetParent
    std::vector<HWND> children;   // z-order, topmost first
    LONG_PTR id = 0;           // GWL_ID for children, menu for top-level windows
    HINSTANCE inst = 0;
    LONG_PTR userdata = 0;
    std::vector<uint8_t> extra;
    std::string text;
    RECT rect;                 // window rectangle in parent client coordinates
    RECT restore;              // rectangle to restore from minimised/maximised
    bool minimized = false, maximized = false;
    std::vector<std::pair<std::string, uintptr_t>> props;
    RectList update;           // client coordinates
    bool erase = false;
    bool internal_paint = false;
    bool destroying = false;
    bool shown_once = false;
    bool nc_dirty = false;     // the frame waits for WM_NCPAINT, sent before the next paint
    // The client area in window coordinates when the window's WM_NCCALCSIZE
    // answer differs from the frame's model (a window drawing its own frame).
    bool own_client = false;
    RECT client;
    std::unique_ptr<Surface> backing;   // top-level windows only
    // The backing's size changed before anything was drawn in it: its
    // memory is filled when first drawn or shown (cmp_backing), so a
    // window that is resized at once or never shown costs nothing.
    bool backing_pending = false;
};

// ---- windows (wnd.cpp) ----
Window* wnd_get(HWND hwnd);             // live window of this process, else null
bool wnd_is_local(HWND hwnd);          // hwnd belongs to this process's slot
std::vector<HWND>& wnd_top_list();     // top-level windows, topmost first
std::vector<HWND>& wnd_siblings(Window* w);
HWND wnd_root(HWND hwnd);               // top-level ancestor
bool wnd_visible(const Window* w);      // visible with all its ancestors
bool wnd_is_descendant(HWND ancestor, HWND hwnd);   // hwnd == ancestor or inside it
LRESULT wnd_call(Window* w, UINT msg, WPARAM wp, LPARAM lp);
void wnd_reset();
std::vector<HWND> wnd_all();            // every live window, pre-order by z-order

// ---- classes (wclass.cpp) ----
WndClass* cls_find(const char* name);
void cls_reset();

// ---- geometry (wpos.cpp) ----
RECT pos_nonclient(DWORD style, DWORD exstyle, bool menu);   // thickness on each side
RECT pos_model_client(const Window* w);   // the client area the frame's model gives (window coordinates)
// Sends WM_NCCALCSIZE and keeps the answer; false when the window died.
bool pos_calc_client(Window* w);
void pos_reset_metrics();   // changed system metrics back to their defaults
RECT pos_client_in_window(const Window* w);   // client rect relative to window rect origin
POINT pos_client_origin_screen(const Window* w);
RECT pos_window_screen(const Window* w);
void pos_set_visible(Window* w, bool visible);
void pos_show_state(Window* w, int cmd);
void pos_default_changed(HWND hwnd, const WINDOWPOS* wp);
// The window under a screen point, passing over the windows in `skip`.
HWND pos_window_at(POINT pt, const std::vector<HWND>* skip);

// ---- focus/activation (focus.cpp) ----
void fcs_on_destroy(Window* w);        // move focus, capture, activation away
void fcs_on_hide(Window* w);
void fcs_pass_activation(HWND from);   // when `from` is active, activate the next window
void fcs_activate(HWND hwnd, WORD how);
HWND fcs_capture();
void fcs_reset();

// ---- queue (queue.cpp) ----
void q_post_input(const MSG& m);
void q_drop_window(HWND hwnd);
void q_reset();

// ---- watches on peers' windows (watch.cpp) and ending signals (endsig.cpp) ----
void watch_poll();                      // post for the watched windows whose owner has ended
int watch_wait_ms();                    // ms until the next look, -1 when nothing is watched
void watch_reset();
int endsig_fd();                        // readable once an ending signal came; -1 when not caught
void endsig_poll();                     // deliver a pending ending signal as WM_ENDSESSION
void endsig_end_session();              // the session ends as for a signal (the display has gone)
bool q_post_local(const MSG& m);       // posted message from anywhere (incl. other processes)

// ---- timers (timer.cpp) ----
bool tmr_next(HWND filter, UINT min, UINT max, bool remove, MSG* out);
bool tmr_any_due();
int tmr_wait_ms();                     // ms until the earliest timer, -1 none
void tmr_drop_window(HWND hwnd);
void tmr_reset();
bool tmr_proc_registered(HWND hwnd, UINT_PTR id, TIMERPROC proc);

// ---- painting (paint.cpp) ----
void pnt_invalidate(Window* w, const RECT* client, bool erase, bool children);
bool pnt_next(HWND filter, MSG* out);
bool pnt_any();

// ---- composition (compose.cpp) ----
void cmp_window_changed(Window* w);    // window moved/sized/shown/hidden/raised
void cmp_resize_backing(Window* w);
// The top-level window's backing, filled and framed first if it waited.
Surface* cmp_backing(Window* w);
void cmp_reset();
void cmp_draw_frame(Window* w);
BOOL cmp_erase(HWND hwnd, HDC hdc);

// ---- input (input.cpp) ----
bool inp_pump_one();                   // convert one backend event; false when none
void inp_reset();
POINT inp_cursor();

// ---- the process's slot (slot.cpp) ----
bool slot_claim();                      // runtime folder, lock and socket; false when unusable
int slot_own();                         // 0 before the claim
int slot_listen_fd();
bool slot_addr(int slot, struct sockaddr_un* addr);
void slot_reset();

// ---- processes (ipc.cpp) ----
void ipc_forget_fds();                  // a forked child closes the connections it inherited
int ipc_slot();                         // claims on first use
bool ipc_slot_alive(int slot);
void ipc_pump();                        // serve waiting traffic without blocking
void ipc_pump_peek();                   // the same for a peek: sockets looked at just now are not asked again
void ipc_read_due();                    // after a wait: the next peek asks the sockets again
void ipc_fds(std::vector<int>& fds);
bool ipc_foreign_is_window(HWND hwnd);
std::vector<HWND> ipc_foreign_tops();   // top-level windows of the other live processes
LRESULT ipc_send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, int timeout_ms, bool* ok);
bool ipc_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool notify);
DWORD ipc_foreign_pid(HWND hwnd);
int ipc_foreign_text(HWND hwnd, int what, std::string* out);
bool ipc_in_send();
bool ipc_reply(LRESULT r);
bool ipc_pending();
// Sends descriptor `fd` to the process of `to` (another process's window),
// to be opened there under `name`; false when it could not go.
bool ipc_hand_fd(HWND to, int fd, const char* name);
void ipc_reset();
bool ipc_forked();                      // this process was forked from the owner of the state
// Takes bytes as if process `peer_pid` had written them on a new connection
// and serves what they ask (how the packet reader is fuzzed).
void ipc_feed(const uint8_t* data, size_t n, DWORD peer_pid);

// ---- what other processes may do (guard.cpp) and facts about them (peer.cpp) ----
bool guard_accepts(UINT msg);           // may another process send or post `msg` to us?
void guard_push_sender(DWORD pid);      // around handling one message; 0: this process
void guard_pop_sender();
void guard_reset();
bool peer_holds_slot(int slot, DWORD pid);   // the kernel says `pid` holds slot's lock
void live_open(int slot);               // our slot's table of live window indices, emptied
void live_close();
void live_forget();                     // a forked child lets go of its parent's table
void live_mark(HWND hwnd, bool alive);  // one of our windows was created or freed
bool live_peer_window(HWND hwnd);       // a peer's window index is alive (true when unknown)
// Drop what a forked child inherited but does not own (windows, queue,
// timers, slot, sockets); classes and mappings stay usable.
void win_drop_forked();

// ---- atoms (atom.cpp) and their shared table file (atomtab.cpp) ----
void atom_reset();
constexpr ATOM kAtomFirst = 0xC000, kAtomLast = 0xFFFF;
constexpr size_t kAtomMaxName = 255;
struct AtomEntry {
    ATOM atom = 0;
    uint16_t refs = 0;
    bool pinned = false;   // registered messages live as long as the table
    std::string name;
};
struct AtomTable {
    ATOM next = kAtomFirst;   // where the search for a free number starts
    std::vector<AtomEntry> entries;
};
// Reads a table file; keeps the entries before the first damaged one and
// returns false when anything was dropped.
bool atomtab_parse(const uint8_t* data, size_t size, AtomTable* out);
std::vector<uint8_t> atomtab_serialize(const AtomTable& t);
// Runs `fn` on the locked table and replaces the file when `fn` returns true
// (or when the table was repaired); false when a needed write failed.
bool atomtab_update(const std::function<bool(AtomTable&)>& fn);
void atomtab_forget_notices();

// ---- shared memory (shm.cpp) ----
void shm_reset();
// A descriptor process `from` handed us under `name`; the table owns `fd`.
void shm_take_handed(const std::string& name, DWORD from, int fd);

// ---- small helpers ----
std::string win_lower(const std::string& s);

}  // namespace pf
