// Per-window data: window longs and extra bytes, text, properties, control
// ids, the menu handle, and the owning process of a window.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win/state.h"

namespace pf {

// ---- window longs ----

namespace {

// One routine serves both reading and writing: `old` gets the previous value and `set` may be null
// for a plain read. Indexes from 0 up are byte offsets into the window's extra bytes, negative
// ones name fixed fields, and `width` matters only for the former.
bool window_field(Window* w, int index, const LONG_PTR* set, size_t width, LONG_PTR* old) {
    if (index >= 0) {
        size_t off = static_cast<size_t>(index);
        // The whole value must fit: with 8 extra bytes and a width of 4, index 4 ends exactly at 8
        // and passes, while index 5 would end at 9 and fails.
        if (off + width > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return false;
        }
        uint64_t v = 0;
        // Bytes are stored low first, and short values are sign-extended: FE FF read with width 2
        // is 0xFFFE and comes back as -2.
        for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(w->extra[off + i]) << (8 * i);
        *old = width == 2 ? static_cast<int16_t>(v) : width == 4 ? static_cast<int32_t>(v) : static_cast<LONG_PTR>(v);
        if (set)
            for (size_t i = 0; i < width; ++i)
                w->extra[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(*set) >> (8 * i));
        return true;
    }
    switch (index) {
    case GWLP_WNDPROC:
        *old = reinterpret_cast<LONG_PTR>(w->proc);
        // A zero procedure is ignored, so the window keeps its current one while the caller still
        // gets the old value.
        if (set && *set) w->proc = reinterpret_cast<WNDPROC>(*set);
        return true;
    case GWLP_HINSTANCE:
        *old = w->inst;
        if (set) w->inst = static_cast<HINSTANCE>(*set);
        return true;
    case GWLP_HWNDPARENT:
        *old = w->parent ? w->parent : w->owner;
        // Only a window without a parent takes a new owner, and the owner is raised to its
        // top-level window. A child reports its parent here but is moved only by SetParent.
        if (set && !w->parent) w->owner = static_cast<HWND>(*set) ? wnd_root(static_cast<HWND>(*set)) : 0;
        return true;
    case GWLP_ID:
        *old = w->id;
        if (set) w->id = *set;
        return true;
    case GWL_STYLE: {
        *old = static_cast<LONG>(w->style);
        if (!set) return true;
        DWORD s = static_cast<DWORD>(*set);
        // The XOR leaves the bits that differ, so repainting the parent is asked for only when
        // WS_VISIBLE really flips. The style is stored as given, without going through
        // pos_set_visible.
        bool vis_change = ((s ^ w->style) & WS_VISIBLE) != 0;
        w->style = s;
        if (vis_change && w->parent) pnt_invalidate(wnd_get(w->parent), nullptr, true, true);
        cmp_window_changed(w);
        return true;
    }
    case GWL_EXSTYLE:
        *old = static_cast<LONG>(w->exstyle);
        if (set) w->exstyle = static_cast<DWORD>(*set);
        return true;
    case GWLP_USERDATA:
        *old = w->userdata;
        if (set) w->userdata = *set;
        return true;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
}

// A result of 0 may be a stored zero or a failure. The last error is set only on failure and not
// cleared on success, so a caller who must tell them apart clears it first.
LONG_PTR window_long(HWND hwnd, int index, const LONG_PTR* set, size_t width) {
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    return window_field(w, index, set, width, &old) ? old : 0;
}

}  // namespace

// Extra bytes are moved four at a time here but sizeof(LONG_PTR) at a time in the Ptr pair, so the
// last valid index differs between the two.
LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(window_long(hwnd, index, nullptr, 4)); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    LONG_PTR v = value;
    return static_cast<LONG>(window_long(hwnd, index, &v, 4));
}
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return window_long(hwnd, index, nullptr, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return window_long(hwnd, index, &value, sizeof(LONG_PTR));
}
WORD GetWindowWord(HWND hwnd, int index) {
    // The word calls reach extra bytes only; a negative index, which would name a fixed field,
    // gives 0 and leaves the last error alone.
    if (index < 0) return 0;
    return static_cast<WORD>(window_long(hwnd, index, nullptr, 2));
}
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    if (index < 0) return 0;
    LONG_PTR v = value;
    return static_cast<WORD>(window_long(hwnd, index, &v, 2));
}

