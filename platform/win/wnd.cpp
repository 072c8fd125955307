// Windows: the handle table, creation and destruction, and the
// parent/owner tree with its z-ordered sibling lists.
#include <algorithm>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/win/state.h"

namespace pf {
namespace {

// Its high word is 0, a slot no window gets, so wnd_get returns null for it. Functions that accept
// the desktop must test for it before looking the handle up.
constexpr HWND kDesktop = 0x00000010;   // slot 0: the same in every process
// An index has to fit the low 16 bits of a handle; 0 is left out because alloc_index uses it for
// "none free".
constexpr int kMaxIndex = 0xFFFF;

// Growing the vector moves the unique_ptrs but not the windows they own, so a Window pointer
// survives the creation of other windows. It does not survive free_window.
std::vector<std::unique_ptr<Window>> g_win;   // by window index
std::vector<HWND> g_top;                      // top-level windows, topmost first
int g_next_index = 1;
int g_slot = 0;                               // slot of our handles, 0 before the first window

int my_slot() {
    // A forked child must drop what it inherited before the slot is used, or it would go on
    // issuing handles under its parent's slot.
    if (ipc_forked()) win_drop_forked();
    if (!g_slot) {
        int s = ipc_slot();
        // Without a usable runtime folder the windows still work inside the
        // process; the top slot is never claimed through the lock files.
        g_slot = s > 0 ? s : 0xFFFF;
    }
    return g_slot;
}

// The table grows as indexes are first used: a program of a few windows
// never touches room for all of them.
int alloc_index() {
    // The search resumes after the last index given out and wraps from 65535 to 1, so a freed
    // number rests for as long as possible and a stale handle is less likely to name a new window.
    // Each index is tried at most once.
    for (int tries = 0; tries < kMaxIndex; ++tries) {
        int i = g_next_index;
        g_next_index = g_next_index >= kMaxIndex ? 1 : g_next_index + 1;
        if (static_cast<size_t>(i) >= g_win.size()) g_win.resize(static_cast<size_t>(i) + 1);
        if (!g_win[static_cast<size_t>(i)]) return i;
    }
    return 0;
}

// Must run while w->parent still names the old parent, since that is how wnd_siblings picks the
// list to remove from.
void unlink_from_parent(Window* w) {
    auto& sib = wnd_siblings(w);
    sib.erase(std::remove(sib.begin(), sib.end(), w->hwnd), sib.end());
}

// Insert a new top-level window at the top of its band (topmost or not).
void insert_top(Window* w) {
    auto& list = g_top;
    size_t pos = 0;
    // A plain window is placed behind the leading topmost ones: with T1 and T2 topmost, the list
    // T1, T2, A becomes T1, T2, new, A. A topmost window goes to position 0.
    if (!(w->exstyle & WS_EX_TOPMOST))
        while (pos < list.size()) {
            Window* o = wnd_get(list[pos]);
            if (!o || !(o->exstyle & WS_EX_TOPMOST)) break;
            ++pos;
        }
    list.insert(list.begin() + static_cast<long>(pos), w->hwnd);
}

// The reset comes last because it frees `w`, which the steps before it still read; the caller's
// pointer dangles afterwards. Children are not handled here, so destroy_tree frees them first.
void free_window(Window* w) {
    tmr_drop_window(w->hwnd);
    q_drop_window(w->hwnd);
    unlink_from_parent(w);
    if (w->cls) w->cls->windows--;
    live_mark(w->hwnd, false);
    g_win[w->hwnd & 0xFFFF].reset();
}

// WM_DESTROY runs from the parent down and WM_NCDESTROY from the children up. For P with one child
// C: WM_DESTROY to P, then to C, WM_NCDESTROY to C, C freed, WM_NCDESTROY to P, P freed.
void destroy_tree(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return;
    wnd_call(w, WM_DESTROY, 0, 0);
    // Copied because each child removes itself from w->children as it is freed.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) destroy_tree(c);
    // Handlers run arbitrary code, so the window is looked up again after each call instead of
    // trusting the old pointer.
    w = wnd_get(hwnd);
    if (!w) return;
    wnd_call(w, WM_NCDESTROY, 0, 0);
    w = wnd_get(hwnd);
    if (!w) return;
    // The window's system menu and bar go with it.
    if (auto gone = win_get_menu_hooks().window_destroyed)
        gone(hwnd, (w->style & WS_CHILD) ? 0 : static_cast<HMENU>(w->id));
    if ((w = wnd_get(hwnd))) free_window(w);
}

// The whole subtree is marked before any destroy message goes out, so a DestroyWindow from a
// handler on any of these windows returns at once instead of starting a second pass.
void mark_destroying(Window* w) {
    w->destroying = true;
    for (HWND c : w->children)
        if (Window* k = wnd_get(c)) mark_destroying(k);
}

void default_rect(CREATESTRUCT& cs, bool child) {
    SIZE scr = backend().screen_size();
    // Only x and cx are tested for the default, and each takes its partner along: with x
    // defaulted, the caller's y is ignored. On a 1920 by 1080 screen a defaulted top-level size is
    // 1440 by 810.
    if (cs.x == CW_USEDEFAULT) {
        cs.x = child ? 0 : 24;
        cs.y = child ? 0 : 24;
    }
    if (cs.cx == CW_USEDEFAULT) {
        cs.cx = child ? 0 : scr.cx * 3 / 4;
        cs.cy = child ? 0 : scr.cy * 3 / 4;
    }
}

// WM_GETMINMAXINFO for a new top-level window; the answer bounds its size.
void apply_minmax(Window* w, CREATESTRUCT& cs) {
    if (w->parent) return;
    MINMAXINFO mm;
    SIZE scr = backend().screen_size();
    RECT nc = pos_nonclient(w->style, w->exstyle, false);
    // The proposed maximum lets the frame hang over the screen's edges: with margins of 4 on an
    // 800 by 600 screen it is 808 by 608 at (-4, -4). Of the answer, only the two track sizes are
    // used below.
    mm.ptMaxSize = POINT{scr.cx + nc.left + nc.right, scr.cy + nc.top + nc.bottom};
    mm.ptMaxPosition = POINT{-nc.left, -nc.top};
    mm.ptMinTrackSize = POINT{0, 0};
    mm.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    wnd_call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    if (!wnd_get(w->hwnd)) return;
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner min. If a
    // window answers minimum 500 and maximum 300, the maximum wins and the width becomes 300.
    cs.cx = std::clamp(cs.cx, std::min(mm.ptMinTrackSize.x, mm.ptMaxTrackSize.x), mm.ptMaxTrackSize.x);
    cs.cy = std::clamp(cs.cy, std::min(mm.ptMinTrackSize.y, mm.ptMaxTrackSize.y), mm.ptMaxTrackSize.y);
}

}  // namespace

// ---- lookup and tree ----

bool wnd_is_local(HWND hwnd) { return g_slot && static_cast<int>(hwnd >> 16) == g_slot; }

// Null covers a foreign handle, a dead one and the desktop alike. Look the handle up again after
// anything that can run a window procedure.
Window* wnd_get(HWND hwnd) {
    if (!wnd_is_local(hwnd) || (hwnd & 0xFFFF) >= g_win.size()) return nullptr;
    // A forked child still has its parent's windows in memory, but they are not its own, so all of
    // them look gone.
    if (ipc_forked()) return nullptr;
    Window* w = g_win[hwnd & 0xFFFF].get();
    return w && w->hwnd == hwnd ? w : nullptr;
}

std::vector<HWND>& wnd_top_list() { return g_top; }

// Returns the live list, not a copy, so changes to it change the z-order. A window without a
// findable parent belongs to the top-level list.
std::vector<HWND>& wnd_siblings(Window* w) {
    if (w->parent)
        if (Window* p = wnd_get(w->parent)) return p->children;
    return g_top;
}

HWND wnd_root(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    while (w && w->parent) w = wnd_get(w->parent);
    return w ? w->hwnd : 0;
}

// A window is visible only if it and all its ancestors have WS_VISIBLE; being covered by other
// windows plays no part.
bool wnd_visible(const Window* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!w->parent) return true;
        w = wnd_get(w->parent);
    }
    return false;
}

