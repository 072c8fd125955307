// User variables: names, existence and initial values, read from the file's
// store objects (and an icon's attribute 87) on every call; only the name
// index of one file is held.
#include "script/uvar.h"

#include <cctype>
#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

#include "hostlink/inet.h"
#include "script/evblk.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/svset.h"
#include "script/sysvar.h"
#include "script/evname.h"
#include "script/svid.h"
#include "shell/hash.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "store/fg.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int STR_DELETED_BASE = 1232;   // + 2 "DeletedIcon", + 4 "DeletedVariable"
constexpr uint16_t NO_NAME_MARK = '%';

// A file's object named by a header word; 0 when the file has none.
uint32_t object_of(int file, int word) {
    uint16_t number = file > 0 ? nd_get_header_word(file, word) : 0;
    return number ? rm_make_id(file, number) : 0;
}

int file_of_scope(uint32_t scope) {
    int file = static_cast<int>(scope >> 16);
    return file ? file : open_current_slot();
}

// The items of a file's names and initial-values lists, read once when the
// file's name index is made, so that finding a variable by name costs a
// probe, not a walk of both lists.  The lists are the piece's own and do
// not change while it is open; the stored lists are left as they are.
struct ItemTable {
    bool held = false;
    std::unordered_map<uint16_t, std::string> items;   // the first record of each tag
};
ItemTable g_names, g_initials;

// Every record of the object's list as a tagged-list look-up finds it: the
// first of a tag, up to the end tag or to a record that runs past the
// object's data.
void table_load(ItemTable* t, int file, int word) {
    t->items.clear();
    t->held = true;
    uint32_t obj = object_of(file, word);
    MemHandle block = obj ? rm_load_object(obj) : 0;
    if (!block) return;
    if (auto* p = static_cast<const uint8_t*>(mem_lock(block))) {
        int32_t expanded = rm_get_object_size(obj, 1), held = mem_get_size(block);
        uint64_t avail = static_cast<uint64_t>(expanded < held ? std::max(expanded, 0) : held);
        for (uint64_t off = 0; off + 4 <= avail;) {
            uint16_t tag = mem_get_u16(p + off), length = mem_get_u16(p + off + 2);
            uint64_t next = off + 4 + ((length + 1u) & ~1u);
            if (tag == 0 || next > avail) break;
            t->items.emplace(tag, std::string(reinterpret_cast<const char*>(p + off + 4), length));
            off = next;
        }
        mem_unlock(block);
    }
    rm_unlock_object(obj, 0);
}

void table_drop(ItemTable* t) {
    t->items.clear();
    t->held = false;
}

// The item of a tag in the held table; null when there is none.
const std::string* table_item(const ItemTable& t, uint16_t tag) {
    auto it = t.items.find(tag);
    return it == t.items.end() ? nullptr : &it->second;
}

int g_index_file = 0;

// The name item's text as the keyed-item reader gives it: at most size-1
// bytes, cut at its last byte (the stored terminator).
uint32_t held_name(uint16_t id, char* buffer, int size) {
    const std::string* item = table_item(g_names, id);
    size_t k = item ? std::min(item->size(), static_cast<size_t>(size)) : 0;
    if (k == 0) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, item->data(), k);
    buffer[k - 1] = 0;
    return static_cast<uint32_t>(k - 1);
}

// The bare name item of an id in a file: its length, 0 for none or "%".
int name_item(int file, int id, char* buffer, int size) {
    buffer[0] = 0;
    uint32_t obj = object_of(file, VAR_HEADER_NAMES);
    if (!obj || id < 1 || id > 0xFFFF || size < 2) return 0;
    uint32_t n = file == g_index_file && g_names.held
                     ? held_name(static_cast<uint16_t>(id), buffer, size)
                     : fg_get_str(obj, static_cast<uint16_t>(id), buffer, static_cast<uint32_t>(size));
    if (n == 0 || std::strcmp(buffer, "%") == 0) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(std::strlen(buffer));
}

void cut_upper(const char* name, char out[VAR_NAME_MAX + 1]) {
    size_t n = 0;
    for (; name[n] && n < VAR_NAME_MAX; ++n) out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
    out[n] = 0;
}

bool names_equal(const char* a, const char* b) {
    return strncasecmp(a, b, VAR_NAME_MAX) == 0;
}

HashTable g_index;

struct MatchData {
    int file;
    const char* name;
};

int match_name(const char*, uint16_t value, void* data) {
    auto* m = static_cast<MatchData*>(data);
    char buffer[VAR_NAME_MAX + 2];
    return name_item(m->file, value, buffer, sizeof buffer) && names_equal(buffer, m->name);
}

