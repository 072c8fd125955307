// The values table: reading and assigning variables, the storable form of
// values, binding the variables of library icons, and the changed-variable
// sets.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "script/evname.h"
#include "script/evrun.h"
#include "script/extrig.h"
#include "script/exvint.h"
#include "script/list.h"
#include "script/svid.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "store/exrec.h"
#include "store/open.h"
#include "store/rm.h"

VarState g_vs{};
std::vector<VarEntry> g_values;
bool g_live = false;
uint32_t g_values_stamp = 1;

namespace {

ScriptValue g_lent{};         // the last system-variable value handed out
NodeId g_binding = 0;
std::vector<uint8_t> g_user_changed;
uint8_t g_sys_changed[(SV_COUNT + 7) / 8] = {};
bool g_any_changed = false;

uint64_t key_of(uint32_t scope, uint16_t id) {
    return (static_cast<uint64_t>(scope & 0xFFFF) << 32) | (static_cast<uint64_t>(scope >> 16) << 16) | id;
}

// An entry inserted below the table's last one waits beside it, found
// through its key, until enough wait that sorting them and merging them in
// costs no more per insert than a search: a run of first assignments in
// any order then never moves the whole table for each one.
std::vector<VarEntry> g_waiting;
std::unordered_map<uint64_t, uint32_t> g_waiting_at;   // key -> index in g_waiting

std::vector<VarEntry>::iterator lower(uint32_t scope, uint16_t id) {
    return std::lower_bound(g_values.begin(), g_values.end(), key_of(scope, id),
                            [](const VarEntry& e, uint64_t k) { return key_of(e.scope, e.id) < k; });
}

VarEntry* waiting_entry(uint32_t scope, uint16_t id) {
    if (g_waiting_at.empty()) return nullptr;
    auto w = g_waiting_at.find(key_of(scope, id));
    return w == g_waiting_at.end() ? nullptr : &g_waiting[w->second];
}

bool key_order(const VarEntry& a, const VarEntry& b) { return key_of(a.scope, a.id) < key_of(b.scope, b.id); }

int kind_of(int id) { return var_kind_of(id); }

// Library variables are bound to a variable of the running piece (or the
// binding icon's scope) of the same name.
void bind_library(uint32_t* scope, int* id, int kind) {
    int file = static_cast<int>(*scope >> 16);
    if (kind != 1 || !file) return;
    // The running piece's own file-level variables (the common case) would
    // bind to themselves: nothing to look up.
    const bool file_level = (*scope & 0xFFFF) == 0;
    if (file_level && *scope == exv_current_scope()) return;
    // The library test first: other file-level variables then need no
    // tree walk.
    if (!nd_file_is_library(file) && !((*scope & 0xFFFF) && nd_is_within(*scope, nd_make_id(file, 2)))) return;
    char name[VAR_NAME_MAX + 2];
    if (!var_name(*scope, *id, name, sizeof name)) return;
    uint32_t target = file_level ? exv_current_scope() : (g_binding ? g_binding : *scope);
    if (!target || target == *scope) return;
    int found = var_find_in_file(target, name);
    if (!found) found = exvar_find_variable(target, name);
    if (!found) {
        found = exvar_new_variable(target, name);
        if (!found) return;
        ScriptValue initial;
        var_initial_value(&initial, *scope, *id);
        exvar_store_value(target, found, &initial);
        ev_value_free(&initial);
    }
    *scope = target;
    *id = found;
}

// The user variable's entry, made from its initial value on first use.
VarEntry* user_entry(uint32_t scope, int id) {
    if (VarEntry* e = exv_find(scope, id)) return e;
    ScriptValue initial, stored;
    var_initial_value(&initial, scope, id);
    int rc = exv_make_storable(&stored, &initial);
    ev_value_free(&initial);
    if (rc) return nullptr;
    VarEntry* e = exv_insert(scope, id, &stored);
    if (!e) {
        exv_release_stored(&stored);
        return nullptr;
    }
    if (ev_is_list_type(&e->value)) list_value_hold_by_variable(scope, static_cast<uint16_t>(id), &e->value);
    return e;
}

// The (scope, id) a user or run-time variable reads and writes, and the
// kind of that id (given the kind of the id asked for): false when there
// is no scope.
bool locate(NodeId scope_icon, int* id, NodeId at_icon, uint32_t* scope, int* kind) {
    *scope = exvar_resolve_scope(scope_icon, at_icon);
    if (!*scope) return false;
    const int asked = *id;
    bind_library(scope, id, *kind);
    if (*id != asked) *kind = kind_of(*id);
    return true;
}

bool read_variable(NodeId scope_icon, int id, int kind, NodeId at_icon, ScriptValue* out) {
    ev_value_clear(out);
    uint32_t scope;
    if (!locate(scope_icon, &id, at_icon, &scope, &kind)) return false;
    if (kind == 1) {
        VarEntry* e = user_entry(scope, id);
        if (!e) return false;
        *out = e->value;
        if (ev_type(out) == EV_STRING && ev_text_length(out) == 0) ev_value_set_int(0, out);
    } else if (kind == 3) {
        exvar_get_stored_value(scope, id, out);
    }
    return true;
}

// A text or a list: making it storable or releasing it reaches other
// stores; any other value is a bare copy.
bool is_plain(const ScriptValue* v) { return ev_type(v) != EV_STRING && !ev_is_list_type(v); }

void replace_value(VarEntry* e, ScriptValue* stored) {
    if (!is_plain(&e->value)) exv_release_stored(&e->value);
    e->value = *stored;
}

}  // namespace