// A window counts as its own descendant, unlike in IsChild. SetParent relies on this to refuse
// cycles and EnableWindow to catch focus on the window itself.
bool wnd_is_descendant(HWND ancestor, HWND hwnd) {
    for (Window* w = wnd_get(hwnd); w; w = wnd_get(w->parent))
        if (w->hwnd == ancestor) return true;
    return false;
}

// Calls the procedure directly, past the queue. The window may be destroyed before this returns,
// so callers must look it up again before using `w`.
LRESULT wnd_call(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC p = w->proc;
    return p ? p(w->hwnd, msg, wp, lp) : DefWindowProc(w->hwnd, msg, wp, lp);
}

// Lists a window before its children, and siblings in z-order.
static void collect(HWND h, std::vector<HWND>& out) {
    Window* w = wnd_get(h);
    if (!w) return;
    out.push_back(h);
    for (HWND c : w->children) collect(c, out);
}

std::vector<HWND> wnd_all() {
    std::vector<HWND> out;
    for (HWND h : g_top) collect(h, out);
    return out;
}

void wnd_reset() {
    // Windows inherited through a fork belong to the parent process, so they are dropped without
    // any messages; otherwise each gets a normal destruction.
    if (!ipc_forked()) {
        // DestroyWindow shrinks g_top and may take owned windows along, so the loop walks a copy.
        std::vector<HWND> tops = g_top;
        for (HWND h : tops) DestroyWindow(h);
    }
    g_win.clear();
    g_top.clear();
    g_next_index = 1;
    g_slot = 0;
}

