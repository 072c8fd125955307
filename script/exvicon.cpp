// Run-time variables and the per-icon stores of the variable store: the
// text judged at an interaction, the responses chosen there, the last
// external event matched at an icon and the per-icon Preroll value.  All
// are tagged items of records of the user record file.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "script/extrig.h"
#include "script/exvint.h"
#include "script/list.h"
#include "store/exrec.h"

namespace {

// Keeps named run-time variables and small per-icon data as tagged items in records whose numbers
// stand in g_vs. A run-time name is stored under the id it was given, with a count, while the
// values sit in the values table by scope and id, so creating and releasing a variable touch both
// places. Icon texts and 16-byte values use the icon's number as their tag. Texts are handed out
// locked and go back through the matching unlock call; the 16-byte values are copied by
// exv_get_item_value and exv_put_item_value.
constexpr uint32_t PROP_RESPONSE_TRACKING = 0x0209040F;   // bits 4-7 of byte 9 of the icon-type part

struct NameSeek {
    const char* name;
    uint16_t found;
    bool add_ref;
};

// Run-time name items: u32 reference count, then the name and its NUL.
int name_visit(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int* changed) {
    auto* s = static_cast<NameSeek*>(argument);
    // Five bytes is the least a name item can have: the count and a lone NUL. The NUL must lie
    // inside the item before the bytes are compared as a string.
    if (length < 5 || !std::memchr(data + 4, 0, length - 4u)) return 1;
    if (strncasecmp(reinterpret_cast<const char*>(data + 4), s->name, EXVAR_NAME_MAX) != 0) return 1;
    s->found = tag;
    if (s->add_ref) {
        mem_put_u32(data, mem_get_u32(data) + 1);
        *changed = 1;
    }
    return 0;
}

uint16_t find_name(const char* name, bool add_ref) {
    NameSeek s{name, 0, add_ref};
    if (g_vs.rt_names_rec) exrec_enumerate_items(g_vs.rt_names_rec, name_visit, &s);
    return s.found;
}

uint16_t tag_of(NodeId icon) { return nd_number_of(icon); }

const char* lock_text_item(uint16_t record, NodeId icon) {
    uint16_t length = 0;
    uint8_t* p = record && icon ? exrec_lock_item(record, tag_of(icon), &length) : nullptr;
    if (!p) return "";
    if (!length || !std::memchr(p, 0, length)) {
        // The item is unlocked before the constant empty string is returned, because the caller
        // gets no pointer into the item to give back.
        exrec_unlock_item(record, tag_of(icon), 0, p);
        return "";
    }
    return reinterpret_cast<const char*>(p);
}

void unlock_text_item(uint16_t record, NodeId icon, const char* text) {
    if (!text || !*text || !record) return;
    exrec_unlock_item(record, tag_of(icon), 0, reinterpret_cast<uint8_t*>(const_cast<char*>(text)));
}

// Stores a text with its NUL; a text longer than one item changes nothing.
int put_text_item(uint16_t record, NodeId icon, const std::string& text) {
    // The limit counts the NUL too, so the longest text that fits has EXVAR_ITEM_MAX - 1
    // characters. Returns 1 when stored and 0 otherwise.
    if (!record || !icon || text.size() + 1 > EXVAR_ITEM_MAX) return 0;
    return exrec_put_item(record, tag_of(icon), text.c_str(), static_cast<uint32_t>(text.size() + 1)) == 0;
}

ScriptValue g_item_lent{};

}  // namespace

// ---- run-time variables ----------------------------------------------------

int exvar_new_variable(uint32_t scope, const char* name) {
    if (!name || !*name || !g_live) return 0;
    // The name is cut before the lookup, so names that agree in their first EXVAR_NAME_MAX
    // characters share one id, as do names that differ in case alone.
    std::string cut(name, strnlen(name, EXVAR_NAME_MAX));
    uint16_t id = find_name(cut.c_str(), true);
    if (!id) {
        // Ids are handed out upwards and next_rt is never lowered here, so once the range is used
        // up new names are refused while known ones still work.
        if (g_vs.next_rt < EXVAR_FIRST_RUNTIME || g_vs.next_rt > EXVAR_LAST_RUNTIME) return 0;
        id = g_vs.next_rt;
        // The item is the count followed by the text: "score" takes 4 + 5 + 1 = 10 bytes and
        // starts with a count of 1.
        std::string item(4, '\0');
        item += cut;
        item.push_back('\0');
        mem_put_u32(reinterpret_cast<uint8_t*>(item.data()), 1);
        if (exrec_put_item(g_vs.rt_names_rec, id, item.data(), static_cast<uint32_t>(item.size()))) return 0;
        // The number moves on after the name was stored, so a failed put does not use up an id.
        ++g_vs.next_rt;
    }
    if (exv_find(scope, id)) return id;
    ScriptValue empty;
    ev_value_clear(&empty);
    if (!exv_insert(scope, id, &empty)) {
        // Gives back the name reference taken above, which removes the name again if this call had
        // just created it.
        exvar_release_variable(scope, id);
        return 0;
    }
    return id;
}

int exvar_find_variable(uint32_t scope, const char* name) {
    if (!name || !*name) return 0;
    std::string cut(name, strnlen(name, EXVAR_NAME_MAX));
    uint16_t id = find_name(cut.c_str(), false);
    // Names are shared between scopes, so a known name is not enough: the scope must have an entry
    // of its own, or the result is 0.
    return id && exv_find(scope, id) ? id : 0;
}