bool exv_key_less(uint32_t sa, uint16_t ia, uint32_t sb, uint16_t ib) { return key_of(sa, ia) < key_of(sb, ib); }

// Positions of recently found entries, by the id's low bits.  An
// assignment looks its variable up several times (old value, scope,
// entry); a position is used only after its entry is checked, so inserts
// and erases that move entries need not touch it.
size_t g_recent[8] = {};

namespace {

// The search behind a miss, kept out of line so that the hit costs no
// saved registers.
[[gnu::noinline]] VarEntry* find_and_remember(uint32_t scope, int id) {
    auto it = lower(scope, static_cast<uint16_t>(id));
    if (it == g_values.end() || it->scope != scope || it->id != id)
        return waiting_entry(scope, static_cast<uint16_t>(id));
    g_recent[id & 7] = static_cast<size_t>(it - g_values.begin());
    return &*it;
}

}  // namespace

VarEntry* exv_find(uint32_t scope, int id) {
    const size_t recent = g_recent[id & 7];
    if (recent < g_values.size()) {
        VarEntry& e = g_values[recent];
        if (e.scope == scope && e.id == id) return &e;
    }
    return find_and_remember(scope, id);
}

void exv_settle() {
    if (g_waiting.empty()) return;
    std::sort(g_waiting.begin(), g_waiting.end(), key_order);
    const auto middle = static_cast<std::ptrdiff_t>(g_values.size());
    g_values.insert(g_values.end(), g_waiting.begin(), g_waiting.end());
    std::inplace_merge(g_values.begin(), g_values.begin() + middle, g_values.end(), key_order);
    g_waiting.clear();
    g_waiting_at.clear();
    exv_values_moved();
}

void exv_values_replaced() {
    g_waiting.clear();
    g_waiting_at.clear();
}

VarEntry* exv_insert(uint32_t scope, int id, const ScriptValue* stored) {
    if (!g_live) return nullptr;
    const auto key = static_cast<uint16_t>(id);
    auto it = lower(scope, key);
    if ((it != g_values.end() && it->scope == scope && it->id == id) || waiting_entry(scope, key)) return nullptr;
    exv_values_moved();
    if (it == g_values.end()) {
        g_values.push_back(VarEntry{scope, key, *stored});
        return &g_values.back();
    }
    g_waiting.push_back(VarEntry{scope, key, *stored});
    try {
        g_waiting_at.emplace(key_of(scope, key), static_cast<uint32_t>(g_waiting.size() - 1));
    } catch (...) {
        g_waiting.pop_back();
        throw;
    }
    if (g_waiting.size() > std::max<size_t>(64, g_values.size() / 4)) {
        exv_settle();
        return &*lower(scope, key);
    }
    return &g_waiting.back();
}

