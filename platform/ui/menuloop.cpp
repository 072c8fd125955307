// The modal menu loop: the bar, the system menu and TrackPopupMenu's menus,
// driven by the mouse and keys as the platform drives them.  While it runs,
// every other message (timers, paints, posted messages) is dispatched, but
// input goes to the menus only; a run that is ending closes them.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/beep.h"
#include "platform/ui/dlg.h"
#include "platform/ui/menuint.h"

namespace pf {
namespace {

// Runs one menu session at a time as a nested message loop. A session starts in menu_command or
// TrackPopupMenu, and begin_loop notifies the owner before anything is measured. The run function
// then sends mouse and key messages to handlers that open, light and close a stack of pop-up
// windows. Choosing an item just records its command and sets `done`; end_loop takes the windows
// down and answers the command, which the caller posts or returns. The pop-up windows paint from
// their own small table, so that table must be updated before a repaint.
constexpr const char* kPopupClass = "#32768";

// One open pop-up. `rects` runs parallel to the menu's items and is measured once, when the pop-up
// opens; item_at uses it for the mouse.
struct Level {
    HMENU menu = 0;
    HWND wnd = 0;
    int hot = -1;
    POINT origin{};            // screen position of the pop-up's window
    std::vector<RECT> rects;   // items, client coordinates
};

// The state of one session, held on the stack of menu_loop_bar or menu_loop_popup. `levels` runs
// from the outermost pop-up to the deepest, and an open child belongs to the lit item of the level
// before it.
struct Loop {
    HWND owner = 0;
    HMENU bar = 0;             // the bar's menu, 0 for a pop-up alone
    int bar_hot = -1;
    bool system = false;       // the first pop-up is the system menu
    std::vector<Level> levels;
    UINT chosen = 0;
    bool have_choice = false;
    bool done = false;
    bool mouse = false;        // the last selection came from the mouse
    bool notify = true;
};

// Points into the stack of the running loop, and is null when none runs. It is also the lock that
// refuses a second loop.
Loop* g_loop = nullptr;
std::unordered_map<HWND, std::pair<HMENU, int>> g_popup_windows;   // window -> menu, hot item
// Set by a constant initialiser, so it is already false when the install at load time reads it.
bool g_installed = false;

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The paint is begun and ended even for a window not in the table; otherwise its area
        // would stay invalid and WM_PAINT would keep coming.
        HDC dc = BeginPaint(hwnd, &ps);
        auto it = g_popup_windows.find(hwnd);
        if (dc && it != g_popup_windows.end()) menu_draw_popup(dc, it->second.first, it->second.second);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // menu_draw_popup fills the whole window, so erasing first would just flicker.
    case WM_ERASEBKGND: return 1;
    // A press on a pop-up must not take activation from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_NCDESTROY: g_popup_windows.erase(hwnd); return 0;
    default: return DefWindowProc(hwnd, msg, wp, lp);
    }
}

void register_class() {
    WNDCLASS wc;
    // The class is registered once and serves later loops as well.
    if (GetClassInfo(0, kPopupClass, &wc)) return;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = popup_proc;
    wc.lpszClassName = kPopupClass;
    RegisterClass(&wc);
}

void send(Loop& l, UINT msg, WPARAM wp, LPARAM lp) {
    // A handler may have destroyed the owner, so it is tested before each message. TPM_NONOTIFY
    // silences all of these.
    if (l.notify && IsWindow(l.owner)) SendMessage(l.owner, msg, wp, lp);
}

// WM_MENUSELECT for the item now lit in the deepest level (or the bar).
void step(Loop& l, int dir);

void note_select(Loop& l, HMENU menu, int index) {
    Menu* m = menu_get(menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    // The low 12 bits are the item's own flags. A greyed pop-up item (0x0011) is reported as
    // 0x0091.
    UINT flags = (it.flags & 0xFFF) | MF_HILITE | (it.sub ? MF_POPUP : 0);
    if (l.system && (l.levels.empty() || l.levels[0].menu == menu || menu_get(menu)->system)) flags |= MF_SYSMENU;
    if (l.mouse) flags |= MF_MOUSESELECT;
    // A pop-up item has no command, so its position is sent instead.
    UINT id = it.sub ? static_cast<UINT>(index) : it.id;
    send(l, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(id), static_cast<int>(flags)), static_cast<LPARAM>(menu));
}

