// The menu bar model: item records in a tagged list beside the native
// menu, the bar's layout in the menu font, shortcuts, drop-down copies and
// the system-menu item.
#include "interact/smenu.h"

#include <cstring>
#include <string>
#include <vector>

#include "interact/exmenu.h"
#include "present/font.h"
#include "present/scr.h"
#include "shell/key.h"
#include "shell/mainwnd.h"
#include "shell/mnsys.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "shell/wndpt.h"

using namespace pf;

namespace {

// The fields follow one another without padding: 2 + 4 + 4 + 4 bytes, then 60 of text, make the 74
// of SMENU_RECORD_SIZE. The 32-bit fields therefore stand at offsets such as 6 and 10 and go
// through the mem_get and mem_put calls, not through a struct laid over the bytes.
constexpr int kOffState = 0, kOffShortcut = 2, kOffLeft = 6, kOffRight = 10, kOffText = 14;
constexpr int kCopyTextMax = 200;

// Negative means not measured yet; smenu_padding fills it in on first use.
int g_padding = -1;
int g_shown = 0;
// The bar was shown, not keeping the window's size, while there was no
// window to grow.
int g_growth_owed = 0;
// Made by the first smenu_add_system_menu and kept from then on, across bars and smenu_reset.
// Until then it is 0 and the system item counts as 0 wide.
HBITMAP g_system_bitmap = 0;

// Id 5 gives 0xFFFB, and 0xFFFB gives 5 again, so the same function leads from an item to its
// drop-down's list and back. find_in uses it the second way.
uint16_t negated(uint16_t id) { return static_cast<uint16_t>(0x10000 - id); }
// Zero ends a list and the high bit marks a drop-down's list, so neither can be the id of an item.
bool is_item_id(uint16_t tag) { return tag && !(tag & 0x8000); }

struct Item {
    uint16_t state = 0;
    uint32_t shortcut = 0;
    int32_t left = 0, right = 0;
    char text[SMENU_TEXT_SIZE] = {};
};

// Must stay the exact mirror of unpack; p needs room for SMENU_RECORD_SIZE bytes.
void pack(const Item& it, uint8_t* p) {
    mem_put_u16(p + kOffState, it.state);
    mem_put_u32(p + kOffShortcut, it.shortcut);
    mem_put_u32(p + kOffLeft, static_cast<uint32_t>(it.left));
    mem_put_u32(p + kOffRight, static_cast<uint32_t>(it.right));
    std::memcpy(p + kOffText, it.text, SMENU_TEXT_SIZE);
    p[kOffText + SMENU_TEXT_SIZE - 1] = 0;
}

Item unpack(const uint8_t* p) {
    Item it;
    it.state = mem_get_u16(p + kOffState);
    it.shortcut = mem_get_u32(p + kOffShortcut);
    it.left = static_cast<int32_t>(mem_get_u32(p + kOffLeft));
    it.right = static_cast<int32_t>(mem_get_u32(p + kOffRight));
    std::memcpy(it.text, p + kOffText, SMENU_TEXT_SIZE);
    // The text is ended here whatever the record holds, so callers may treat it as a C string.
    it.text[SMENU_TEXT_SIZE - 1] = 0;
    return it;
}

// Walks the records of a list within its bytes: {u16 tag, u16 length,
// data padded to even}, ended by a zero tag.  The visit answers false to stop.
template <typename F>
void each_record(const uint8_t* p, uint32_t avail, F visit) {
    uint32_t at = 0;
    while (p && at + 4 <= avail) {
        const uint16_t tag = mem_get_u16(p + at), length = mem_get_u16(p + at + 2);
        // A record whose stated length runs past the end stops the walk like the closing zero tag,
        // so a visit gets only data that lies within avail.
        if (!tag || at + 4 + length > avail) return;
        if (!visit(tag, p + at + 4, length)) return;
        // An odd length is followed by one pad byte: a length of 5 moves on by 4 + 5 + 1 = 10.
        at += 4 + length + (length & 1u);
    }
}

// Holds a list's block locked for the life of the object. A zero handle or a failed lock leaves p
// null and avail 0, which each_record takes as an empty list. Copying is ruled out because each
// copy would unlock the block again.
struct Locked {
    explicit Locked(MemHandle h) : block(h), p(h ? static_cast<uint8_t*>(mem_lock(h)) : nullptr) {
        avail = p ? static_cast<uint32_t>(mem_get_size(h)) : 0;
    }
    ~Locked() {
        if (p) mem_unlock(block);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    MemHandle block;
    uint8_t* p;
    uint32_t avail = 0;
};

uint32_t list_size(MemHandle list) {
    Locked l(list);
    return l.p ? tagl_get_size(l.p, l.avail) : 0;
}

bool read_item(MemHandle list, uint16_t id, Item* out) {
    Locked l(list);
    const uint8_t* r = l.p ? tagl_find(l.p, l.avail, id) : nullptr;
    // tagl_find answers the record's header, so the length stands 2 bytes in and the data 4. A
    // record of another length is refused, as unpack reads a full item.
    if (!r || mem_get_u16(r + 2) != SMENU_RECORD_SIZE) return false;
    *out = unpack(r + 4);
    return true;
}

bool write_item(MemHandle list, uint16_t id, const Item& it) {
    uint8_t bytes[SMENU_RECORD_SIZE];
    pack(it, bytes);
    return tagl_set_item(list, id, bytes, SMENU_RECORD_SIZE) != 0;
}

// The label the bar shows: the text before a tab, "&&" as "&" and other
// "&" marks dropped, as the platform draws it.
std::string label_of(const char* text) {
    std::string out;
    for (size_t i = 0; text[i] && text[i] != '\t'; ++i) {
        // The byte after a mark is taken as it stands: "&File" gives "File" and "A&&B" gives
        // "A&B". A single "&" at the very end has nothing to mark and stays.
        if (text[i] == '&' && text[i + 1]) ++i;
        out += text[i];
    }
    return out;
}

int bitmap_width(HBITMAP bm) {
    BITMAP b;
    return bm && GetObject(bm, sizeof b, &b) ? b.bmWidth : 0;
}

// The system item is as wide as its bitmap, with no padding; others get the padding on both sides,
// so a label 30 wide with a padding of 5 takes 40.
int item_width(uint16_t id, const char* text) {
    if (id == SMENU_SYSTEM_ITEM) return bitmap_width(g_system_bitmap);
    const std::string label = label_of(text);
    return font_slot_text_width(0, SMENU_FONT_SLOT, label.c_str(), static_cast<int>(label.size())) +
           2 * smenu_padding();
}

// The text cut to `limit` bytes without splitting a double-byte character.
void cut_copy(char* out, const std::string& text, size_t limit) {
    const char* s = text.c_str();
    const char* p = s;
    while (*p) {
        const char* next = str_next_char(p);
        if (static_cast<size_t>(next - s) > limit) break;
        p = next;
    }
    const size_t n = static_cast<size_t>(p - s);
    std::memcpy(out, s, n);
    out[n] = 0;
}

void item_text(char* out, const char* text, uint32_t shortcut) {
    std::string t = text ? text : "";
    cut_copy(out, t, SMENU_TEXT_SIZE - 1);
    // A text of 54 bytes still leaves 5 of the 59: the tab and up to four bytes of the key text,
    // which the second cut_copy trims.
    if (!shortcut || std::strlen(out) >= SMENU_SHORTCUT_ROOM) return;
    char keys[64] = {};
    key_get_combo_text(kKeyTextPlus, shortcut, keys, sizeof keys);
    cut_copy(out, std::string(out) + "\t" + keys, SMENU_TEXT_SIZE - 1);
}

UINT native_flags(uint16_t state) {
    UINT f = 0;
    if (state & SMENU_DISABLED) f |= MF_GRAYED | MF_DISABLED;
    if (state & SMENU_CHECKED) f |= MF_CHECKED;
    return f;
}

// Only the start of the text counts, so anything may follow the "-" or "(-".
bool is_separator(const char* text) { return text[0] == '-' || (text[0] == '(' && text[1] == '-'); }

// The ids of the top-level items, in list order.
template <typename F>
void each_item(const SmenuModel* m, F visit) {
    Locked l(m->items);
    each_record(l.p, l.avail, [&](uint16_t tag, const uint8_t* data, uint16_t length) {
        // Answering true passes over the drop-down lists without ending the walk.
        if (!is_item_id(tag) || length != SMENU_RECORD_SIZE) return true;
        return visit(tag, unpack(data));
    });
}

// The left and right edges again, in list order.
void lay_out(SmenuModel* m) {
    int32_t x = 0;
    std::vector<std::pair<uint16_t, Item>> items;
    each_item(m, [&](uint16_t id, const Item& it) {
        items.emplace_back(id, it);
        return true;
    });
    for (auto& [id, it] : items) {
        const int32_t w = it.right - it.left;
        it.left = x;
        it.right = x + w;
        x += w;
        write_item(m->items, id, it);
    }
    m->width = x;
}

void free_list(SmenuModel* m) {
    if (m->items) tagl_free(m->items);
    m->items = 0;
}

uint16_t find_in(const uint8_t* p, uint32_t avail, uint32_t key) {
    uint16_t found = 0;
    each_record(p, avail, [&](uint16_t tag, const uint8_t* data, uint16_t length) {
        if (is_item_id(tag) && length == SMENU_RECORD_SIZE) {
            const Item it = unpack(data);
            // A shortcut of 0 means the item has none.
            if (it.shortcut && !(it.state & SMENU_DISABLED) && key_codes_equal(it.shortcut, key)) found = tag;
        } else if (!is_item_id(tag) && tagl_find(p, avail, negated(tag))) {
            found = find_in(data, length, key);
        }
        return found == 0;
    });
    return found;
}

// Copies the native drop-down's items (state and text) into a new popup;
// items that open further menus stay behind.
HMENU copy_native(HMENU from) {
    HMENU to = CreatePopupMenu();
    if (!to) return 0;
    const int n = GetMenuItemCount(from);
    for (int i = 0; i < n; ++i) {
        const UINT state = GetMenuState(from, static_cast<UINT>(i), MF_BYPOSITION);
        // GetMenuState answers all ones for an item it cannot find. Without this test that value
        // would pass for a set of flags.
        if (state == 0xFFFFFFFFu || (state & MF_POPUP)) continue;
        char text[kCopyTextMax + 1] = {};
        GetMenuString(from, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT flags = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
        AppendMenu(to, flags, GetMenuItemID(from, i), (flags & MF_SEPARATOR) ? nullptr : text);
    }
    return to;
}

int client_height(HWND w) {
    RECT c{};
    return w && GetClientRect(w, &c) ? c.bottom - c.top : 0;
}

// Resizes the window (its top-left corner staying) so that its client
// area is `height` high again after the bar came or went.
void keep_client_height(HWND w, int height) {
    // If the client area was 400 high and the bar leaves 380, the delta is 20 and the window grows
    // by 20; when the bar goes the delta is negative and the window shrinks.
    const int delta = height - client_height(w);
    RECT r;
    if (!delta || !GetWindowRect(w, &r)) return;
    SetWindowPos(w, 0, 0, 0, r.right - r.left, r.bottom - r.top + delta, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace

int smenu_padding() {
    // Half the slot's greatest width, rounded up, plus one: 15 gives 9, and 14 gives 8.
    if (g_padding < 0) g_padding = (font_slot_max_width(SMENU_FONT_SLOT) + 1) / 2 + 1;
    return g_padding;
}

void smenu_reset() {
    g_padding = -1;
    g_shown = 0;
    g_growth_owed = 0;
}

// The model is overwritten without being freed, so it must not hold a live menu or list. If only
// one of the two can be made, smenu_destroy frees it and leaves the model empty.
int smenu_create(SmenuModel* m, SmenuCommand command) {
    *m = SmenuModel{};
    smenu_padding();
    m->menu = CreateMenu();
    m->items = tagl_create();
    m->command = command;
    if (m->menu && m->items) return 1;
    smenu_destroy(m);
    return 0;
}

int smenu_create_popup(SmenuModel* m) {
    *m = SmenuModel{};
    m->menu = CreatePopupMenu();
    m->items = tagl_create();
    if (m->menu && m->items) return 1;
    smenu_destroy(m);
    return 0;
}

void smenu_destroy(SmenuModel* m) {
    if (!m) return;
    if (m->menu && smenu_has_item(m, SMENU_SYSTEM_ITEM)) {
        // The system menu's copy is shared: it outlives the bar.
        const int at = smenu_find_position(m, SMENU_SYSTEM_ITEM);
        // DestroyMenu takes every attached submenu with it, so the shared popup has to be detached
        // first; RemoveMenu does that without destroying it.
        RemoveMenu(m->menu, static_cast<UINT>(at), MF_BYPOSITION);
        // Marks the popup as free again; smenu_add_system_menu refuses it while it is owned.
        mnsys_set_popup_owned(0);
    }
    if (m->menu) DestroyMenu(m->menu);
    free_list(m);
    *m = SmenuModel{};
}

// Empties the bar but keeps its native menu handle and its command, so a window that shows the
// menu need not be attached again.
void smenu_clear(SmenuModel* m) {
    if (!m->menu) return;
    if (smenu_has_item(m, SMENU_SYSTEM_ITEM)) {
        RemoveMenu(m->menu, static_cast<UINT>(smenu_find_position(m, SMENU_SYSTEM_ITEM)), MF_BYPOSITION);
        mnsys_set_popup_owned(0);
    }
    // Going from the last item down keeps the remaining positions valid as items disappear.
    // DeleteMenu also destroys the drop-downs.
    for (int i = GetMenuItemCount(m->menu) - 1; i >= 0; --i) DeleteMenu(m->menu, static_cast<UINT>(i), MF_BYPOSITION);
    free_list(m);
    m->items = tagl_create();
    m->width = 0;
}

// On failure the drop-down is left untouched and still belongs to the caller. On success its
// native menu belongs to the bar and its model is emptied, so destroying that model later cannot
// destroy the menu.
int smenu_append_item(SmenuModel* m, uint16_t id, uint16_t state, const char* text, uint32_t shortcut,
                      SmenuModel* dropdown) {
    if (!m || !m->menu || !m->items || !is_item_id(id)) return 0;
    Item it;
    it.state = state;
    it.shortcut = shortcut;
    item_text(it.text, text, shortcut);
    it.left = m->width;
    it.right = m->width + item_width(id, it.text);
    UINT flags = native_flags(state);
    UINT_PTR native_id = id;
    const char* native_text = it.text;
    if (is_separator(it.text)) flags |= MF_SEPARATOR;
    if (dropdown && dropdown->menu) {
        flags |= MF_POPUP;
        // With MF_POPUP the platform expects the submenu's handle where the id would go, so the id
        // is kept only in the record.
        native_id = static_cast<UINT_PTR>(dropdown->menu);
    }
    if (id == SMENU_SYSTEM_ITEM) {
        flags = MF_BITMAP | MF_POPUP;
        // With MF_BITMAP the text argument carries the bitmap's handle.
        native_text = reinterpret_cast<const char*>(static_cast<uintptr_t>(g_system_bitmap));
    }
    if (!write_item(m->items, id, it)) return 0;
    if (!AppendMenu(m->menu, flags, native_id, native_text)) {
        // The record was written first; it is taken back when the native menu refuses the item,
        // since positions in the list and in the menu must agree.
        tagl_delete_item(m->items, id);
        return 0;
    }
    m->width = it.right;
    if (dropdown && dropdown->menu) {
        if (dropdown->items) tagl_set_item_block(m->items, negated(id), dropdown->items, list_size(dropdown->items));
        free_list(dropdown);
        *dropdown = SmenuModel{};
    }
    return 1;
}

int smenu_delete_item(SmenuModel* m, uint16_t id) {
    // The position has to be found while the record still exists, as it is counted from the list.
    const int at = smenu_find_position(m, id);
    if (at < 0) return 0;
    if (id == SMENU_SYSTEM_ITEM) {
        RemoveMenu(m->menu, static_cast<UINT>(at), MF_BYPOSITION);
        mnsys_set_popup_owned(0);
    } else {
        DeleteMenu(m->menu, static_cast<UINT>(at), MF_BYPOSITION);
    }
    tagl_delete_item(m->items, id);
    // The drop-down's list goes with its item.
    tagl_delete_item(m->items, negated(id));
    lay_out(m);
    return 1;
}

int smenu_has_item(const SmenuModel* m, uint16_t id) { return smenu_find_position(m, id) >= 0; }

// Counts item records only and passes over drop-down lists. The result is used as the native
// position, so every change must keep list and menu in the same order.
int smenu_find_position(const SmenuModel* m, uint16_t id) {
    if (!m || !m->items || !is_item_id(id)) return -1;
    int at = 0, found = -1;
    each_item(m, [&](uint16_t tag, const Item&) {
        if (tag == id) found = at;
        ++at;
        return found < 0;
    });
    return found;
}

// An unknown id also answers 0, the same as an item that is enabled and unchecked.
uint16_t smenu_get_state(const SmenuModel* m, uint16_t id) {
    Item it;
    return m && read_item(m->items, id, &it) ? it.state : 0;
}

int smenu_set_state(SmenuModel* m, uint16_t id, uint16_t state) {
    Item it;
    if (!m || !read_item(m->items, id, &it)) return 0;
    it.state = state;
    write_item(m->items, id, it);
    const int at = smenu_find_position(m, id);
    // The mask keeps MF_GRAYED (1) and MF_DISABLED (2); with neither set the call enables the
    // item.
    if (at >= 0) EnableMenuItem(m->menu, static_cast<UINT>(at), MF_BYPOSITION | (native_flags(state) & 3));
    return 1;
}

int smenu_get_item(const SmenuModel* m, uint16_t id, char* text, int size, int32_t* left, int32_t* right) {
    Item it;
    // Each output may be null when the caller does not want it; the text is cut to size.
    if (!m || !is_item_id(id) || !read_item(m->items, id, &it)) return 0;
    if (text && size > 0) str_copy(text, it.text, size);
    if (left) *left = it.left;
    if (right) *right = it.right;
    return 1;
}

// The copy has a native popup and a list of its own, which the caller must destroy or hand on to
// an append or replace. It fails for an item without a drop-down, leaving the output empty.
int smenu_copy_submenu(const SmenuModel* m, uint16_t id, SmenuModel* out) {
    *out = SmenuModel{};
    const int at = smenu_find_position(m, id);
    if (at < 0) return 0;
    const HMENU native = GetSubMenu(m->menu, at);
    const MemHandle list = tagl_copy_item(m->items, negated(id));
    // A failed copy can be 0 or TAGL_NO_MEMORY, and neither may be freed as a list.
    if (!native || !list || list == TAGL_NO_MEMORY) {
        if (list && list != TAGL_NO_MEMORY) tagl_free(list);
        return 0;
    }
    out->menu = copy_native(native);
    out->items = list;
    if (out->menu) return 1;
    smenu_destroy(out);
    return 0;
}

int smenu_replace_submenu(SmenuModel* m, uint16_t id, SmenuModel* dropdown) {
    Item it;
    const int at = smenu_find_position(m, id);
    if (at < 0 || !dropdown || !dropdown->menu || !read_item(m->items, id, &it)) return 0;
    // ModifyMenu sets the item's flags anew, so the disabled and checked marks are given again
    // from the record.
    const UINT flags = MF_BYPOSITION | MF_POPUP | native_flags(it.state);
    // This call also destroys the drop-down the item had before. The text is unchanged, so the
    // edges on the bar stay right.
    if (!ModifyMenu(m->menu, static_cast<UINT>(at), flags, static_cast<UINT_PTR>(dropdown->menu), it.text)) return 0;
    if (dropdown->items) tagl_set_item_block(m->items, negated(id), dropdown->items, list_size(dropdown->items));
    free_list(dropdown);
    *dropdown = SmenuModel{};
    return 1;
}

uint16_t smenu_find_shortcut(const SmenuModel* m, uint32_t key) {
    if (!m || !m->items) return 0;
    Locked l(m->items);
    return find_in(l.p, l.avail, key);
}

// The ids are collected before the first visit, so the list is not locked while the callback runs.
// They are a snapshot: an item deleted by one visit is still passed to a later one.
void smenu_enumerate(const SmenuModel* m, void (*visit)(uint16_t id, void* data), void* data) {
    if (!m || !m->items || !visit) return;
    std::vector<uint16_t> ids;
    each_item(m, [&](uint16_t id, const Item&) {
        ids.push_back(id);
        return true;
    });
    for (uint16_t id : ids) visit(id, data);
}

int smenu_add_system_menu(SmenuModel* m) {
    const HMENU popup = mnsys_popup();
    // The popup can belong to one bar at a time, so a second bar is refused until the first gives
    // it up.
    if (!m || !popup || !IsMenu(popup) || mnsys_popup_owned() || smenu_has_item(m, SMENU_SYSTEM_ITEM)) return 0;
    // Needed before the append, which takes both the item's width and its picture from the bitmap.
    if (!g_system_bitmap) g_system_bitmap = mnsys_make_menu_bitmap();
    // The model mirrors the copy's items; separators are numbered down
    // from 0x7FFE, since the native menu gives them no id.
    SmenuModel copy;
    copy.menu = popup;
    copy.items = tagl_create();
    if (!copy.items) return 0;
    uint16_t separator = SMENU_SYSTEM_ITEM - 1;
    const int n = GetMenuItemCount(popup);
    for (int i = 0; i < n; ++i) {
        const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
        Item it;
        uint16_t id;
        if (state & MF_SEPARATOR) {
            // Two separators get 0x7FFE and 0x7FFD; under a shared id the second record could not
            // be told from the first.
            id = separator--;
            std::strcpy(it.text, "-");
        } else {
            id = static_cast<uint16_t>(GetMenuItemID(popup, i));
            char text[SMENU_TEXT_SIZE] = {};
            GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            str_copy(it.text, text, SMENU_TEXT_SIZE);
        }
        it.state = (state & (MF_GRAYED | MF_DISABLED)) ? SMENU_DISABLED : 0;
        write_item(copy.items, id, it);
    }
    if (!smenu_append_item(m, SMENU_SYSTEM_ITEM, 0, "", 0, &copy)) {
        // Only the list is freed: the popup is not this function's to destroy, so smenu_destroy
        // would be wrong here.
        free_list(&copy);
        return 0;
    }
    mnsys_set_popup_owned(1);
    return 1;
}

void smenu_attach(SmenuModel* m, HWND window) {
    if (!m || !m->menu || window != main_get_window() || !window) return;
    wndpt_set_title_bar(window, 1);
    // Measured before SetMenu, since the bar takes its height out of the client area.
    const int before = client_height(window);
    SetMenu(window, m->menu);
    // The growth a bar shown before the run had its window is made now
    // that the bar takes its room from the window.
    if (g_growth_owed) keep_client_height(window, before);
    g_growth_owed = 0;
}

void smenu_detach(SmenuModel*, HWND window) {
    // SetMenu with no menu takes the bar off the window without destroying it; the model still
    // owns it.
    if (window && window == main_get_window()) SetMenu(window, 0);
}

void smenu_redraw(SmenuModel*, HWND window) {
    // A change to a menu already on a window does not show on the bar until it is redrawn.
    if (window && window == main_get_window() && GetMenu(window)) DrawMenuBar(window);
}

void smenu_show_bar(int shown, int keep_window_size) {
    const int height = wndpt_get_menu_height();
    scr_set_origin(0, shown && keep_window_size ? height : 0);
    const HWND w = scr_get_window();
    // Has to be read before exmenu_attach, which may change the client area.
    const int before = client_height(w);
    exmenu_attach(shown);
    // Both sides are reduced to yes or no, so showing a bar that is already shown does not grow
    // the window a second time. Hiding it again before there is a window cancels the growth owed.
    if ((shown != 0) != (g_shown != 0) && !keep_window_size) {
        // The window grows or shrinks by what the bar takes from it, so
        // that the presentation keeps its size.  The bar is shown as the
        // run's state is set up, before the run has its window: then the
        // window grows when the bar is first attached to it.
        if (w) keep_client_height(w, before);
        else g_growth_owed = shown ? 1 : 0;
    }
    g_shown = shown ? 1 : 0;
}

int smenu_bar_shown() { return g_shown; }

int smenu_system_item_width() { return bitmap_width(g_system_bitmap); }