uint16_t index_find(int file, const char* name) {
    char key[VAR_NAME_MAX + 1];
    cut_upper(name, key);
    MatchData m{file, key};
    return hash_find(&g_index, key, match_name, &m);
}

// Every named variable is found through the index (a damaged index is not).
int check_visit(void* data, int id, const char* name) {
    return index_find(*static_cast<int*>(data), name) == id;
}

struct Enum {
    VarNameVisit callback;
    void* data;
    int stopped_at;
};

int enum_visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
    auto* e = static_cast<Enum*>(argument);
    char name[VAR_NAME_MAX + 2];
    size_t n = 0;
    while (n < length && n < VAR_NAME_MAX + 1 && data[n]) {
        name[n] = static_cast<char>(data[n]);
        ++n;
    }
    name[n] = 0;
    if (n == 0 || (n == 1 && name[0] == NO_NAME_MARK)) return 1;
    if (e->callback(e->data, tag, name)) return 1;
    e->stopped_at = tag;
    return 0;
}

int enumerate_file(int file, VarNameVisit callback, void* data) {
    uint32_t obj = object_of(file, VAR_HEADER_NAMES);
    if (!obj) return 0;
    Enum e{callback, data, 0};
    fg_enumerate_items(obj, enum_visit, &e);
    return e.stopped_at;
}

int count_visit(void* data, int, const char*) {
    ++*static_cast<int*>(data);
    return 1;
}
int max_visit(void* data, int id, const char*) {
    int* m = static_cast<int*>(data);
    if (id > *m) *m = id;
    return 1;
}

struct Seek {
    const char* name;
    int found;
};
int seek_visit(void* data, int id, const char* name) {
    auto* s = static_cast<Seek*>(data);
    if (!names_equal(name, s->name)) return 1;
    s->found = id;
    return 0;
}

// The user variable of that name in a file, existence not checked.
int find_name(int file, const char* name) {
    if (!name || !*name || file <= 0) return 0;
    if (file == g_index_file && g_index.block) return index_find(file, name);
    Seek s{name, 0};
    enumerate_file(file, seek_visit, &s);
    return s.found;
}

// The 16-byte stored initial value of (scope, id); false when missing.
bool read_initial(uint32_t scope, int id, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (id < 1 || id > 8192) return false;
    if (scope & 0xFFFF) {
        if (!nd_is_valid(scope)) return false;
        MemHandle list = nd_copy_attr(scope, VAR_ATTR_ICON_VARS);
        if (!list) return false;
        auto* p = static_cast<const uint8_t*>(mem_lock(list));
        uint32_t n = p ? tagl_get_item(p, static_cast<uint32_t>(mem_get_size(list)), static_cast<uint16_t>(id), out, 16)
                       : 0;
        if (p) mem_unlock(list);
        mem_free(list);
        return n == 16;
    }
    const int file = file_of_scope(scope);
    uint32_t obj = object_of(file, VAR_HEADER_INITIALS);
    if (!obj) return false;
    if (file == g_index_file && g_initials.held) {
        const std::string* item = table_item(g_initials, static_cast<uint16_t>(id));
        if (!item || item->size() != 16) return false;
        std::memcpy(out, item->data(), 16);
        return true;
    }
    if (fg_get_item_size(obj, static_cast<uint16_t>(id)) != 16) return false;
    return fg_get_block(obj, static_cast<uint16_t>(id), out, 16) == 16;
}

// A stored string as a string value of this file: storage 2 gets the
// scope's file; handles and addresses mean nothing here and become empty;
// inline text must end within its 8 bytes.
void shape_stored_string(ScriptValue* v, int file) {
    v->bytes[1] = EV_STRING;
    switch (ev_text_kind(v)) {
        case EV_TEXT_INLINE:
            if (!std::memchr(v->bytes + 8, 0, 8)) ev_value_clear(v);
            break;
        case EV_TEXT_OBJECT: {
            uint16_t number = mem_get_u16(v->bytes + 8);
            if (file <= 0 || rmdir_find(file, number) < 0) {
                ev_value_clear(v);
                break;
            }
            mem_put_u16(v->bytes + 10, static_cast<uint16_t>(file));
            break;
        }
        default:
            ev_value_clear(v);
            break;
    }
}

int refuse_refs(int kind, uint8_t*, void* user) {
    *static_cast<int*>(user) = kind == 0 ? 22 : 21;
    return 0;
}

void hold_lists(int file) {
    table_load(&g_names, file, VAR_HEADER_NAMES);
    table_load(&g_initials, file, VAR_HEADER_INITIALS);
}

}  // namespace

