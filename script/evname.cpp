// Variable and icon names of author code, and the tables of operations
// through which the compiler and interpreter reach other subsystems.
#include "script/evname.h"

#include <cstdio>
#include <cstring>

#include "script/sysvar.h"
#include "shell/str.h"

namespace {

// Resolves the variable names and icon titles of author code into an EvVarRef (id, icon index,
// flag), and turns such a reference back into text. Variables outside the system range are reached
// through tables of operations that are installed here as bare pointers, so a table must outlive
// its use. While a probe is not installed, its query answers 0. Resolution and display both take
// the file from the icon that holds the code, since a reference keeps just an index within that
// file.
const EvVariableStore* g_store = nullptr;
const EvUserCode* g_code = nullptr;
const EvCharMap* g_cmap = nullptr;
int (*g_suspended)() = nullptr;
uint32_t (*g_window)() = nullptr;

// Titles that name no real icon (strings 1232-1236).
constexpr int kReservedTitles = 1232;
constexpr int kReservedCount = 5;

// Letter case is ignored, and a string that fails to load is skipped rather than compared.
bool is_reserved_title(const char* title) {
    char text[64];
    for (int i = 0; i < kReservedCount; ++i) {
        if (str_load(text, sizeof text, kReservedTitles, i) > 0 && str_compare_nocase(text, title) == 0) return true;
    }
    return false;
}

// Library icons live under node 2 of their file.
bool in_library_part(NodeId icon) {
    return icon && nd_is_within(icon, nd_make_id(nd_file_of(icon), 2));
}

bool is_system_id(int id) { return id >= SV_FIRST_ID && id < SV_FIRST_ID + SV_COUNT; }

}  // namespace

void ev_set_variable_store(const EvVariableStore* store) { g_store = store; }
const EvVariableStore* ev_variable_store() { return g_store; }
void ev_set_user_code(const EvUserCode* code) { g_code = code; }
const EvUserCode* ev_user_code() { return g_code; }
void ev_set_char_map(const EvCharMap* map) { g_cmap = map; }
const EvCharMap* ev_char_map() { return g_cmap; }
void ev_set_suspended_probe(int (*probe)()) { g_suspended = probe; }
int (*ev_suspended_probe())() { return g_suspended; }
int ev_run_suspended() { return g_suspended ? g_suspended() : 0; }
void ev_set_window_probe(uint32_t (*probe)()) { g_window = probe; }
uint32_t (*ev_window_probe())() { return g_window; }
uint32_t ev_run_window() { return g_window ? g_window() : 0; }

int ev_find_icon_by_title(int file, const char* title, uint16_t* index_out) {
    *index_out = 0;
    if (!title || !title[0] || is_reserved_title(title)) return EVN_ERR_RESERVED_TITLE;
    int unique = 0;
    NodeId found = nd_find_by_title(file, title, 0, &unique);
    if (!found) return EVN_ERR_NO_ICON;
    if (!unique) return EVN_ERR_TWO_ICONS;
    *index_out = static_cast<uint16_t>(found & 0xFFFF);
    return 0;
}

int ev_resolve_var_ref(NodeId icon, const char* name, const char* title, int icon_given, EvVarRef* out) {
    *out = EvVarRef{0, 0, 0};
    bool has_at = title != nullptr || icon_given;
    if (!name[0]) {
        out->id = EVN_UNNAMED_VARIABLE;
    } else {
        if (str_char_count(name) > EV_MAX_NAME) return EVN_ERR_TOO_LONG;
        // A run-time variable wins over a system or user variable of the same name, but is not
        // looked for from library icons or while the run is suspended. It takes no "@" part, and
        // that error comes before the title is even looked up.
        if (!in_library_part(icon) && !ev_run_suspended() && g_store && g_store->find_runtime) {
            if (int id = g_store->find_runtime(name)) {
                if (has_at) return EVN_ERR_USER_AT;
                out->id = static_cast<uint16_t>(id);
                return 0;
            }
        }
    }
    uint16_t index = 0;
    if (title && title[0]) {
        if (int e = ev_find_icon_by_title(nd_file_of(icon), title, &index)) return e;
    }
    // An empty name has already set the id, so both lookups below are skipped for it.
    int id = out->id;
    if (!id) id = sysvar_find(name);
    if (!id && g_store && g_store->find_user) id = g_store->find_user(icon, name);
    if (!id) return EVN_ERR_UNDEFINED_VAR;
    if (is_system_id(id)) {
        if (sysvar_is_unavailable(id)) return EVN_ERR_RESERVED;
        if (has_at && sysvar_icon_kind(id) == SVK_NONE) return EVN_ERR_NO_AT;
    }
    // A library icon may name itself by title but no other icon: from index 7, a title found at 7
    // passes and one found at 9 fails. Index 0 means no title was given.
    if (index && index != (icon & 0xFFFF) && in_library_part(icon)) return EVN_ERR_LIBRARY_AT;
    out->id = static_cast<uint16_t>(id);
    out->flag = icon_given ? 1 : 0;
    // An icon given by an expression is known when the code runs, so the flag replaces the index.
    out->icon_index = icon_given ? 0 : index;
    return 0;
}

bool ev_is_assignable(const EvVarRef& ref) {
    if (!ref.id) return false;
    if (is_system_id(ref.id)) return sysvar_is_assignable(ref.id) != 0;
    return true;
}

// name, then "@" alone for an icon given by an expression, or "@" and the
// quoted title; "DeletedVariable" (string 1236) for a name nobody knows.
int ev_var_ref_text(NodeId icon, const EvVarRef& ref, char* buffer, int size) {
    if (size < 1) return 0;
    buffer[0] = 0;
    int n = 0;
    if (is_system_id(ref.id)) n = sysvar_get_name(ref.id, buffer, size);
    else if (g_store && g_store->name_of) n = g_store->name_of(ref.id, buffer, size);
    // The unnamed variable is left out, so that its text starts directly with "@".
    if (n <= 0 && ref.id != EVN_UNNAMED_VARIABLE) str_load(buffer, size, 1236, 0);
    if (ref.flag) {
        str_append(buffer, "@", size);
    } else if (ref.icon_index || ref.id == EVN_UNNAMED_VARIABLE) {
        char title[256];
        NodeId target = nd_make_id(nd_file_of(icon), ref.icon_index);
        // A target without a readable title still gets its quotes: the unnamed variable with index
        // 0 shows as @"".
        if (!ref.icon_index || !nd_get_title(target, title, sizeof title)) title[0] = 0;
        str_append(buffer, "@\"", size);
        str_append(buffer, title, size);
        str_append(buffer, "\"", size);
    }
    return static_cast<int>(std::strlen(buffer));
}
