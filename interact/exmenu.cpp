// The piece's menu bar: commands, shortcuts, the interactions' drop-downs,
// the shown states and module 14.
#include "interact/exmenu.h"

#include <cstring>
#include <string>
#include <vector>

#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exw.h"
#include "interact/exhotkey.h"
#include "interact/exques.h"
#include "interact/match.h"
#include "present/scr.h"
#include "script/exeval.h"
#include "script/extrig.h"
#include "script/exvar.h"
#include "script/sfstrint.h"
#include "shell/key.h"
#include "shell/keyset.h"
#include "shell/mainwnd.h"
#include "shell/mnsys.h"
#include "shell/str.h"
#include "shell/wndpt.h"
#include "store/exrec.h"
#include "store/open.h"

using namespace pf;

namespace {

// Returned by init, restore and save alike when a record, a bar or a key set cannot be had, so a
// save without a bar also gives this code.
constexpr int kErrNoMemory = 8;

// Holds a usable menu only while g_have_bar is true; make_bar and exmenu_destroy_bar change the
// two together.
SmenuModel g_bar;
bool g_have_bar = false;
// The window that carries the bar, 0 while it is detached. The bar can exist and be edited without
// a window.
HWND g_window = 0;
// The store record for the bar's top-level ids. 0 means none, and save and restore then fail.
uint16_t g_record = 0;
int32_t g_bar_shown = 0, g_task_bar = 0;
// Not part of the saved block: show_as_at_start works it out again after a restore.
int g_overlay = 0;

NodeId root() {
    const int slot = open_current_slot();
    return slot ? nd_get_root(slot) : 0;
}

// Menu items carry only the low 16 bits of an icon's id, so the open slot supplies the high half:
// slot 2 and id 0x0015 give 0x00020015. Without an open slot the result is 0.
NodeId icon_of(uint16_t id) {
    const int slot = open_current_slot();
    return slot ? (static_cast<NodeId>(slot) << 16) | id : 0;
}

std::string load_string(int id) {
    char text[128] = {};
    str_load(text, sizeof text, id, 0);
    return text;
}

// The title with its expression comment cut off.
std::string plain_title(NodeId icon) {
    char title[EXHOTKEY_TEXT_MAX + 1] = {};
    nd_get_title(icon, title, sizeof title);
    match_strip_comment(title);
    return title;
}

// A title expression takes precedence over the response's stored title. The text is copied before
// the value is unlocked and freed, since the locked pointer belongs to that value.
std::string item_text(NodeId response) {
    ScriptValue v;
    if (exeval_eval_property(response, EXMENU_EXPR_TITLE, &v, response) != EXEVAL_NO_EXPRESSION) {
        ev_value_convert(&v, EV_STRING);
        const char* t = exvar_lock_text(&v);
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        ev_value_free(&v);
        return s;
    }
    ev_value_free(&v);
    return plain_title(response);
}

struct Fill {
    SmenuModel* menu;
    int include_all;
};

// The return is 1 even for a child that is skipped, because 0 would end the walk and lose the
// responses after it.
int fill_one(NodeId child, void* data) {
    auto* f = static_cast<Fill*>(data);
    if (nd_get_response_type(child) != EXMENU_RESP_MENU) return 1;
    // Without include_all only perpetual responses get an item.
    if (!f->include_all && !nd_get_prop(child, EXHOTKEY_PROP_PERPETUAL)) return 1;
    char keys[EXHOTKEY_TEXT_MAX + 1] = {};
    exhotkey_key_text(child, keys, sizeof keys);
    match_strip_comment(keys);
    const std::string text = item_text(child);
    uint16_t state = 0;
    // A title that begins with an opening bracket gives a greyed item, whatever the active
    // expression says. An empty title is allowed here: its first character reads as the
    // terminator.
    if (text[0] == '(' || !exeval_eval_bool(child, EXMENU_EXPR_ACTIVE, 1)) state = SMENU_DISABLED;
    // The item's id is the low half of the response's id, which exmenu_command turns back into the
    // icon through icon_of.
    smenu_append_item(f->menu, static_cast<uint16_t>(child & 0xFFFF), state, text.c_str(),
                      exmenu_item_shortcut(keys), nullptr);
    return 1;
}

// Appends to whatever the menu already holds, so a refresh has to clear the drop-down first.
void fill(SmenuModel* menu, NodeId interaction, int include_all) {
    Fill f{menu, include_all};
    nd_walk(interaction, 0, fill_one, &f);
}

// Titles compared without regard to case; in a double-byte code page
// both in full width first.
bool same_title(const std::string& a, const std::string& b) {
    std::string x = a, y = b;
    if (str_is_dbcs_code_page()) {
        const int all = kWidthLetters | kWidthDigits | kWidthPunct | kWidthKana;
        char bx[1024], by[1024];
        // A title that cannot be converted is compared as it stands.
        x = str_to_fullwidth(a.c_str(), bx, sizeof bx, all) ? bx : a;
        y = str_to_fullwidth(b.c_str(), by, sizeof by, all) ? by : b;
    }
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (cx == cy) continue;
        // Setting bit 0x20 folds case: 'F' (0x46) and 'f' (0x66) both become 0x66. The letter
        // range is still needed, since '[' (0x5B) and '{' (0x7B) would fold together too. Bytes
        // from 0x80 up must be identical.
        if (cx >= 0x80 || cy >= 0x80 || (cx | 0x20) != (cy | 0x20) || !((cx | 0x20) >= 'a' && (cx | 0x20) <= 'z'))
            return false;
    }
    return true;
}