uint32_t var_kind(uint32_t scope, int id) {
    uint32_t high = scope & 0xFFFF0000u;
    if (id >= 1 && id <= 8192) return high | 1;
    if (id >= 8193 && id <= 12288) return high | 2;
    if (id >= 12289 && id <= 16383) return high | 3;
    return high;
}

int var_build_name_index(int file) {
    var_drop_name_index(g_index_file);
    int count = 0;
    enumerate_file(file, count_visit, &count);
    HashTable t;
    if (!hash_create(&t, static_cast<uint32_t>(count))) return 0;
    g_index = t;
    g_index_file = file;
    hold_lists(file);
    struct Ins {
        static int visit(void*, int id, const char* name) {
            char key[VAR_NAME_MAX + 1];
            cut_upper(name, key);
            hash_insert(&g_index, key, static_cast<uint16_t>(id));
            return 1;
        }
    };
    enumerate_file(file, Ins::visit, nullptr);
    return 1;
}

int var_load_name_index(int file) {
    var_drop_name_index(g_index_file);
    uint32_t obj = object_of(file, VAR_HEADER_INDEX);
    if (obj) {
        MemHandle block = rm_load_object(obj);
        int32_t size = block ? rm_get_object_size(obj, 1) : 0;
        HashTable t;
        bool ok = block && size >= 6 && size % 2 == 0 && size <= mem_get_size(block) &&
                  hash_attach_copy(&t, block, static_cast<uint32_t>(size));
        if (block) rm_unlock_object(obj, 0);
        if (ok) {
            g_index = t;
            g_index_file = file;
            hold_lists(file);
            // A saved index that misses a name is damaged: rebuild it.
            if (enumerate_file(file, check_visit, &file) == 0) return 0;
            var_drop_name_index(file);
        }
    }
    return var_build_name_index(file) ? 0 : VAR_ERR_NO_INDEX;
}

void var_drop_name_index(int file) {
    if (file != g_index_file || !file) return;
    hash_free(&g_index);
    g_index_file = 0;
    table_drop(&g_names);
    table_drop(&g_initials);
}

int var_loaded_index_file() { return g_index_file; }

int var_enumerate_names(uint32_t scope, VarNameVisit callback, void* data) {
    return enumerate_file(file_of_scope(scope), callback, data);
}

int var_count_names(uint32_t scope) {
    int n = 0;
    var_enumerate_names(scope, count_visit, &n);
    return n;
}

int var_max_id(uint32_t scope) {
    int m = 0;
    var_enumerate_names(scope, max_visit, &m);
    return m;
}

int var_exists(uint32_t scope, int id) {
    uint8_t raw[16];
    return read_initial(scope, id, raw) ? 1 : 0;
}

int var_find_user(uint32_t scope, const char* name) {
    int id = find_name(file_of_scope(scope), name);
    return id && var_exists(scope, id) ? id : 0;
}

int var_find_in_file(uint32_t scope, const char* name) {
    int id = var_find_user(scope, name);
    return id ? id : sysvar_find(name);
}

int var_find_in_file_list(int file, const char* name) {
    int id = find_name(file, name);
    return id ? id : sysvar_find(name);
}

int var_name(uint32_t scope, int id, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if ((var_kind(0, id) & 0xFFFF) == 2) return sysvar_get_name(id, buffer, size) > 0 ? static_cast<int>(std::strlen(buffer)) : 0;
    if ((var_kind(0, id) & 0xFFFF) != 1 || !var_exists(scope, id)) return 0;
    return name_item(file_of_scope(scope), id, buffer, size);
}

int var_name_in_file(int file, int id, char* buffer, int size) {
    if (!buffer || size < 1) return VAR_ERR_NO_NAME;
    return name_item(file, id, buffer, size) ? 0 : VAR_ERR_NO_NAME;
}

int var_initial_value(ScriptValue* out, uint32_t scope, int id) {
    int kind = static_cast<int>(var_kind(0, id));
    if (kind == 2) {
        sysvar_start_value(id, out);
        return 1;
    }
    ev_value_set_int(0, out);
    uint8_t raw[16];
    if (kind != 1 || !read_initial(scope, id, raw)) return 0;
    ScriptValue v;
    std::memcpy(v.bytes, raw, 16);
    uint8_t type = raw[1];
    if (raw[0] != 0) return 1;   // not a stored value: the integer 0
    if (type == EV_INT || type == EV_REAL) {
        *out = v;
        return 1;
    }
    if (type != EV_STRING && type != VAR_INIT_EXPRESSION && type != VAR_INIT_SYMBOL) return 1;
    shape_stored_string(&v, file_of_scope(scope));
    if (type == EV_STRING) {
        *out = v;
        return 1;
    }
    ev_value_clear(out);
    const char* text = exvar_lock_text(&v);
    if (type == VAR_INIT_EXPRESSION) {
        NodeId icon = scope & 0xFFFF ? scope : nd_get_root(file_of_scope(scope));
        ScriptValue result;
        if (var_eval_text(icon, text, 1, &result, '.', ',') == 0) {
            *out = result;
            if (ev_is_list_type(out)) list_value_hold_by_variable(scope, static_cast<uint16_t>(id), out);
        }
    } else {
        ev_value_set_text(out, text);
        ev_value_convert(out, EV_SYMBOL);
    }
    exvar_unlock_text(&v);
    return 1;
}