void exvar_release_variable(uint32_t scope, int id) {
    if (id < EXVAR_FIRST_RUNTIME || id > EXVAR_LAST_RUNTIME) return;
    uint16_t length = 0;
    uint8_t* p = g_vs.rt_names_rec ? exrec_lock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), &length) : nullptr;
    if (p && length >= 4) {
        uint32_t count = mem_get_u32(p);
        if (count <= 1) {
            // The last reference deletes the name item by storing an empty one. The lock has to go
            // first, because the put replaces the bytes that p points to.
            exrec_unlock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), 0, p);
            exrec_put_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), nullptr, 0);
        } else {
            mem_put_u32(p, count - 1);
            exrec_unlock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), 1, p);
        }
    } else if (p) {
        exrec_unlock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), 0, p);
    }
    exv_erase(scope, id);
}

int exvar_runtime_name(int id, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = 0;
    if (id < EXVAR_FIRST_RUNTIME || id > EXVAR_LAST_RUNTIME || !g_vs.rt_names_rec) return 0;
    uint16_t length = 0;
    uint8_t* p = exrec_lock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), &length);
    if (!p) return 0;
    int n = 0;
    if (length >= 5 && std::memchr(p + 4, 0, length - 4u)) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", reinterpret_cast<const char*>(p + 4));
        // Counts what reached the buffer, not the stored name: "score" with a size of 4 gives
        // "sco" and 3.
        n = static_cast<int>(std::strlen(buffer));
    }
    exrec_unlock_item(g_vs.rt_names_rec, static_cast<uint16_t>(id), 0, p);
    return n;
}

// ---- entry texts and response lists ---------------------------------------

const char* exvar_lock_entry_text(NodeId icon) { return lock_text_item(g_vs.entry_texts_rec, icon); }
void exvar_unlock_entry_text(NodeId icon, const char* text) { unlock_text_item(g_vs.entry_texts_rec, icon, text); }

// A null text is stored as an empty one. The event is marked whatever the result of the store.
int exvar_set_entry_text(NodeId icon, const char* text) {
    const int result = put_text_item(g_vs.entry_texts_rec, icon, text ? text : "");
    // Properties that watch the entry text are evaluated again.
    extrig_mark_event(EXTRIG_EVENT_ENTRY_TEXT, icon);
    return result;
}

const char* exvar_lock_response_list(NodeId icon) { return lock_text_item(g_vs.response_lists_rec, icon); }
void exvar_unlock_response_list(NodeId icon, const char* text) {
    unlock_text_item(g_vs.response_lists_rec, icon, text);
}

// Adds to the interaction's comma-separated list: with tracking 1 the entry text, with 0 or 2 the
// child position of the response. A list "1,3" and a response at position 2 give "1,3,2". A list
// grown too long for one item is refused by put_text_item and stays as it was.
int exvar_append_response(NodeId interaction, NodeId response) {
    uint32_t tracking = nd_get_prop(interaction, PROP_RESPONSE_TRACKING);
    if (tracking > 2) return 0;
    std::string addition;
    if (tracking == 1) {
        const char* entry = exvar_lock_entry_text(interaction);
        addition = entry;
        exvar_unlock_entry_text(interaction, entry);
        if (addition.empty()) return 0;
    } else {
        if (!nd_is_valid(response) || nd_get_parent(response) != interaction) return 0;
        int position = nd_get_child_index(response);
        if (position < 1) return 0;
        addition = std::to_string(position);
    }
    const char* current = exvar_lock_response_list(interaction);
    // The text is copied while the item is locked; the pointer must not be used after the unlock.
    std::string text = current;
    exvar_unlock_response_list(interaction, current);
    if (!text.empty()) text += ",";
    text += addition;
    return put_text_item(g_vs.response_lists_rec, interaction, text);
}

int exvar_clear_response_list(NodeId icon) { return put_text_item(g_vs.response_lists_rec, icon, ""); }

// ---- 16-byte per-icon values -----------------------------------------------

int exv_get_item_value(uint16_t record, uint16_t tag, ScriptValue* out) {
    // Clearing first means that a missing record or an item of another size leaves an empty value
    // in out, whatever it held before.
    ev_value_clear(out);
    if (!record) return 0;
    uint8_t raw[16];
    if (exrec_get_item(record, tag, raw, sizeof raw) != 16) return 0;
    std::memcpy(out->bytes, raw, 16);
    return 1;
}

int exv_put_item_value(uint16_t record, uint16_t tag, const ScriptValue* value) {
    if (!record) return 0;
    ScriptValue stored, old;
    if (exv_make_storable(&stored, value)) return 0;
    // The old value is read before the put overwrites it and released after the put succeeded. If
    // the put fails, the item still names the old record or list, so the new copy is released
    // instead.
    exv_get_item_value(record, tag, &old);
    if (exrec_put_item(record, tag, stored.bytes, 16)) {
        exv_release_stored(&stored);
        return 0;
    }
    exv_release_stored(&old);
    return 1;
}

int exvar_get_event_value(NodeId icon, ScriptValue* out) {
    // The value is lent: out receives the item's bytes without a reference of its own, so the
    // caller must not free it as an owned value.
    exv_get_item_value(g_vs.event_values_rec, tag_of(icon), &g_item_lent);
    *out = g_item_lent;
    return ev_value_is_empty(out) ? 0 : 1;
}

int exvar_set_event_value(NodeId icon, const ScriptValue* value) {
    return exv_put_item_value(g_vs.event_values_rec, tag_of(icon), value);
}

int exvar_get_preroll(NodeId icon, ScriptValue* out) {
    exv_get_item_value(g_vs.preroll_rec, tag_of(icon), &g_item_lent);
    *out = g_item_lent;
    return ev_value_is_empty(out) ? 0 : 1;
}

int exvar_set_preroll(NodeId icon, const ScriptValue* value) {
    return exv_put_item_value(g_vs.preroll_rec, tag_of(icon), value);
}