void redraw_level(Level& v) {
    // popup_proc reads the lit item from this table, so it is stored before UpdateWindow paints at
    // once.
    g_popup_windows[v.wnd] = {v.menu, v.hot};
    InvalidateRect(v.wnd, nullptr, FALSE);
    UpdateWindow(v.wnd);
}

void redraw_bar(Loop& l) {
    // The frame painter asks menu_loop_bar_hot which item is lit, so bar_hot has to be set before
    // this call.
    if (l.bar) win_paint_frame(l.owner);
}

void close_levels(Loop& l, size_t keep) {
    while (l.levels.size() > keep) {
        // The deepest pop-up goes first. WM_NCDESTROY takes the window out of the paint table.
        DestroyWindow(l.levels.back().wnd);
        l.levels.pop_back();
    }
}

// Opens `menu` as a pop-up with its top-left corner at `at` (screen),
// kept on the screen.
void open_level(Loop& l, HMENU menu, POINT at, int index, bool system) {
    // Sent before the layout, because the owner may add, grey or remove items in answer to it.
    send(l, WM_INITMENUPOPUP, static_cast<WPARAM>(menu), MAKELPARAM(index, system ? 1 : 0));
    Level v;
    v.menu = menu;
    SIZE s = menu_popup_layout(menu, &v.rects);
    // The owner may even have destroyed the menu while handling that message.
    if (s.cx <= 0 || !menu_get(menu)) return;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 640 wide a pop-up of 150 asked for at 600 opens at 490. One wider than the
    // screen starts at 0.
    at.x = std::max(0, std::min(at.x, sw - s.cx));
    at.y = std::max(0, std::min(at.y, sh - s.cy));
    v.origin = at;
    v.wnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, at.x, at.y, s.cx, s.cy,
                           l.owner, 0, 0, nullptr);
    if (!v.wnd) return;
    // Entered before the window is shown, so that its first paint finds the menu.
    g_popup_windows[v.wnd] = {menu, -1};
    SetWindowPos(v.wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(v.wnd);
    // The level must be on the stack before step, which works on the last one.
    l.levels.push_back(v);
    // Opened from the keys, the first item is lit at once.
    if (!l.mouse) step(l, 1);
}

HMENU system_menu(HWND owner) { return GetSystemMenu(owner, FALSE); }

// The pop-up of bar item `i` (the system menu for kSystemItem).
void open_bar_item(Loop& l, int i) {
    close_levels(l, 0);
    RECT wr;
    GetWindowRect(l.owner, &wr);
    if (i == kSystemItem) {
        HMENU sm = system_menu(l.owner);
        if (!sm) return;
        // Set before the pop-up opens, as note_select reads it and menu_loop_bar later picks
        // WM_SYSCOMMAND by it.
        l.system = true;
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(l.owner, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLong(l.owner, GWL_EXSTYLE)));
        int b = -frame.left;
        open_level(l, sm, POINT{wr.left + b, wr.top + b + GetSystemMetrics(SM_CYCAPTION)}, 0, true);
        return;
    }
    l.system = false;
    l.bar_hot = i;
    redraw_bar(l);
    std::vector<RECT> rects = menu_bar_layout(l.owner, l.bar);
    if (i < 0 || static_cast<size_t>(i) >= rects.size()) return;
    note_select(l, l.bar, i);
    // An item without a pop-up is just lit here; releasing the mouse or pressing Return chooses
    // it.
    HMENU sub = GetSubMenu(l.bar, i);
    if (sub) open_level(l, sub, POINT{wr.left + rects[static_cast<size_t>(i)].left, wr.top + rects[static_cast<size_t>(i)].bottom + 1}, i, false);
}