void redraw() {
    if (g_window) smenu_redraw(&g_bar, g_window);
}

void add_file_menu() {
    SmenuModel file;
    if (!smenu_create_popup(&file)) return;
    smenu_append_item(&file, EXMENU_QUIT, 0, load_string(EXMENU_QUIT_STRING).c_str(), EXMENU_QUIT_KEY, nullptr);
    // Once appended, the drop-down belongs to the bar; only after a failed append must it be
    // destroyed here.
    if (!smenu_append_item(&g_bar, EXMENU_FILE, 0, load_string(EXMENU_FILE_STRING).c_str(), 0, &file))
        smenu_destroy(&file);
    redraw();
}

// Without a main window nothing happens, but g_task_bar keeps the wanted state, and the resume and
// activation messages call this again.
void apply_task_bar() {
    const HWND w = main_get_window();
    if (!w) return;
    // Restoring a window that was never fitted to the task bar would show
    // it before its placement: only a fitted window is restored.
    if (g_task_bar) wndpt_maximise_for_task_bar(w);
    else if (wndpt_maximised_for_task_bar()) wndpt_restore_from_task_bar(w);
}

int keep_size_option() { return nd_get_prop(root(), EXMENU_PROP_KEEP_SIZE) ? 1 : 0; }

// The old bar goes first because smenu_create fills the same g_bar. Commands chosen from the new
// bar arrive at exmenu_command.
bool make_bar() {
    exmenu_destroy_bar();
    g_have_bar = smenu_create(&g_bar, exmenu_command) != 0;
    return g_have_bar;
}

void show_as_at_start() {
    // A bar that starts hidden counts as keeping the window size, even when the option is off:
    // shown 0 and option 0 give keep 1.
    const int keep = keep_size_option() || !g_bar_shown;
    g_overlay = keep;
    smenu_show_bar(g_bar_shown, keep);
}

int init_module(ModuleStateMessage* m) {
    m->state_size = EXMENU_STATE_SIZE;
    g_record = exrec_new_record();
    if (!g_record) return kErrNoMemory;
    // The root's options are read before the bar is made, because show_as_at_start and
    // apply_task_bar work from these two globals.
    const NodeId r = root();
    g_bar_shown = nd_get_prop(r, EXMENU_PROP_BAR) ? 1 : 0;
    g_task_bar = nd_get_prop(r, EXMENU_PROP_TASK_BAR) ? 1 : 0;
    if (!make_bar()) return kErrNoMemory;
    if (!nd_get_prop(r, EXMENU_PROP_TITLE_BAR) && sim_fills_screen(1, 0)) smenu_add_system_menu(&g_bar);
    add_file_menu();
    show_as_at_start();
    apply_task_bar();
    return 0;
}