// `id` holds a control id for a child but the menu handle for a top-level window, so a window
// without a parent answers 0.
int GetDlgCtrlID(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Looks at direct children only, in z-order; when several share an id, the frontmost one is
// returned.
HWND GetDlgItem(HWND dlg, int id) {
    Window* p = wnd_get(dlg);
    if (!p) return 0;
    for (HWND c : p->children)
        if (Window* w = wnd_get(c); w && static_cast<int>(w->id) == id) return c;
    return 0;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    return w && !(w->style & WS_CHILD) ? static_cast<HMENU>(w->id) : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = wnd_get(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    // Stored before SetWindowPos, so that code run by the frame change already finds the new menu
    // through GetMenu. The previous handle is just overwritten and stays the caller's to deal
    // with.
    w->id = static_cast<LONG_PTR>(menu);
    // The menu bar takes client space: tell the window its new size.
    SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

// ---- text ----

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!wnd_get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text becomes an empty one, so the handler gets a valid pointer. Success is whatever
    // the window's WM_SETTEXT handling returns.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND hwnd, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    // Emptied first, so the caller holds a terminated string even when the lookup fails.
    buf[0] = 0;
    // A window of this process is asked by message, which lets its procedure supply the text; only
    // another process's window is read through ipc_foreign_text.
    if (wnd_get(hwnd)) return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
    std::string t;
    if (wnd_is_local(hwnd) || ipc_foreign_text(hwnd, 1, &t) != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One byte is kept for the terminator: with size 5 the text "window" is cut to "wind" and 4 is
    // returned.
    size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, t.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) {
    if (wnd_get(hwnd)) return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::string t;
    if (wnd_is_local(hwnd) || ipc_foreign_text(hwnd, 1, &t) != 0) return 0;
    return static_cast<int>(t.size());
}

// ---- properties ----

namespace {
// Integer names become "#" plus the decimal number, so 49152 gives "#49152"; text names are
// lowercased, which makes property lookup ignore case.
std::string prop_key(const char* name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return win_lower(name);
}
}  // namespace

BOOL SetProp(HWND hwnd, const char* name, uintptr_t value) {
    Window* w = wnd_get(hwnd);
    if (!w || !name) return FALSE;
    std::string k = prop_key(name);
    // Replacing in place keeps each key in the list once, which lets GetProp and RemoveProp stop
    // at the first match.
    for (auto& p : w->props)
        if (p.first == k) {
            p.second = value;
            return TRUE;
        }
    w->props.emplace_back(k, value);
    return TRUE;
}

uintptr_t GetProp(HWND hwnd, const char* name) {
    Window* w = wnd_get(hwnd);
    if (!w || !name) return 0;
    std::string k = prop_key(name);
    for (auto& p : w->props)
        if (p.first == k) return p.second;
    return 0;
}

uintptr_t RemoveProp(HWND hwnd, const char* name) {
    Window* w = wnd_get(hwnd);
    if (!w || !name) return 0;
    std::string k = prop_key(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == k) {
            // Copied out before the erase, which invalidates the iterator.
            uintptr_t v = it->second;
            w->props.erase(it);
            return v;
        }
    return 0;
}

// ---- processes ----

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
// One GUI thread per process: its id is the process id.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(getpid()); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) {
    DWORD p = 0;
    // The desktop is tested by handle because wnd_get never finds it and wnd_is_local rejects it;
    // without the test another process would be asked. A handle of this process whose window is
    // gone yields 0.
    if (wnd_get(hwnd) || hwnd == GetDesktopWindow()) p = GetCurrentProcessId();
    else if (!wnd_is_local(hwnd)) p = ipc_foreign_pid(hwnd);
    if (pid) *pid = p;
    return p;
}

}  // namespace pf