bool selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }
// Stricter than selectable: a grey item can be lit, and so be described by the owner, but not
// chosen.
bool choosable(const MenuItem& it) { return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

void set_hot(Loop& l, size_t level, int hot) {
    Level& v = l.levels[level];
    // Staying on the same item sends no second WM_MENUSELECT and leaves its open pop-up alone.
    if (v.hot == hot) return;
    // Deeper pop-ups belong to the item that is losing the light.
    close_levels(l, level + 1);
    Level& w = l.levels[level];
    w.hot = hot;
    redraw_level(w);
    note_select(l, w.menu, hot);
}

void choose(Loop& l, const MenuItem& it) {
    if (!choosable(it) || it.sub) return;
    l.chosen = it.id;
    l.have_choice = true;
    l.done = true;
}

// Opens the lit item's pop-up to the right of it.
void open_sub(Loop& l) {
    Level& v = l.levels.back();
    Menu* m = menu_get(v.menu);
    if (!m || v.hot < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(v.hot)];
    if (!it.sub || (it.flags & (MF_GRAYED | MF_DISABLED))) return;
    const RECT& r = v.rects[static_cast<size_t>(v.hot)];
    // The arguments are passed by value, since open_level adds to the stack and may move the level
    // that `v` and `r` refer to.
    open_level(l, it.sub, POINT{v.origin.x + r.right, v.origin.y + r.top}, v.hot, false);
}

void activate_hot(Loop& l) {
    if (l.levels.empty()) {
        if (l.bar && l.bar_hot >= 0) {
            // From the keys, a bar item with a pop-up opens it, and one without is chosen
            // directly.
            if (GetSubMenu(l.bar, l.bar_hot)) open_bar_item(l, l.bar_hot);
            else if (MenuItem* it = menu_find(l.bar, static_cast<UINT>(l.bar_hot), MF_BYPOSITION)) choose(l, *it);
        }
        return;
    }
    Level& v = l.levels.back();
    Menu* m = menu_get(v.menu);
    if (!m || v.hot < 0) return;
    const MenuItem& it = m->items[static_cast<size_t>(v.hot)];
    if (it.sub) open_sub(l);
    else choose(l, it);
}

void step(Loop& l, int dir) {
    // Needs at least one open pop-up; the callers see to that.
    Level& v = l.levels.back();
    Menu* m = menu_get(v.menu);
    int n = m ? static_cast<int>(m->items.size()) : 0;
    for (int k = 1, i = v.hot; k <= n; ++k) {
        // With 4 items, down from none gives (-1 + 1 + 4) % 4 = 0, up from none gives (4 - 1 + 4)
        // % 4 = 3, and down from 3 wraps to 0. Separators are passed over, and after n tries the
        // search ends, so a menu of separators alone lights nothing. An empty menu skips the loop
        // and with it the division by zero.
        i = ((i < 0 && dir < 0 ? n : i) + dir + n) % n;
        if (selectable(m->items[static_cast<size_t>(i)])) {
            set_hot(l, l.levels.size() - 1, i);
            return;
        }
    }
}

void step_bar(Loop& l, int dir) {
    int n = GetMenuItemCount(l.bar);
    if (n <= 0) return;
    bool open = !l.levels.empty();
    int i = ((l.bar_hot < 0 ? 0 : l.bar_hot) + dir + n) % n;
    // While a pop-up is open the neighbour's opens in its place; otherwise just the light moves.
    if (open) open_bar_item(l, i);
    else {
        l.bar_hot = i;
        redraw_bar(l);
        note_select(l, l.bar, i);
    }
}

// The item of the mnemonic `ch` in the menu, or -1.
int find_mnemonic(HMENU menu, int ch) {
    Menu* m = menu_get(menu);
    if (!m) return -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        char mn = 0;
        menu_plain_text(m->items[i].text, &mn);
        // Case does not matter, and the first match wins. The cast is needed because tolower is
        // undefined for negative char values.
        if (mn && std::tolower(static_cast<unsigned char>(mn)) == std::tolower(ch)) return static_cast<int>(i);
    }
    return -1;
}

void on_key(Loop& l, int vk) {
    bool bar = l.bar != 0;
    switch (vk) {
    case VK_ESCAPE:
        // Escape goes back one stage at a time: a nested pop-up, then the bar with its item still
        // lit, then out of the loop.
        if (l.levels.size() > 1) close_levels(l, l.levels.size() - 1);
        else if (bar && !l.levels.empty()) close_levels(l, 0);
        else l.done = true;
        break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: case VK_F10: l.done = true; break;
    case VK_UP: if (!l.levels.empty()) step(l, -1); break;
    case VK_DOWN:
        if (!l.levels.empty()) step(l, 1);
        else activate_hot(l);
        break;
    case VK_LEFT:
        // Left leaves a nested pop-up first; from the outermost one it moves along the bar.
        if (l.levels.size() > 1) close_levels(l, l.levels.size() - 1);
        else if (bar) step_bar(l, -1);
        break;
    case VK_RIGHT: {
        bool sub = false;
        if (!l.levels.empty()) {
            Level& v = l.levels.back();
            if (MenuItem* it = v.hot >= 0 ? menu_find(v.menu, static_cast<UINT>(v.hot), MF_BYPOSITION) : nullptr)
                sub = it->sub != 0;
        }
        // Right goes into the lit item's pop-up if it has one and otherwise on to the next bar
        // item.
        if (sub) open_sub(l);
        else if (bar) step_bar(l, 1);
        break;
    }
    case VK_RETURN: activate_hot(l); break;
    default: break;
    }
}

