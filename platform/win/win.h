// The window system: classes, windows, the message queue, timers, painting
// bookkeeping, focus and activation, input routing, atoms, messages between
// processes and named shared memory.  Everything runs on the one GUI thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/drawtarget.h"
#include "platform/win/messages.h"
#include "platform/win/types.h"

namespace pf {

using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using SHORT = int16_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// Integer resource/atom names passed where a text is expected.
inline const char* MAKEINTATOM(ATOM a) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(a)); }
inline bool IS_INTRESOURCE(const char* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<int16_t>((w >> 16) & 0xFFFF); }

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;   // a brush handle, or COLOR_x + 1
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

struct WNDCLASSEX {
    UINT cbSize = sizeof(WNDCLASSEX);
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
    HICON hIconSm = 0;
};

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HMENU hMenu = 0;
    HWND hwndParent = 0;
    int cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct WINDOWPOS {
    HWND hwnd = 0;
    HWND hwndInsertAfter = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// The non-client sizes SystemParametersInfo reads and sets; cbSize must
// hold sizeof(NONCLIENTMETRICS).
struct NONCLIENTMETRICS {
    UINT cbSize = sizeof(NONCLIENTMETRICS);
    int iBorderWidth = 0;     // sizing frame (SM_CXFRAME, SM_CYFRAME)
    int iScrollWidth = 0, iScrollHeight = 0;
    int iCaptionWidth = 0, iCaptionHeight = 0;   // SM_CYCAPTION
    int iSmCaptionWidth = 0, iSmCaptionHeight = 0;   // tool windows' small caption
    int iMenuWidth = 0, iMenuHeight = 0;         // SM_CYMENU
    LOGFONTA lfSmCaptionFont;
    LOGFONTA lfMenuFont;                         // the menu bar's and pop-ups' font
};
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029, SPI_SETNONCLIENTMETRICS = 0x002A;
constexpr UINT SPI_SETWORKAREA = 0x002F, SPI_GETWORKAREA = 0x0030;
constexpr UINT SPIF_UPDATEINIFILE = 1, SPIF_SENDCHANGE = 2;

struct COPYDATASTRUCT {
    ULONG_PTR dwData = 0;
    DWORD cbData = 0;
    void* lpData = nullptr;
};

// ---- classes ----
ATOM RegisterClass(const WNDCLASS* wc);
ATOM RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(const char* name, HINSTANCE inst);
BOOL GetClassInfo(HINSTANCE inst, const char* name, WNDCLASS* out);
BOOL GetClassInfoEx(HINSTANCE inst, const char* name, WNDCLASSEX* out);
DWORD GetClassLong(HWND hwnd, int index);
DWORD SetClassLong(HWND hwnd, int index, LONG value);
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);
int GetClassName(HWND hwnd, char* buf, int size);

// ---- windows ----
HWND CreateWindowEx(DWORD exstyle, const char* cls, const char* title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menu, HINSTANCE inst, void* param);
HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menu, HINSTANCE inst, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);

HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp);
HWND FindWindow(const char* cls, const char* title);
HWND FindWindowEx(HWND parent, HWND after, const char* cls, const char* title);
HWND GetDesktopWindow();

BOOL GetWindowRect(HWND hwnd, RECT* r);
BOOL GetClientRect(HWND hwnd, RECT* r);
BOOL ClientToScreen(HWND hwnd, POINT* p);
BOOL ScreenToClient(HWND hwnd, POINT* p);
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle);
int GetSystemMetrics(int index);
// SPI_GET/SETNONCLIENTMETRICS (caption and menu heights, sizing-frame
// width; system-wide, seen by GetSystemMetrics and the non-client model)
// and SPI_GET/SETWORKAREA (the screen less an always-on-top task bar).
BOOL SystemParametersInfo(UINT action, UINT param, void* pv, UINT win_ini);
UINT GetDoubleClickTime();
DWORD GetSysColor(int index);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dlg, int id);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);

BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buf, int size);
int GetWindowTextLength(HWND hwnd);

BOOL SetProp(HWND hwnd, const char* name, uintptr_t value);
uintptr_t GetProp(HWND hwnd, const char* name);
uintptr_t RemoveProp(HWND hwnd, const char* name);

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);

// ---- focus, capture, activation ----
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// ---- messages ----
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT flags);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostThreadMessage(DWORD thread, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int code);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout,
                           ULONG_PTR* result);
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL WaitMessage();
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD timeout,
                                DWORD wake_mask);
DWORD GetQueueStatus(UINT flags);
BOOL GetInputState();
LONG GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);
BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);

// ---- timers ----
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- painting bookkeeping (BeginPaint/EndPaint/GetDC are the graphics layer's) ----
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* r);
BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags);
// Compose changed areas of the windows into the screen and present them.
void win_flush_screen();
// The backend puts the program's picture on show with its first complete
// frame.  A window whose content is not ready yet (a main window created
// before it knows what it will show, and where) can be left out of that:
// while deferred it does not make a frame complete, so the first picture
// on show is not the empty window.  Other windows (an alert, a dialog)
// still do.  Once the picture is on show, deferring changes nothing until
// no window of the program shows any more.
void win_defer_first_frame(HWND hwnd, BOOL defer);