void exv_erase(uint32_t scope, int id) {
    exv_settle();
    auto it = lower(scope, static_cast<uint16_t>(id));
    if (it == g_values.end() || it->scope != scope || it->id != id) return;
    if (ev_is_list_type(&it->value)) list_value_unhold_by_variable(scope, static_cast<uint16_t>(id), &it->value);
    exv_release_stored(&it->value);
    g_values.erase(it);
    exv_values_moved();
}

uint32_t exv_current_scope() { return static_cast<uint32_t>(open_current_slot()) << 16; }

uint32_t exvar_resolve_scope(NodeId scope_icon, NodeId at_icon) {
    if (at_icon & 0xFFFF) return nd_is_valid(at_icon) ? at_icon : 0;
    if (scope_icon) return scope_icon & 0xFFFF0000u;
    return exv_current_scope();
}

int exv_store_block(uint16_t record, MemHandle block, int32_t size) {
    int rc = exrec_store_record(record, block, size);
    if (rc && rm_get_loaded_block(exrec_key(record)) != block) mem_free(block);
    if (!rc || rm_get_loaded_block(exrec_key(record)) == block) exrec_release_record(record);
    return rc;
}

uint16_t exv_new_text_record(const char* text, uint32_t length) {
    uint16_t record = exrec_new_record();
    if (!record) return 0;
    MemHandle block = mem_alloc_copy(text, static_cast<int32_t>(length));
    if (!block || exv_store_block(record, block, static_cast<int32_t>(length))) {
        exrec_delete_record(record);
        return 0;
    }
    return record;
}

int exv_make_storable(ScriptValue* dest, const ScriptValue* src) {
    *dest = *src;
    if (ev_is_list_type(src)) {
        int rc = ev_value_copy(dest, src);
        if (rc == EV_ERR_GONE) ev_value_clear(dest);
        return rc == EV_ERR_NO_MEMORY ? rc : 0;
    }
    if (ev_type(src) != EV_STRING) return 0;
    uint8_t kind = ev_text_kind(src);
    if (kind == EV_TEXT_INLINE || kind == EV_TEXT_OBJECT) return 0;
    if (kind != EV_TEXT_BLOCK && kind != EV_TEXT_POINTER && kind != EV_TEXT_RECORD) {
        ev_value_clear(dest);
        return 0;
    }
    const char* text = exvar_lock_text(src);
    uint32_t length = static_cast<uint32_t>(std::strlen(text)) + 1;
    int rc = 0;
    if (length <= 8) {
        ev_value_set_text(dest, text);
    } else if (uint16_t record = exv_new_text_record(text, length)) {
        ev_value_set_record_text(dest, record, length);
    } else {
        rc = exrec_slot() ? EXVAR_ERR_NO_RECORD : EV_ERR_NO_MEMORY;
        ev_value_clear(dest);
    }
    exvar_unlock_text(src);
    return rc;
}

void exv_release_stored(ScriptValue* v) {
    if (ev_type(v) == EV_STRING && ev_text_kind(v) == EV_TEXT_RECORD) {
        exrec_delete_record(ev_text_record(v));
    } else if (ev_is_list_type(v)) {
        ev_value_free(v);
    }
    ev_value_clear(v);
}

void exv_forget_lent() {
    ev_value_free(&g_lent);
    ev_value_clear(&g_lent);
}

int exvar_get_value(NodeId scope_icon, int id, NodeId at_icon, ScriptValue* out) {
    const int kind = kind_of(id);
    if (kind == 2) {
        exv_forget_lent();
        sysvar_get_value(scope_icon, id, at_icon, &g_lent);
        *out = g_lent;
    } else {
        read_variable(scope_icon, id, kind, at_icon, out);
    }
    return ev_value_is_empty(out) ? 0 : 1;
}