void on_char(Loop& l, int ch) {
    if (!l.levels.empty()) {
        int i = find_mnemonic(l.levels.back().menu, ch);
        if (i < 0) return;
        // Lit first, because activate_hot works on the lit item. A grey item ends up lit and
        // nothing more.
        set_hot(l, l.levels.size() - 1, i);
        activate_hot(l);
    } else if (l.bar) {
        int i = find_mnemonic(l.bar, ch);
        if (i >= 0) {
            l.bar_hot = i;
            activate_hot(l);
        }
    }
}

// The level and item under the screen point; level -1 when on no pop-up.
int item_at(Loop& l, POINT pt, int* level) {
    // The deepest pop-up is tried first, since it can overlap its parents and lies on top of them.
    for (int k = static_cast<int>(l.levels.size()) - 1; k >= 0; --k) {
        Level& v = l.levels[static_cast<size_t>(k)];
        RECT wr;
        if (!GetWindowRect(v.wnd, &wr) || !PtInRect(&wr, pt)) continue;
        *level = k;
        // The pop-ups have no frame, so client coordinates are the screen point less the window's
        // corner.
        POINT c{pt.x - v.origin.x, pt.y - v.origin.y};
        for (size_t i = 0; i < v.rects.size(); ++i)
            if (PtInRect(&v.rects[i], c)) return static_cast<int>(i);
        // On a border the level is still reported, so on_mouse does not take a press there for one
        // outside the menus.
        return -1;
    }
    *level = -1;
    return -1;
}

int bar_item_at(Loop& l, POINT pt) {
    // Needs nothing but `owner` and `bar`, which lets menu_command call it with a loop that never
    // runs.
    if (!l.bar) return -1;
    RECT wr;
    GetWindowRect(l.owner, &wr);
    POINT w{pt.x - wr.left, pt.y - wr.top};
    std::vector<RECT> rects = menu_bar_layout(l.owner, l.bar);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], w)) return static_cast<int>(i);
    return -1;
}

void on_mouse(Loop& l, UINT msg, POINT pt) {
    bool move = msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE;
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN ||
                msg == WM_LBUTTONDBLCLK || msg == WM_NCLBUTTONDBLCLK;
    bool up = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_NCLBUTTONUP || msg == WM_NCRBUTTONUP;
    if (!move && !down && !up) return;
    // Set before anything opens, so that open_level does not light the first item and note_select
    // adds MF_MOUSESELECT.
    l.mouse = true;
    int level = -1;
    int i = item_at(l, pt, &level);
    if (level >= 0) {
        Menu* m = menu_get(l.levels[static_cast<size_t>(level)].menu);
        bool real = m && i >= 0 && selectable(m->items[static_cast<size_t>(i)]);
        if ((move || down) && real) {
            set_hot(l, static_cast<size_t>(level), i);
            // Opens just from the deepest level: while the item's pop-up is already showing there
            // is a deeper one, and moving over the item does not open it again.
            if (m->items[static_cast<size_t>(i)].sub && static_cast<size_t>(level) + 1 == l.levels.size()) open_sub(l);
        }
        if (up && real) choose(l, m->items[static_cast<size_t>(i)]);
        return;
    }
    int b = bar_item_at(l, pt);
    if (b >= 0) {
        // A press opens a bar item. Merely moving changes items when a pop-up is already open.
        if ((down || (move && !l.levels.empty())) && b != l.bar_hot) open_bar_item(l, b);
        else if (down && b == l.bar_hot && !l.levels.empty()) l.done = true;   // a second press closes
        else if (up && !GetSubMenu(l.bar, b) && b == l.bar_hot)
            if (MenuItem* it = menu_find(l.bar, static_cast<UINT>(b), MF_BYPOSITION)) choose(l, *it);
        return;
    }
    if (down) l.done = true;   // a press outside every menu closes them
}