// The cursor shown by DefWindowProc's WM_SETCURSOR.  The UI layer installs
// its SetCursor here; without it standard cursor ids (IDC_x) go straight to
// the backend.
using SetCursorHook = void (*)(HCURSOR cursor);
void win_set_cursor_hook(SetCursorHook hook);

// Menus live in the UI layer, which installs these; each may be null.
struct WinMenuHooks {
    // DefWindowProc's WM_SYSCOMMAND SC_KEYMENU and SC_MOUSEMENU: the menu
    // loop (the command with its low bits, and lParam as the message has it).
    void (*menu_command)(HWND hwnd, WPARAM cmd, LPARAM lp) = nullptr;
    // After the default frame is drawn: the bar, the caption's text and its
    // boxes.
    void (*paint_frame)(HWND hwnd) = nullptr;
    // The window is being destroyed, with the menu it holds.
    void (*window_destroyed)(HWND hwnd, HMENU menu) = nullptr;
};
// Replaces the record: copy win_get_menu_hooks to change one slot.
void win_set_menu_hooks(const WinMenuHooks& hooks);
WinMenuHooks win_get_menu_hooks();
// Sends WM_NCPAINT when the window has a frame to draw.
void win_paint_frame(HWND hwnd);

// ---- atoms and registered messages ----
UINT RegisterWindowMessage(const char* name);
ATOM GlobalAddAtom(const char* name);
ATOM GlobalFindAtom(const char* name);
UINT GlobalGetAtomName(ATOM atom, char* buf, int size);
ATOM GlobalDeleteAtom(ATOM atom);
// Runs fn(arg) with the shared atom table locked: the atom calls this
// process makes meanwhile work on one copy of the table in memory, which
// is written back once at the end, only when it changed.  Other processes
// wait for the table meanwhile, so they find it as it was before or after,
// never in between: `fn` must not wait for another process.
void win_with_atom_table_held(void (*fn)(void*), void* arg);

// ---- named shared memory ----
HANDLE CreateFileMapping(HANDLE file, void* attrs, DWORD protect, DWORD size_high, DWORD size_low,
                         const char* name);
HANDLE OpenFileMapping(DWORD access, BOOL inherit, const char* name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD off_high, DWORD off_low, size_t bytes);
BOOL UnmapViewOfFile(const void* view);
// Mapping handles live in the platform's one handle table: CloseHandle
// (platform/sys/handle.h) closes them.
// Remove a mapping's name so nobody else can open it; open handles and
// views stay valid.
int RemoveFileMappingName(const char* name);

// ---- peers and the session ----
// Once the process that owns `watched` (another process's window) has
// ended, `msg` is posted to `notify` with wParam = `watched`; checked a few
// times a second.  The owner is the process that holds the window now: a
// later process given the same window number does not keep the watch
// quiet.  FALSE for a window of this process or one already gone.
BOOL win_watch_owner(HWND watched, HWND notify, UINT msg);
// TRUE when `hwnd` is a number of the form this window system gives out
// and its process slot has had a holder here: a window that is or was
// real, not a number that never named one.
BOOL win_window_was_issued(HWND hwnd);
// Drops every watch that posts to `notify`.
void win_unwatch(HWND notify);
// SIGTERM, SIGHUP and SIGINT end the session: each top-level window of the
// process then gets WM_ENDSESSION (wParam TRUE) through the queue.
BOOL win_end_session_on_signals();
// A descriptor that is readable once such a signal has come and the
// session's end has not yet been handed to the windows (-1 when signals
// are not caught): a wait outside the message queue (for another process,
// say) watches it to give up at once.  It is never to be read.
int win_end_signal_fd();
// Whether the program's run is ending (a close or the session's end has
// been heard), as the program answers it: every modal loop of the
// platform -- dialogs, message boxes, menus, moving a window -- ends, as
// cancelled, once it holds, and one begun while it holds ends at once, so
// that nothing waits for an answer on a run that is over.  None installed:
// never.  Installing another replaces it.
void win_set_ending_check(int (*check)());
bool win_run_ending();
// The sending process of the message being handled: another process's id
// for a message it sent or posted, this process's id otherwise.
DWORD win_message_sender();
// TRUE when the message being handled comes from the process that owns
// `window`: the check for a message that names the window it answers for
// (a reply or a forwarded message from a peer's window).  FALSE when no
// process owns it.
BOOL win_message_from(HWND window);
// Messages that other processes may send or post once the process guards
// itself.  Until then any message of WM_USER and up may come; input,
// commands, timers and the other system messages below WM_USER never do
// (WM_COPYDATA always may).
void win_accept_from_elsewhere(UINT msg);
// Takes from other processes only the messages named with
// win_accept_from_elsewhere (and WM_COPYDATA), and makes the process
// non-dumpable so that no other process opens its descriptors or memory.
void win_guard_process();

// ---- process-wide state ----
// The runtime folder in use (created on first need); empty when unusable.
std::string win_runtime_dir();
// This process's slot (claimed on first need); 0 when it cannot be had.
int win_slot();
// Destroy every window, drop queue, timers, classes, mappings, and give the
// slot back.  The next use starts afresh (tests use it between cases, with a
// new runtime folder).
void win_reset();

}  // namespace pf