// The fields are packed without padding at offsets 0, 2 and 6, and 2 + 4 + 4 bytes make up
// EXMENU_STATE_SIZE. restore_module reads the same offsets.
void write_block(uint8_t* p) {
    mem_put_u16(p, g_record);
    mem_put_u32(p + 2, static_cast<uint32_t>(g_bar_shown));
    mem_put_u32(p + 6, static_cast<uint32_t>(g_task_bar));
}

// A saved id comes back only when it is the File menu, the system-menu
// item or an Interaction of the running piece.
void re_add(uint16_t id) {
    if (id == EXMENU_FILE) {
        // The check keeps a repeated id from adding a second File menu;
        // exmenu_add_interaction_menu makes the same check for interactions.
        if (!smenu_has_item(&g_bar, EXMENU_FILE)) add_file_menu();
        return;
    }
    if (id == SMENU_SYSTEM_ITEM) {
        smenu_add_system_menu(&g_bar);
        return;
    }
    const NodeId icon = icon_of(id);
    if (icon && nd_is_valid(icon) && nd_get_type(icon) == ICON_INTERACTION) exmenu_add_interaction_menu(icon);
}

int restore_module(ModuleStateMessage* m) {
    if (m->state_size != EXMENU_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    g_record = mem_get_u16(m->state);
    g_bar_shown = static_cast<int32_t>(mem_get_u32(m->state + 2)) ? 1 : 0;
    g_task_bar = static_cast<int32_t>(mem_get_u32(m->state + 6)) ? 1 : 0;
    // A zero record id or a record too short for its count word leaves the handle 0, and the
    // restore fails before the current bar is touched.
    const int32_t size = g_record ? exrec_record_size(g_record) : 0;
    const MemHandle h = size >= 2 ? exrec_load_record(g_record) : 0;
    if (!h) return kErrNoMemory;
    std::vector<uint16_t> ids;
    if (const auto* p = static_cast<const uint8_t*>(mem_lock(h))) {
        const int32_t count = static_cast<int16_t>(mem_get_u16(p));
        // The list ends at the count or at the record's end, whichever comes first: with size 7
        // and count 3, the third id would need 8 bytes, so two are read. A negative count reads
        // none.
        for (int32_t i = 0; i < count && 2 + 2 * (i + 1) <= size; ++i) ids.push_back(mem_get_u16(p + 2 + 2 * i));
        mem_unlock(h);
    }
    if (!make_bar()) {
        exrec_release_record(g_record);
        return kErrNoMemory;
    }
    show_as_at_start();
    // Adding in saved order brings back the bar's order. Only ids were saved, so each
    // interaction's drop-down is filled afresh from its responses.
    for (uint16_t id : ids) re_add(id);
    exrec_release_record(g_record);
    apply_task_bar();
    return 0;
}

void collect(uint16_t id, void* data) { set_add(*static_cast<KeySet*>(data), id); }

int save_module(ModuleStateMessage* m) {
    // The block is written before the checks, so it is filled in even when storing the ids then
    // fails.
    if (m->state) write_block(m->state);
    if (!g_have_bar || !g_record) return kErrNoMemory;
    KeySet set = set_create();
    if (!set) return kErrNoMemory;
    smenu_enumerate(&g_bar, collect, &set);
    const int rc = exrec_store_record(g_record, set, set_get_size(set));
    // After a successful store the set belongs to the record and must not be freed here; after a
    // failure it is still this function's to free.
    if (rc) set_free(set);
    else exrec_release_record(g_record);
    return rc;
}

}  // namespace

uint32_t exmenu_item_shortcut(const char* key_text) {
    uint32_t key = key_text && *key_text ? key_parse_combo(key_text) : 0;
    // A key parsed as 0x51 has no bits in 0xFF0000 and becomes 0x40051, the same value as
    // EXMENU_QUIT_KEY. Null or empty text gives 0, which stays 0 and means no shortcut.
    if (key && !(key & 0xFF0000) && key != 9 && key != 13) key |= kKeyCtrl;
    return key;
}