namespace {

bool holds_live_list(const ScriptValue* v) { return ev_is_list_type(v) && list_value_is_current(v); }

}  // namespace

int exvar_set_value(NodeId scope_icon, int id, NodeId at_icon, const ScriptValue* value) {
    int kind = kind_of(id);
    if (kind == 2) {
        // The old value is read (some getters act on a read) and released:
        // a text or list read is a copy this call owns.
        ScriptValue old;
        exvar_get_value(scope_icon, id, at_icon, &old);
        ev_value_free(&old);
        sysvar_set_value(scope_icon, id, at_icon, value);
        extrig_note_variable_changed(0, static_cast<uint16_t>(id));
        return 1;
    }
    // The variable is located once: its entry gives the old value, whose
    // list (if any) stops being held by the variable.
    uint32_t scope;
    if (!locate(scope_icon, &id, at_icon, &scope, &kind)) return 0;
    if (kind == 1) {
        VarEntry* e = user_entry(scope, id);
        if (!e) return 0;
        const bool old_list = holds_live_list(&e->value);
        ScriptValue stored;
        if (is_plain(value)) {
            stored = *value;   // nothing else touched: the entry has not moved
        } else {
            if (exv_make_storable(&stored, value)) return 0;
            e = exv_find(scope, id);
        }
        if (old_list) list_value_unhold_by_variable(scope, static_cast<uint16_t>(id), &e->value);
        replace_value(e, &stored);
    } else if (kind == 3) {
        VarEntry* e = exv_find(scope, id);
        if (!e) return 0;
        if (holds_live_list(&e->value)) list_value_unhold_by_variable(scope, static_cast<uint16_t>(id), &e->value);
        if (!exvar_store_value(scope, id, value)) return 0;
    } else {
        return 0;
    }
    extrig_note_variable_changed(scope, static_cast<uint16_t>(id));
    VarEntry* e = exv_find(scope, id);
    if (e && ev_is_list_type(&e->value)) list_value_hold_by_variable(scope, static_cast<uint16_t>(id), &e->value);
    return 1;
}

namespace {

// The record's block, holding `length` bytes of text with its NUL, grown
// by `count` bytes of `add` (fewer when the join reaches its cap, as the
// general concatenation cuts it).  A grow that fits the block's storage is
// done with the block locked, which keeps it where it is; otherwise the
// block moves once.  False (the block as it was) when the text is not
// sound or there is no memory.
bool grow_text(MemHandle block, uint32_t length, const char* add, size_t count) {
    const int32_t size = mem_get_size(block);
    auto* data = static_cast<char*>(mem_lock(block));
    if (!data) return false;
    const size_t n = strnlen(data, static_cast<size_t>(size));
    if (length < 1 || n + 1 != length || n > EV_MAX_CONCAT) {
        mem_unlock(block);
        return false;
    }
    count = std::min(count, static_cast<size_t>(EV_MAX_CONCAT) - n);
    const auto grown = static_cast<int32_t>(n + count + 1);
    if (!mem_realloc(block, grown, 0)) {
        mem_unlock(block);
        if (!mem_realloc(block, grown, 0)) return false;
        data = static_cast<char*>(mem_lock(block));
    }
    std::memcpy(data + n, add, count);
    data[n + count] = 0;
    mem_unlock(block);
    return true;
}

// The bytes a join of `count` more bytes adds to a sound text of n bytes.
size_t joined_count(size_t n, size_t count) {
    return n >= static_cast<size_t>(EV_MAX_CONCAT) ? 0 : std::min(count, static_cast<size_t>(EV_MAX_CONCAT) - n);
}

// True when joining `count` bytes to the record string's text gives the
// text it holds: nothing to add, or the text already at the join's cap.
// The text is measured in its block (a length word that disagrees with
// it is not trusted), which costs a scan, not a copy or a new record.
bool join_keeps_text(const ScriptValue* v, size_t count) {
    const uint16_t number = ev_text_record(v);
    MemHandle block = exrec_load_record(number);
    const char* data = block ? static_cast<const char*>(mem_lock(block)) : nullptr;
    bool same = false;
    if (data) {
        const size_t n = strnlen(data, static_cast<size_t>(mem_get_size(block)));
        same = n + 1 == ev_text_length(v) && n <= static_cast<size_t>(EV_MAX_CONCAT) && joined_count(n, count) == 0;
        mem_unlock(block);
    }
    if (block) exrec_release_record(number);
    return same;
}

// Appends to the text of a record string in the record's loaded block,
// while that block is what the next save writes and nothing else has it
// loaded: joining a long text then costs the appended bytes, not a new
// record (whose text the store would pack again each time).  False when it
// cannot; the caller then assigns the joined text as usual.
bool append_in_record(ScriptValue* v, const char* add) {
    const uint16_t number = ev_text_record(v);
    const uint32_t key = exrec_key(number);
    if (!exrec_slot() || !rm_is_changed(key)) return false;
    MemHandle block = exrec_load_record(number);
    if (!block) return false;
    const uint32_t length = ev_text_length(v);
    const size_t count = joined_count(length ? length - 1 : 0, std::strlen(add));
    const bool done = rm_get_users(key) == 1 && grow_text(block, length, add, count) &&
                      rm_replace_loaded_block(key, block);
    exrec_release_record(number);
    if (done) ev_value_set_record_text(v, number, static_cast<uint32_t>(length + count));
    return done;
}

}  // namespace