bool is_mouse(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

void run(Loop& l) {
    MSG m;
    // The owner is tested on each turn, as a dispatched message may have destroyed it.
    while (!l.done && IsWindow(l.owner)) {
        // A run that is ending closes its menus at once, choosing nothing.
        if (win_run_ending()) {
            l.have_choice = false;
            break;
        }
        BOOL got = GetMessage(&m, 0, 0, 0);
        if (got <= 0) {
            // WM_QUIT was taken by this inner loop, so it is posted again for the program's own
            // loop to end on.
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (is_mouse(m.message)) on_mouse(l, m.message, m.pt);
        else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            l.mouse = false;
            // Makes the WM_CHAR that comes back through this loop and reaches on_char for the
            // mnemonics.
            TranslateMessage(&m);
            on_key(l, static_cast<int>(m.wParam & 0xFF));
        } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            l.mouse = false;
            on_char(l, static_cast<int>(m.wParam & 0xFF));
        } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
            // Dropped, so the owner sees no key release for a press that went to the menu.
            continue;
        } else {
            DispatchMessage(&m);
        }
    }
}

// Starts a loop (one at a time): tells the owner, which may fill the menu.
bool begin_loop(Loop& l, HMENU first_menu, bool track) {
    if (g_loop) return false;
    ui_before_modal();
    if (g_loop) return false;   // the screen's update started a loop of its own
    register_class();
    // Set before the owner is told, so a menu it tries to start from those messages is refused.
    g_loop = &l;
    // Every press and move comes to the loop, wherever it is on the screen.
    SetCapture(l.owner);
    send(l, WM_ENTERMENULOOP, track ? 1 : 0, 0);
    // The owner may fill the menu here, so the callers measure and open it only afterwards.
    send(l, WM_INITMENU, static_cast<WPARAM>(first_menu), 0);
    return true;
}

UINT end_loop(Loop& l) {
    close_levels(l, 0);
    // The capture is given up only if the owner still has it; another window may have taken it
    // meanwhile.
    if (GetCapture() == l.owner) ReleaseCapture();
    l.bar_hot = -1;
    redraw_bar(l);
    // Flags of 0xFFFF with no menu tell the owner that the menu is closed.
    send(l, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    send(l, WM_EXITMENULOOP, 0, 0);
    // Cleared after the last message, so the handlers of the closing messages cannot start another
    // loop inside this one.
    g_loop = nullptr;
    // 0 means no choice, so an item whose command is 0 cannot be told from a cancelled menu.
    if (!l.have_choice) return 0;
    return l.chosen;
}

void menu_command(HWND hwnd, WPARAM cmd, LPARAM lp) {
    if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd)) return;
    // The low four bits carry the place that was hit: 0xF093 splits into the command 0xF090 and
    // the place 3.
    WPARAM kind = cmd & 0xFFF0;
    int hit = static_cast<int>(cmd & 0x000F);
    HMENU bar = GetMenu(hwnd);
    bool has_bar = menu_get(bar) != nullptr;
    int item = -1;
    bool mouse = kind == SC_MOUSEMENU;
    if (mouse && hit == HTSYSMENU) item = kSystemItem;
    else if (mouse) {
        // A loop used just to find the bar item under the pointer; it is never run.
        Loop probe;
        probe.owner = hwnd;
        probe.bar = has_bar ? bar : 0;
        item = bar_item_at(probe, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        if (item < 0) return;
    } else if (lp == ' ') {
        item = kSystemItem;
    } else if (lp) {
        // Alt with a letter: `lp` is the character. No match beeps and starts no loop.
        item = has_bar ? find_mnemonic(bar, static_cast<int>(lp)) : -1;
        if (item < 0) {
            MessageBeep(0);
            return;
        }
    } else if (!has_bar) {
        // Without a bar the menu key opens the system menu. With one, `item` stays -1, which
        // selects the bar and opens nothing.
        item = kSystemItem;
    }
    if (item == kSystemItem && !GetSystemMenu(hwnd, FALSE)) return;
    menu_loop_bar(hwnd, item, mouse);
}

}  // namespace