HWND GetDesktopWindow() { return kDesktop; }

// ---- creation and destruction ----

HWND CreateWindowEx(DWORD exstyle, const char* cls_name, const char* title, DWORD style, int x,
                    int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE inst, void* param) {
    // Comes first because wnd_get needs the slot to recognise the parent, and the new handle is
    // built from it.
    my_slot();
    WndClass* cls = cls_find(cls_name);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    if (parent == kDesktop) parent = 0;
    bool child = (style & WS_CHILD) != 0;
    Window* pw = parent ? wnd_get(parent) : nullptr;
    // The parent or owner must be a window of this process; only SetParent accepts one from
    // elsewhere.
    if (parent && !pw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (child && !pw) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return 0;
    }
    int index = alloc_index();
    if (!index) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    // Slot in the high word, index in the low one: slot 3 and index 5 give 0x00030005.
    w->hwnd = (static_cast<HWND>(g_slot) << 16) | static_cast<HWND>(index);
    w->cls = cls;
    w->proc = cls->proc;
    // The window starts hidden and in its normal state; these bits are acted on at the end, once
    // creation has succeeded. The CREATESTRUCT still carries the style as requested.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exstyle = exstyle;
    w->inst = inst;
    w->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
    if (child) {
        w->parent = parent;
        w->id = static_cast<LONG_PTR>(menu);
    } else {
        // An owner is always a top-level window, so a child passed as parent is replaced by its
        // root.
        w->owner = parent ? wnd_root(parent) : 0;
        w->id = static_cast<LONG_PTR>(menu);
    }
    cls->windows++;
    // Entered in the table before the first message, because calls the window procedure makes on
    // its own handle go through wnd_get.
    g_win[static_cast<size_t>(index)] = std::move(owned);
    live_mark(w->hwnd, true);
    // A new child goes below its siblings, so z-order follows creation order
    // (the dialog manager's tab order relies on it); a new top-level window
    // goes on top.
    if (child) pw->children.push_back(w->hwnd);
    else insert_top(w);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x; cs.y = y; cs.cx = cx; cs.cy = cy;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = cls_name;
    cs.dwExStyle = exstyle;
    default_rect(cs, child);
    HWND h = w->hwnd;
    apply_minmax(w, cs);
    // From here on each message may destroy the window, so `w` is fetched again after every step
    // and creation gives up with 0 once it is gone.
    if (!(w = wnd_get(h))) return 0;
    w->rect = RECT{cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0)};
    w->restore = w->rect;
    if (!child) cmp_resize_backing(w);
    if (title && !IS_INTRESOURCE(title)) w->text = title;

    // A zero answer refuses the window: it gets WM_NCDESTROY but no WM_DESTROY. A -1 from
    // WM_CREATE goes through DestroyWindow instead, so both arrive.
    if (!wnd_call(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if ((w = wnd_get(h))) {
            wnd_call(w, WM_NCDESTROY, 0, 0);
            if ((w = wnd_get(h))) free_window(w);
        }
        return 0;
    }
    if (!(w = wnd_get(h)) || !pos_calc_client(w) || !(w = wnd_get(h))) return 0;
    if (wnd_call(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (!(w = wnd_get(h))) return 0;
    // WM_SIZE carries the client size and WM_MOVE the client origin: a window at left 100 whose
    // client starts 4 in reports 104.
    RECT cr = pos_client_in_window(w);
    wnd_call(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right - cr.left, cr.bottom - cr.top));
    if (!(w = wnd_get(h))) return 0;
    wnd_call(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + cr.left, w->rect.top + cr.top));
    if (!(w = wnd_get(h))) return 0;
    // When both state bits are set, minimizing wins.
    if (style & WS_MINIMIZE) pos_show_state(w, (style & WS_VISIBLE) ? SW_SHOWMINNOACTIVE : SW_MINIMIZE);
    else if (style & WS_MAXIMIZE) pos_show_state(w, SW_SHOWMAXIMIZED);
    if (!(w = wnd_get(h))) return 0;
    // pos_show_state may already have made the window visible, so the style is checked before
    // showing it.
    if ((style & WS_VISIBLE) && !(w->style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    return wnd_get(h) ? h : 0;
}

HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menu, HINSTANCE inst, void* param) {
    return CreateWindowEx(0, cls, title, style, x, y, cx, cy, parent, menu, inst, param);
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) {
        // Another process's window gives ERROR_ACCESS_DENIED; a null or dead handle of this
        // process gives ERROR_INVALID_WINDOW_HANDLE.
        SetLastError(wnd_is_local(hwnd) || hwnd == 0 ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    // Owned windows go first, as on the platform.
    if (!w->parent) {
        // Gathered first, since each DestroyWindow changes g_top.
        std::vector<HWND> owned;
        for (HWND t : g_top)
            if (Window* o = wnd_get(t); o && o->owner == hwnd) owned.push_back(t);
        for (HWND o : owned) DestroyWindow(o);
        if (!(w = wnd_get(hwnd))) return TRUE;
    }
    mark_destroying(w);
    if (w->style & WS_VISIBLE) {
        fcs_on_hide(w);
        if (!(w = wnd_get(hwnd))) return TRUE;
        pos_set_visible(w, false);
    }
    fcs_on_destroy(w);
    destroy_tree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (hwnd == kDesktop) return TRUE;
    if (!hwnd) return FALSE;
    if (wnd_is_local(hwnd)) return wnd_get(hwnd) != nullptr;
    return ipc_foreign_is_window(hwnd);
}

BOOL IsWindowVisible(HWND hwnd) {
    if (hwnd == kDesktop) return TRUE;
    Window* w = wnd_get(hwnd);
    return w && wnd_visible(w);
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (hwnd == kDesktop) return TRUE;
    Window* w = wnd_get(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only when the state changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        wnd_call(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        // Set before focus and capture are taken away, so handlers run by those calls already see
        // the window as disabled.
        w->style |= WS_DISABLED;
        if (GetFocus() && wnd_is_descendant(hwnd, GetFocus())) SetFocus(0);
        if (fcs_capture() && wnd_is_descendant(hwnd, fcs_capture())) ReleaseCapture();
        if ((w = wnd_get(hwnd))) wnd_call(w, WM_ENABLE, FALSE, 0);
    }
    return was_disabled;
}

// ---- the tree ----

HWND GetParent(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return 0;
    if (w->parent) return w->parent;
    if (w->foreign_parent) return w->foreign_parent;
    // An owner is reported only for WS_POPUP windows; GetWindow with GW_OWNER gives it for any
    // style.
    return (w->style & WS_POPUP) ? w->owner : 0;
}

HWND SetParent(HWND hwnd, HWND parent) {
    Window* w = wnd_get(hwnd);
    if (!w || parent == hwnd || (parent && parent != kDesktop && wnd_is_descendant(hwnd, parent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // 0 means failure, so a top-level window reports the desktop as its old parent.
    HWND old = w->parent ? w->parent : (w->foreign_parent ? w->foreign_parent : kDesktop);
    if (parent == kDesktop) parent = 0;
    Window* np = parent ? wnd_get(parent) : nullptr;
    if (parent && !np && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    bool vis = (w->style & WS_VISIBLE) != 0;
    if (vis) pos_set_visible(w, false);
    // Must precede the changes to w->parent below, which decide the list that is searched.
    unlink_from_parent(w);
    w->foreign_parent = 0;
    if (np) {
        w->parent = parent;
        w->owner = 0;
        // Goes in front of its new siblings, while a newly created child goes behind them.
        np->children.insert(np->children.begin(), hwnd);
        w->backing.reset();
    } else {
        // Top-level here; a window of another process is only remembered as
        // the parent, since its pixels and position live in that process.
        w->parent = 0;
        w->foreign_parent = parent;
        insert_top(w);
        cmp_resize_backing(w);
    }
    if (vis) pos_set_visible(w, true);
    return old;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) return FALSE;
    // Every window on the way up must have WS_CHILD, so the climb ends at the first one without
    // it, even if it has a parent.
    for (Window* p = wnd_get(w->parent); p && (w->style & WS_CHILD); w = p, p = wnd_get(p->parent))
        if (p->hwnd == parent) return TRUE;
    return FALSE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = wnd_get(hwnd);
    if (!w) return 0;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : kDesktop;
    case GA_ROOT: return wnd_root(hwnd);
    case GA_ROOTOWNER: {
        HWND r = wnd_root(hwnd);
        // Climbs from owner to owner: for a dialog owned by a dialog owned by the main window, the
        // result is the main window.
        for (Window* o = wnd_get(r); o && o->owner; o = wnd_get(o->owner)) r = o->owner;
        return r;
    }
    default: return 0;
    }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : kDesktop, GW_CHILD); }

HWND GetWindow(HWND hwnd, UINT cmd) {
    // The desktop has no Window record, so only GW_CHILD is answered for it, with the frontmost
    // top-level window.
    if (hwnd == kDesktop) return cmd == GW_CHILD && !g_top.empty() ? g_top.front() : 0;
    Window* w = wnd_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto& sib = wnd_siblings(w);
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.empty() ? 0 : sib.front();
    case GW_HWNDLAST: return sib.empty() ? 0 : sib.back();
    case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == sib.begin() || it == sib.end()) ? 0 : *(it - 1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? 0 : w->children.front();
    case GW_ENABLEDPOPUP:
        for (HWND t : g_top)
            if (Window* o = wnd_get(t); o && o->owner == hwnd && wnd_visible(o) && !(o->style & WS_DISABLED))
                return t;
        return 0;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// Every top-level window of the user: ours first, then those of the other
// live processes (players find each other this way).
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
    if (!proc) return FALSE;
    // The callback may create or destroy windows, so a copy is walked and handles that died
    // meanwhile are skipped. A callback returning 0 stops the walk and makes the result FALSE.
    std::vector<HWND> list = g_top;
    for (HWND h : list)
        if (wnd_get(h) && !proc(h, lp)) return FALSE;
    for (HWND h : ipc_foreign_tops())
        if (!proc(h, lp)) return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
    if (!proc) return FALSE;
    std::vector<HWND> all;
    // No parent means all windows of this process, top-level ones included; otherwise all
    // descendants are listed, not just direct children.
    if (!parent || parent == kDesktop) all = wnd_all();
    else if (Window* p = wnd_get(parent))
        for (HWND c : p->children) collect(c, all);
    for (HWND h : all)
        if (wnd_get(h) && !proc(h, lp)) return FALSE;
    return TRUE;
}

HWND FindWindowEx(HWND parent, HWND after, const char* cls, const char* title) {
    std::vector<HWND>* list = &g_top;
    if (parent && parent != kDesktop) {
        Window* p = wnd_get(parent);
        if (!p) return 0;
        list = &p->children;
    }
    // A class unknown here may still be registered by another process.
    WndClass* want = cls ? cls_find(cls) : nullptr;
    std::string want_name = cls && !IS_INTRESOURCE(cls) ? win_lower(cls) : std::string();
    // An integer class name unknown here leaves no text to compare with other processes' class
    // names, so nothing can match.
    if (cls && !want && want_name.empty()) return 0;
    std::string t = title ? win_lower(title) : std::string();
    // With `after` given, matching starts behind it; if it is not in the list, nothing is found.
    bool started = after == 0;
    for (HWND h : *list) {
        if (!started) {
            started = h == after;
            continue;
        }
        Window* w = wnd_get(h);
        if (!w || w->destroying) continue;
        // A class registered here is compared by record, otherwise by its lowercased name.
        if (cls && (want ? w->cls != want : w->cls->key != want_name)) continue;
        if (title && win_lower(w->text) != t) continue;
        return h;
    }
    // Other processes are searched only for top-level windows and only from the start of the list.
    if (list != &g_top || after) return 0;
    // Top-level windows of other processes, asked of their owners.
    for (HWND h : ipc_foreign_tops()) {
        std::string name;
        // Selector 2 fetches the class name and 1 the window text; a window whose owner gives no
        // answer is passed over.
        if (cls && (want_name.empty() || ipc_foreign_text(h, 2, &name) != 0 || win_lower(name) != want_name)) continue;
        if (title && (ipc_foreign_text(h, 1, &name) != 0 || win_lower(name) != t)) continue;
        return h;
    }
    return 0;
}

HWND FindWindow(const char* cls, const char* title) { return FindWindowEx(0, 0, cls, title); }

}  // namespace pf