int exvar_append_text(NodeId scope_icon, int id, NodeId at_icon, const char* text) {
    int kind = kind_of(id);
    uint32_t scope;
    if (kind != 1 || !locate(scope_icon, &id, at_icon, &scope, &kind) || kind != 1) return 0;
    VarEntry* e = exv_find(scope, id);
    if (!e || ev_type(&e->value) != EV_STRING || ev_text_kind(&e->value) != EV_TEXT_RECORD) return 0;
    // A join that leaves the text as it was is still an assignment (the
    // triggers hear of it) but stores nothing.
    if (!join_keeps_text(&e->value, std::strlen(text)) && !append_in_record(&e->value, text)) return 0;
    extrig_note_variable_changed(scope, static_cast<uint16_t>(id));
    return 1;
}

int exvar_place_of(NodeId scope_icon, int id, EvPlace* out) {
    int kind = kind_of(id);
    uint32_t scope;
    if (kind != 1 || !locate(scope_icon, &id, 0, &scope, &kind) || kind != 1) return 0;
    VarEntry* e = exv_find(scope, id);
    if (!e) return 0;
    *out = EvPlace{&e->value, scope, static_cast<uint16_t>(id), &g_values_stamp, g_values_stamp};
    return 1;
}

void exvar_place_written(const EvPlace* place) { extrig_note_variable_changed(place->scope, place->id); }

int exvar_set_text(NodeId scope_icon, int id, NodeId at_icon, const char* text) {
    ScriptValue v;
    ev_value_set_pointer(&v, text ? text : "");
    return exvar_set_value(scope_icon, id, at_icon, &v);
}

int exvar_set_block(NodeId scope_icon, int id, NodeId at_icon, MemHandle block) {
    ScriptValue v;
    ev_value_take_text(&v, block);
    int rc = exvar_set_value(scope_icon, id, at_icon, &v);
    ev_value_free(&v);
    return rc;
}

int exvar_set_int(NodeId scope_icon, int id, NodeId at_icon, int32_t value) {
    ScriptValue v;
    ev_value_set_int(value, &v);
    return exvar_set_value(scope_icon, id, at_icon, &v);
}

int exvar_get_stored_value(uint32_t scope, int id, ScriptValue* out) {
    ev_value_clear(out);
    VarEntry* e = exv_find(scope ? scope : exv_current_scope(), id);
    if (!e) return 0;
    *out = e->value;
    return 1;
}