int exmenu_command(int id) {
    if ((id & 0x8000) || exk_get_suspended()) return 0;
    if (id == EXMENU_QUIT) {
        ex_quit(0, 0);
        return 1;
    }
    if (id == EXMENU_ABOUT) {
        about_show(0);
        return 1;
    }
    // Quit and About are handled above this check, so they work without a bar. From here on the
    // command counts as handled even if its icon is no longer valid.
    if (!g_have_bar) return 1;
    const NodeId icon = icon_of(static_cast<uint16_t>(id));
    if (icon && nd_is_valid(icon)) exques_judge_response_directly(icon);
    return 1;
}

int exmenu_handle_shortcut(uint32_t key) {
    if (!g_have_bar || !g_bar.items) return 0;
    const uint16_t id = smenu_find_shortcut(&g_bar, key);
    // An id of 0 means that no item has this key, and the key is reported as not taken.
    return id ? exmenu_command(id) : 0;
}

int exmenu_add_interaction_menu(NodeId interaction) {
    if (!g_have_bar || !interaction) return 0;
    const auto id = static_cast<uint16_t>(interaction & 0xFFFF);
    // An interaction already on the bar counts as success, but its drop-down is not refilled;
    // exmenu_refresh_interaction_menu does that.
    if (smenu_has_item(&g_bar, id)) return 1;
    SmenuModel drop;
    if (!smenu_create_popup(&drop)) return 0;
    fill(&drop, interaction, 1);
    const std::string title = plain_title(interaction);
    // An interaction whose title matches the File menu's takes its place, so the bar does not show
    // two menus of that name.
    if (same_title(title, load_string(EXMENU_FILE_STRING))) smenu_delete_item(&g_bar, EXMENU_FILE);
    const int added = smenu_append_item(&g_bar, id, 0, title.c_str(), 0, &drop);
    if (!added) smenu_destroy(&drop);
    redraw();
    return added;
}

int exmenu_refresh_interaction_menu(NodeId interaction, int include_all) {
    const auto id = static_cast<uint16_t>(interaction & 0xFFFF);
    SmenuModel drop;
    if (!g_have_bar || !smenu_copy_submenu(&g_bar, id, &drop)) return 0;
    // The old items must go before the fill, or each refresh would append them a second time.
    smenu_clear(&drop);
    fill(&drop, interaction, include_all);
    // As with an append, the drop-down is destroyed here only when the bar did not take it.
    if (!smenu_replace_submenu(&g_bar, id, &drop)) {
        smenu_destroy(&drop);
        return 0;
    }
    return 1;
}

void exmenu_remove_interaction_menu(NodeId interaction) {
    const auto id = static_cast<uint16_t>(interaction & 0xFFFF);
    if (g_have_bar && smenu_has_item(&g_bar, id)) {
        smenu_delete_item(&g_bar, id);
        redraw();
    }
    // The menu responses' triggers are removed even when there is no bar or the interaction has no
    // menu on it.
    nd_walk(
        interaction, 0,
        [](NodeId child, void*) {
            if (nd_get_response_type(child) == EXMENU_RESP_MENU) extrig_remove_kind(child, EXTRIG_KIND_RESPONSE);
            return 1;
        },
        nullptr);
}

// The result is 1 only when the item was found and the drop-down was put back.
int exmenu_enable_item(NodeId response, int enabled) {
    const NodeId interaction = nd_get_parent(response);
    const auto id = static_cast<uint16_t>(interaction & 0xFFFF), item = static_cast<uint16_t>(response & 0xFFFF);
    SmenuModel drop;
    if (!g_have_bar || !smenu_copy_submenu(&g_bar, id, &drop)) return 0;
    const int had = smenu_has_item(&drop, item);
    if (had) {
        const uint16_t state = smenu_get_state(&drop, item);
        // Only the disabled bit changes; the item's other state bits are carried over.
        smenu_set_state(&drop, item, enabled ? state & ~SMENU_DISABLED : state | SMENU_DISABLED);
    }
    if (!smenu_replace_submenu(&g_bar, id, &drop)) {
        smenu_destroy(&drop);
        return 0;
    }
    return had;
}