int var_enumerate(uint32_t scope, VarVisit callback, void* data) {
    struct Ctx {
        uint32_t scope;
        VarVisit callback;
        void* data;
        static int visit(void* d, int id, const char* name) {
            auto* c = static_cast<Ctx*>(d);
            if (!var_exists(c->scope, id)) return 1;
            return c->callback(c->scope, id, name, c->data);
        }
    } c{scope, callback, data};
    return var_enumerate_names(scope, Ctx::visit, &c);
}

int var_eval_text(NodeId icon, const char* text, int check, ScriptValue* out, char decimal, char list_sep) {
    ev_value_clear(out);
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    int rc = evp_compile(icon, text ? text : "", &block, &size, 0, decimal, list_sep, &pos, &len);
    if (rc) return rc;
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) {
        mem_free(block);
        return EVP_ERR_MEMORY;
    }
    if (check) {
        int changed = 0;
        int refused = 0;
        if (!ev_rebind_refs(p, static_cast<uint32_t>(size), refuse_refs, &refused, &changed) && !refused)
            refused = EVR_ERR_INVALID;
        rc = refused;
    }
    if (!rc) rc = ev_run_block(icon, p, static_cast<uint32_t>(size), out, 0);
    mem_unlock(block);
    mem_free(block);
    if (rc) {
        ev_value_free(out);
        ev_value_clear(out);
    }
    return rc;
}

int var_reference_text(uint32_t scope, int id, NodeId icon, int raw, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    const bool with_icon = icon && (icon & 0xFFFF);
    if (with_icon && id == SVID_ExecutingIconID) id = SVID_IconID;
    if (with_icon && id == SVID_ExecutingIconTitle) id = SVID_IconTitle;
    char name[VAR_NAME_MAX + 2] = {};
    if (raw || var_kind_of(id) != 1)
        var_name(scope, id, name, sizeof name);
    else
        name_item(file_of_scope(scope), id, name, sizeof name);
    if (!name[0] && id != EVN_UNNAMED_VARIABLE) str_load(name, sizeof name, STR_DELETED_BASE, 4);
    str_copy(buffer, name, size);
    if (!with_icon) return static_cast<int>(std::strlen(buffer));
    char title[300] = {};
    if (!nd_is_valid(icon) || nd_get_title(icon, title, sizeof title - 4) < 0 || !title[0])
        str_load(title, sizeof title - 4, STR_DELETED_BASE, 2);
    str_quote(title, sizeof title);
    str_append(buffer, "@", size);
    str_append(buffer, title, size);
    return static_cast<int>(std::strlen(buffer));
}

// ---- the node world's and the file locator's part ----------------------------

namespace {

// Only the running piece's names are indexed: its libraries enter the node
// world under other file indexes and are searched by enumeration.
bool is_running_piece(int file) {
    return file && file == open_current_slot() && !nd_file_is_library(file);
}

int open_user_vars(int file) { return is_running_piece(file) ? var_load_name_index(file) : 0; }

// The index goes with the file it belongs to, whoever loaded it.
void close_user_vars(int file) { var_drop_name_index(file); }

// The text assigned to SearchPath, when the run gave it one.  A run the
// host does not trust reads none (and the variable would raise its alert).
int assigned_search_path(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (inet_get_trust_mode() == 1) return 0;
    // The stored value itself: the variable's reader builds its default
    // text from this very locator when nothing is stored.
    ScriptValue v;
    if (!exvar_get_stored_value(0, SVID_SearchPath, &v) || ev_type(&v) != EV_STRING) return 0;
    const char* text = exvar_lock_text(&v);
    int n = static_cast<int>(std::strlen(text));
    if (n >= size) n = size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    exvar_unlock_text(&v);
    return n;
}

}  // namespace

void var_install_services() {
    NdFileServices files = *nd_get_file_services();
    files.open_user_vars = open_user_vars;
    files.close_user_vars = close_user_vars;
    nd_set_file_services(&files);
    OpenServices open = *open_get_services();
    open.search_path = assigned_search_path;
    open_set_services(&open);
}