int exvar_store_value(uint32_t scope, int id, const ScriptValue* value) {
    if (!scope) scope = exv_current_scope();
    VarEntry* e = exv_find(scope, id);
    ScriptValue stored;
    if (exv_make_storable(&stored, value)) return 0;
    if (!e && kind_of(id) == 2) {
        ScriptValue empty;
        ev_value_clear(&empty);
        e = exv_insert(scope, id, &empty);
    }
    if (!e) {
        exv_release_stored(&stored);
        return 0;
    }
    replace_value(e, &stored);
    return 1;
}

void exvar_delete_stored(uint32_t scope, int id) { exv_erase(scope ? scope : exv_current_scope(), id); }

int exvar_reset_to_initial(NodeId scope_icon, int id, NodeId at_icon) {
    ScriptValue initial;
    uint32_t scope = exvar_resolve_scope(scope_icon, at_icon);
    var_initial_value(&initial, scope, id);
    int rc = exvar_set_value(scope_icon, id, at_icon, &initial);
    ev_value_free(&initial);
    return rc;
}

int exvar_value_count() { return static_cast<int>(g_values.size() + g_waiting.size()); }

// ---- bindings and translation --------------------------------------------

// A layer change is both a change of the system variable Layer and a
// change of the icon's display (trigger event 5), which a live property
// of the icon may listen to instead of the variable.
void exvar_notify_layer(NodeId icon) {
    extrig_note_variable_changed(0, SVID_Layer);
    extrig_mark_event(EXTRIG_EVENT_DISPLAY, icon);
}

NodeId exvar_set_binding_icon(NodeId icon) {
    if (icon != g_binding) exv_values_moved();
    g_binding = icon;
    return icon;
}

NodeId exvar_get_binding_icon() { return g_binding; }

int exvar_translate_variable(int source_file, int id, int target_file, int* out) {
    *out = id;
    if (kind_of(id) != 1) return 0;
    char name[VAR_NAME_MAX + 2];
    if (var_name_in_file(source_file, id, name, sizeof name)) {
        *out = 0;
        return VAR_ERR_NO_NAME;
    }
    *out = var_find_in_file_list(target_file, name);
    return 0;
}

// ---- changed-variable sets ---------------------------------------------------

void exv_changed_sets_alloc() {
    int max = var_max_id(exv_current_scope());
    g_user_changed.assign(static_cast<size_t>((max + 7) / 8), 0);
    std::memset(g_sys_changed, 0, sizeof g_sys_changed);
    g_any_changed = false;
}

void exv_changed_sets_free() {
    g_user_changed.clear();
    std::memset(g_sys_changed, 0, sizeof g_sys_changed);
    g_any_changed = false;
}

namespace {

uint8_t* changed_byte(int id, uint8_t* bit) {
    size_t index;
    uint8_t* base;
    size_t bytes;
    if (id >= 1 && id <= 8192) {
        index = static_cast<size_t>(id - 1);
        base = g_user_changed.data();
        bytes = g_user_changed.size();
    } else if (id >= SV_FIRST_ID && id <= 12288) {
        index = static_cast<size_t>(id - SV_FIRST_ID);
        base = g_sys_changed;
        bytes = sizeof g_sys_changed;
    } else {
        return nullptr;
    }
    if (index / 8 >= bytes) return nullptr;
    *bit = static_cast<uint8_t>(1u << (index % 8));
    return base + index / 8;
}

}  // namespace

void exvar_mark_changed(int id) {
    uint8_t bit;
    if (uint8_t* b = changed_byte(id, &bit)) *b |= bit;
    g_any_changed = true;
}

int exvar_is_marked_changed(int id) {
    uint8_t bit;
    uint8_t* b = changed_byte(id, &bit);
    return b && (*b & bit) ? 1 : 0;
}

int exvar_variables_changed() { return g_any_changed ? 1 : 0; }

void exvar_clear_changed() {
    std::fill(g_user_changed.begin(), g_user_changed.end(), 0);
    std::memset(g_sys_changed, 0, sizeof g_sys_changed);
    g_any_changed = false;
}