void exmenu_show_menu_bar(int shown, int keep_window_size, int apply) {
    g_bar_shown = shown ? 1 : 0;
    g_overlay = keep_window_size ? 1 : 0;
    // Without apply the wish is only recorded, and a later activation message attaches the bar if
    // it is set.
    if (apply) smenu_show_bar(g_bar_shown, keep_window_size);
}

void exmenu_set_task_bar(int state) {
    g_task_bar = state ? 1 : 0;
    apply_task_bar();
}

void exmenu_attach(int shown) {
    const HWND w = scr_get_window();
    if (!g_have_bar || !w) return;
    const HMENU before = GetMenu(w);
    // If the window already carries this bar, or below has no menu to take off, only g_window is
    // brought up to date and nothing repaints.
    if (shown && before == g_bar.menu) {
        g_window = w;
        return;
    }
    if (!shown && !before) {
        g_window = 0;
        return;
    }
    // The cover keeps the window from being seen while it repaints.
    const HWND cover = exw_create_cover(w);
    if (shown) {
        smenu_attach(&g_bar, w);
        // The window is asked again after attaching, so g_window is set only if the bar really is
        // its menu.
        g_window = GetMenu(w) == g_bar.menu ? w : 0;
    } else {
        smenu_detach(&g_bar, w);
        g_window = 0;
    }
    // Windows frees a menu along with its window only while it is attached, so a foreign menu just
    // displaced is destroyed here. The bar's own menu is kept for the next attach.
    if (before && before != g_bar.menu) DestroyMenu(before);
    if (cover) DestroyWindow(cover);
}

void exmenu_destroy_bar() {
    if (!g_have_bar) return;
    // The menu is taken off the window before it is destroyed, so the window is not left with a
    // dead handle.
    if (g_window && GetMenu(g_window) == g_bar.menu) SetMenu(g_window, 0);
    smenu_destroy(&g_bar);
    g_have_bar = false;
    g_window = 0;
}

const SmenuModel* exmenu_bar() { return g_have_bar ? &g_bar : nullptr; }
int exmenu_bar_overlay() { return g_overlay; }

int32_t exmenu_sf_show_menu_bar(int argc, ScriptValue* argv) {
    // A missing argument reads as 0 and hides the bar.
    exmenu_show_menu_bar(sfstr_int_arg(argc, argv, 0, 0) != 0, keep_size_option(), 1);
    return 0;
}

int32_t exmenu_sf_show_task_bar(int argc, ScriptValue* argv) {
    exmenu_set_task_bar(sfstr_int_arg(argc, argv, 0, 0) != 0);
    return 0;
}

int exmenu_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: return init_module(m);
    case EXOP_RESTORE: return restore_module(m);
    case EXOP_SAVE: return save_module(m);
    case EXOP_CLOSE:
        // A bar still attached to a window survives the close; the next make_bar destroys it.
        if (!g_window || !GetMenu(g_window)) exmenu_destroy_bar();
        return 0;
    case EXOP_DELETE:
        // The bar itself stays, emptied of its items. With the record id at 0, a later save
        // returns an error instead of storing.
        if (g_have_bar) smenu_clear(&g_bar);
        if (g_record) exrec_delete_record(g_record);
        g_record = 0;
        return 0;
    case EXOP_RESUME: apply_task_bar(); return 0;
    case EXOP_ACTIVATED:
    case EXOP_SHOWN_AGAIN:
        if (g_bar_shown) exmenu_attach(1);
        apply_task_bar();
        return 0;
    case EXOP_DEACTIVATED:
    // Detaching leaves g_bar_shown alone, so the next activation puts the bar back if it was
    // shown.
    case EXOP_RUN_ENDS: exmenu_attach(0); return 0;
    default: return 0;
    }
}