UINT menu_loop_bar(HWND hwnd, int bar_item, bool by_mouse) {
    Loop l;
    l.owner = hwnd;
    // The system menu run has no bar, so Left and Right do not move to bar items and Escape on its
    // pop-up ends the loop.
    l.bar = bar_item == kSystemItem || !menu_get(GetMenu(hwnd)) ? 0 : GetMenu(hwnd);
    l.mouse = by_mouse;
    HMENU first = l.bar ? l.bar : GetSystemMenu(hwnd, FALSE);
    if (!begin_loop(l, first, false)) return 0;
    if (bar_item == kSystemItem) open_bar_item(l, kSystemItem);
    else if (bar_item >= 0) {
        l.bar_hot = bar_item;
        // Under the mouse an item without a pop-up is lit and waits for the release; from the keys
        // it is chosen at once.
        if (by_mouse || GetSubMenu(l.bar, bar_item)) open_bar_item(l, bar_item);
        else activate_hot(l);
    } else if (l.bar) {
        l.bar_hot = 0;
        redraw_bar(l);
        note_select(l, l.bar, 0);
    }
    if (!l.done) run(l);
    bool system = l.system;
    UINT id = end_loop(l);
    // Posted, not sent, so the command is handled after the loop has been taken down. Callers need
    // not post it again.
    if (id) PostMessage(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    return id;
}

UINT menu_loop_popup(HWND hwnd, HMENU menu, POINT at, UINT flags) {
    Loop l;
    l.owner = hwnd;
    // `mouse` keeps its default of false, so open_level lights the first item straight away.
    l.notify = !(flags & TPM_NONOTIFY);
    if (!begin_loop(l, menu, true)) return 0;
    // Measured after begin_loop, in which the owner may have changed the items.
    SIZE s = menu_popup_layout(menu, nullptr);
    // A pop-up 150 wide asked for at x = 400 starts at 325 when centred and at 250 when
    // right-aligned. open_level then keeps it on the screen.
    if (flags & TPM_CENTERALIGN) at.x -= s.cx / 2;
    else if (flags & TPM_RIGHTALIGN) at.x -= s.cx;
    if (flags & TPM_VCENTERALIGN) at.y -= s.cy / 2;
    else if (flags & TPM_BOTTOMALIGN) at.y -= s.cy;
    open_level(l, menu, at, 0, false);
    // If no window could be opened there would be nothing to end the loop, so it is ended before
    // it starts.
    if (l.levels.empty()) l.done = true;
    run(l);
    return end_loop(l);
}

int menu_loop_bar_hot(HWND hwnd) { return g_loop && g_loop->owner == hwnd ? g_loop->bar_hot : -1; }

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
    if (!menu_get(menu) || !IsWindow(hwnd) || g_loop) return FALSE;
    UINT id = menu_loop_popup(hwnd, menu, POINT{x, y}, flags);
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    // TPM_NONOTIFY suppresses the WM_COMMAND too. The answer is TRUE whether or not something was
    // chosen.
    if (id && !(flags & TPM_NONOTIFY)) PostMessage(hwnd, WM_COMMAND, id, 0);
    return TRUE;
}

void ui_menu_install() {
    if (g_installed) return;
    g_installed = true;
    // The present hooks are read, changed and written back, so the fields not set here keep their
    // values.
    WinMenuHooks h = win_get_menu_hooks();
    h.menu_command = menu_command;
    h.paint_frame = menu_paint_frame;
    h.window_destroyed = [](HWND hwnd, HMENU bar) {
        // The window's system menu goes first, then its bar, and DestroyMenu frees the bar's
        // pop-ups with it.
        menu_window_destroyed(hwnd);
        if (bar) DestroyMenu(bar);
    };
    win_set_menu_hooks(h);
}

void ui_menu_forget_hooks() {
    // Lets the next menu made install the hooks again, as make calls ui_menu_install each time.
    g_installed = false;
    g_loop = nullptr;
    g_popup_windows.clear();
    menu_drop_font();
}

namespace {

// Captions draw their titles, and Alt+Space opens a window's system menu,
// from the program's start: not only once it has made some menu.
const bool g_installed_at_load = (ui_menu_install(), true);

}  // namespace

}  // namespace pf
