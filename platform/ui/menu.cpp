// Menu objects: a table of menus under 32-bit handles that are never given
// out twice, so a dead handle answers FALSE instead of reaching another menu.
#include <cstring>
#include <unordered_map>

#include "platform/ui/menuint.h"

namespace pf {
namespace {

// Keeps menus in a table keyed by handle and carries out the calls that build, search, change and
// destroy them. Calls on an existing menu look the handle up through menu_get or locate, work on
// the item vector in place and answer a failure value when nothing is found. Items refer to
// pop-ups by handle, not by pointer, so nested menus are reached through the same table. A pointer
// to an item holds until that menu's vector changes or the menu is destroyed. A second table ties
// windows to their system menus, and DestroyMenu keeps the two in step.
std::unordered_map<HMENU, Menu> g_menus;
std::unordered_map<HWND, HMENU> g_system;   // each window's own system menu
// ui_menu_reset leaves this counter alone, so a handle from before a reset stays dead after it.
HMENU g_next = 0x00600001;
int g_win95 = 1;

HMENU make(bool popup) {
    ui_menu_install();
    HMENU h = g_next++;
    g_menus[h].popup = popup;
    return h;
}

// Fills an item from the arguments of AppendMenu, InsertMenu and ModifyMenu.
bool fill(MenuItem* it, UINT flags, UINT_PTR id, const char* item) {
    // Fails before the item is touched, so a dead pop-up handle leaves the caller's item as it
    // was.
    if ((flags & MF_POPUP) && !menu_get(static_cast<HMENU>(id))) return false;
    // MF_BYPOSITION only says how to find an item, and the menu loop works out the highlight
    // itself, so neither is stored: 0x0401 is kept as 0x0001.
    it->flags = flags & ~(MF_BYPOSITION | MF_HILITE);
    it->id = (flags & MF_POPUP) ? 0 : static_cast<UINT>(id);
    it->sub = (flags & MF_POPUP) ? static_cast<HMENU>(id) : 0;
    it->text.clear();
    it->bitmap = 0;
    if (flags & MF_SEPARATOR) it->id = 0;
    else if (flags & MF_BITMAP) it->bitmap = static_cast<HBITMAP>(reinterpret_cast<uintptr_t>(item));
    else if (!(flags & MF_OWNERDRAW) && item) it->text = item;
    if (it->sub) g_menus[it->sub].popup = true;
    return true;
}

// The index of the item by position, or by command in this very menu.
int index_of(Menu* m, UINT pos, UINT flags) {
    if (flags & MF_BYPOSITION) return pos < m->items.size() ? static_cast<int>(pos) : -1;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (!m->items[i].sub && !(m->items[i].flags & MF_SEPARATOR) && m->items[i].id == pos)
            return static_cast<int>(i);
    return -1;
}

// The menu and index of the item, searching pop-ups for a command.
Menu* locate(HMENU h, UINT pos, UINT flags, int* index, HMENU* holder) {
    Menu* m = menu_get(h);
    if (!m) return nullptr;
    // This menu's own items come before its pop-ups, so a command present at both depths is found
    // here.
    int i = index_of(m, pos, flags);
    if (i >= 0) {
        *index = i;
        if (holder) *holder = h;
        return m;
    }
    // A position counts within this one menu and is not looked for in the pop-ups.
    if (flags & MF_BYPOSITION) return nullptr;
    for (MenuItem& it : m->items)
        if (it.sub && it.sub != h)
            if (Menu* found = locate(it.sub, pos, flags, index, holder)) return found;
    return nullptr;
}

BOOL remove(HMENU h, UINT pos, UINT flags, bool free_popup) {
    int i = -1;
    Menu* m = locate(h, pos, flags, &i, nullptr);
    if (!m) return FALSE;
    // Read before the erase, which destroys the item that holds it.
    HMENU sub = m->items[static_cast<size_t>(i)].sub;
    m->items.erase(m->items.begin() + i);
    if (free_popup && sub) DestroyMenu(sub);
    return TRUE;
}

HMENU make_system_menu() {
    HMENU h = make(true);
    // The flag lets the menu loop add MF_SYSMENU to its WM_MENUSELECT messages.
    g_menus[h].system = true;
    AppendMenu(h, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(h, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(h, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(h, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(h, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(h, MF_SEPARATOR, 0, nullptr);
    AppendMenu(h, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return h;
}

}  // namespace

Menu* menu_get(HMENU h) {
    auto it = g_menus.find(h);
    return it == g_menus.end() ? nullptr : &it->second;
}

MenuItem* menu_find(HMENU h, UINT pos, UINT flags, HMENU* holder) {
    int i = -1;
    Menu* m = locate(h, pos, flags, &i, holder);
    return m ? &m->items[static_cast<size_t>(i)] : nullptr;
}

HMENU CreateMenu() { return make(false); }
HMENU CreatePopupMenu() { return make(true); }

BOOL DestroyMenu(HMENU h) {
    auto it = g_menus.find(h);
    if (it == g_menus.end()) return FALSE;
    // The items are moved out and the entry erased before the pop-ups are destroyed. A pop-up that
    // leads back to this menu then meets a dead handle, and the recursion ends.
    std::vector<MenuItem> items = std::move(it->second.items);
    g_menus.erase(it);
    for (const MenuItem& i : items)
        if (i.sub) DestroyMenu(i.sub);
    // A system menu destroyed by its handle must also leave the window table, or GetSystemMenu
    // would go on answering the dead handle.
    for (auto s = g_system.begin(); s != g_system.end(); ++s)
        if (s->second == h) {
            g_system.erase(s);
            break;
        }
    return TRUE;
}

BOOL IsMenu(HMENU h) { return menu_get(h) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR id, const char* item) {
    Menu* m = menu_get(h);
    MenuItem it;
    if (!m || static_cast<HMENU>(id) == h || !fill(&it, flags, id, item)) return FALSE;
    m = menu_get(h);   // fill may have grown the table
    m->items.push_back(std::move(it));
    return TRUE;
}

BOOL InsertMenu(HMENU h, UINT pos, UINT flags, UINT_PTR id, const char* item) {
    Menu* m = menu_get(h);
    MenuItem it;
    if (!m || ((flags & MF_POPUP) && static_cast<HMENU>(id) == h) || !fill(&it, flags, id, item)) return FALSE;
    int i = -1;
    HMENU holder = h;
    // With MF_BYCOMMAND the item found may sit in a nested pop-up, and the new item then goes into
    // that pop-up, in front of it.
    Menu* at = locate(h, pos, flags, &i, &holder);
    // A position past the end, or an unknown command, appends.
    if (!at) {
        m = menu_get(h);
        m->items.push_back(std::move(it));
        return TRUE;
    }
    at->items.insert(at->items.begin() + i, std::move(it));
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT pos, UINT flags) { return remove(h, pos, flags, true); }
BOOL RemoveMenu(HMENU h, UINT pos, UINT flags) { return remove(h, pos, flags, false); }

BOOL ModifyMenu(HMENU h, UINT pos, UINT flags, UINT_PTR id, const char* item) {
    MenuItem* it = menu_find(h, pos, flags);
    if (!it) return FALSE;
    // Working on a copy keeps the check-mark bitmaps, which fill does not set, and leaves the live
    // item whole if fill fails.
    MenuItem next = *it;
    if (!fill(&next, flags, id, item)) return FALSE;
    it = menu_find(h, pos, flags);
    HMENU old_sub = it->sub;
    *it = std::move(next);
    // A replaced pop-up would have no item left to free it. When the same handle is given again it
    // is kept.
    if (old_sub && old_sub != it->sub) DestroyMenu(old_sub);
    return TRUE;
}

DWORD EnableMenuItem(HMENU h, UINT id, UINT flags) {
    MenuItem* it = menu_find(h, id, flags);
    if (!it) return 0xFFFFFFFF;
    DWORD old = it->flags & (MF_GRAYED | MF_DISABLED);
    // Both state bits are replaced together and the rest stay: flags 0x0009 with MF_ENABLED become
    // 0x0008, and the answer is 0x0001.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU h, UINT id, UINT flags) {
    MenuItem* it = menu_find(h, id, flags);
    if (!it) return 0xFFFFFFFF;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL SetMenuItemBitmaps(HMENU h, UINT pos, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    MenuItem* it = menu_find(h, pos, flags);
    if (!it) return FALSE;
    it->unchecked = unchecked;
    it->checked = checked;
    return TRUE;
}

int GetMenuItemCount(HMENU h) {
    Menu* m = menu_get(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int pos) {
    Menu* m = menu_get(h);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return 0xFFFFFFFF;
    const MenuItem& it = m->items[static_cast<size_t>(pos)];
    return it.sub ? 0xFFFFFFFF : it.id;
}

UINT GetMenuState(HMENU h, UINT id, UINT flags) {
    MenuItem* it = menu_find(h, id, flags);
    if (!it) return 0xFFFFFFFF;
    if (!it->sub) return it->flags;
    // A greyed pop-up item (0x0011) whose menu has 3 items answers 0x0311.
    return (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8) | (it->flags & 0xFF);
}

int GetMenuString(HMENU h, UINT id, char* buf, int size, UINT flags) {
    MenuItem* it = menu_find(h, id, flags);
    if (!it) return 0;
    int n = static_cast<int>(it->text.size());
    // Without a usable buffer the answer is the full length, so a caller can ask for the size
    // first.
    if (!buf || size <= 0) return n;
    // One byte is kept for the terminator: "&Open" into a buffer of 4 gives "&Op" and the answer
    // 3. The text is raw, with its "&" and tab.
    n = std::min(n, size - 1);
    std::memcpy(buf, it->text.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

HMENU GetSubMenu(HMENU h, int pos) {
    Menu* m = menu_get(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return 0;
    return m->items[static_cast<size_t>(pos)].sub;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd) || !(GetWindowLong(hwnd, GWL_STYLE) & WS_SYSMENU)) return 0;
    auto it = g_system.find(hwnd);
    if (revert) {
        // DestroyMenu also drops the window's entry, so the next call without `revert` builds a
        // standard menu afresh.
        if (it != g_system.end()) DestroyMenu(it->second);
        return 0;
    }
    if (it != g_system.end()) return it->second;
    HMENU h = make_system_menu();
    g_system[hwnd] = h;
    return h;
}

// The window is gone: its system menu and its bar go with it.
void menu_window_destroyed(HWND hwnd) {
    auto it = g_system.find(hwnd);
    // The handle is passed by value, so it survives DestroyMenu erasing this very entry. The bar
    // is destroyed by the hook that calls this function.
    if (it != g_system.end()) DestroyMenu(it->second);
}

void ui_set_win95_look(int on) { g_win95 = on ? 1 : 0; }
int ui_win95_look() { return g_win95; }

void ui_menu_release_font() { menu_drop_font(); }

void ui_menu_reset() {
    ui_menu_forget_hooks();
    g_menus.clear();
    g_system.clear();
    g_win95 = 1;
}

}  // namespace pf
