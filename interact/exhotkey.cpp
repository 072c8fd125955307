// Hot keys: parsing key texts, the interaction and perpetual sets, the key
// chain's step, and module 11.
#include "interact/exhotkey.h"

#include <cstring>
#include <string>

#include "flow/extextq.h"
#include "interact/exbtn.h"
#include "interact/exjudge.h"
#include "interact/exkey.h"
#include "interact/exques.h"
#include "script/evscan.h"
#include "script/exeval.h"
#include "script/exstate.h"
#include "script/exvar.h"
#include "shell/key.h"
#include "shell/str.h"
#include "store/exrec.h"

namespace {

// Turns the key texts of responses into sets of key codes, tests pressed keys against them and has
// the matching response taken. A walk over an interaction reads each response's text, from an
// expression or the title, and adds its keys to the interaction set or the perpetual set. A
// pressed key found in either set goes to the judging code, which names the response. The module
// messages keep both sets in user records, with only the record numbers in the state block.
constexpr int kErrNoMemory = 8;
constexpr int kRespClickArea = 3, kRespMenu = 5, kRespKey = 6, kRespButton = 7, kRespHotObject = 11;
constexpr int kAllFolds = kWidthLetters | kWidthDigits | kWidthPunct | kWidthKana;

// Both handles are 0 until init or restore and again after close or delete. Parsing into a null
// set does nothing, so a walk outside that time adds no keys.
LongList g_interaction = 0, g_perpetual = 0;
uint16_t g_interaction_record = 0, g_perpetual_record = 0;

// The text up to its first comment marker; a backslash keeps the
// character after it from starting one.
std::string cut_comment(const char* text) {
    const char* p = text;
    while (*p) {
        if (*p == '\\') {
            p = str_next_char(p);
            // A backslash at the very end stops here, before the step below could run past the
            // terminator.
            if (!*p) break;
        } else if (evscan_is_comment(p)) {
            break;
        }
        p = str_next_char(p);
    }
    return std::string(text, static_cast<size_t>(p - text));
}

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A pull-down item's key: plain keys get Ctrl, letters upper case.
uint32_t as_menu_key(uint32_t key) {
    if (key & (kKeyVirtual | kKeyAlt)) return key;
    key |= kKeyCtrl;
    const uint32_t c = key & 0xFFFF;
    if (is_letter(c)) key = (key & EXKEY_MODIFIERS) | (c & ~0x20u);
    return key;
}

// A key of 0 stands for an empty or unreadable piece and is dropped.
void add_unique(LongList set, uint32_t key) {
    if (key && !set_contains_long(set, key)) set_add_long(set, key);
}

// The character at p taken literally (full width folded), and where the
// text goes on: past it and the separator after it.
const char* literal(const char* p, const char* end, uint32_t* key) {
    if (p >= end) {
        *key = '\\';
        return end;
    }
    const char* next = str_next_char(p);
    // Keeps a step over a cut-off last character from passing the end of the text.
    if (next > end) next = end;
    const std::string one(p, static_cast<size_t>(next - p));
    *key = str_char_to_halfwidth(one.c_str(), kAllFolds) & 0xFFFF;
    return next < end ? str_next_char(next) : end;
}

// Moves by whole characters, so a byte inside a longer character is not taken for a bar.
const char* next_bar(const char* p, const char* end) {
    while (p < end && *p != '|') p = str_next_char(p);
    return p < end ? p : end;
}

// Only a key response that is not a container has its keys in an expression; the others use their
// title.
bool uses_key_expression(NodeId icon) {
    return nd_get_response_type(icon) == kRespKey && !nd_is_container(icon);
}

LongList set_for(NodeId response) {
    return nd_get_prop(response, EXHOTKEY_PROP_PERPETUAL) ? g_perpetual : g_interaction;
}

// Response types not listed add no keys.
int collect_one(NodeId child, void*) {
    switch (nd_get_response_type(child)) {
    case kRespClickArea: case kRespMenu: case kRespKey: case kRespButton: case kRespHotObject:
        if (const LongList set = set_for(child)) exhotkey_parse_keys(child, set);
        break;
    default: break;
    }
    return 1;
}

// ---- module 11 ----

int store_set(LongList set, uint16_t record) {
    if (!set || !record) return 0;
    // The store takes over the block it is given, so it gets a copy and the live set stays in use.
    const MemHandle copy = mem_duplicate(set);
    if (!copy) return kErrNoMemory;
    const int rc = exrec_store_record(record, copy, set_get_size_long(set));
    if (rc) {
        // A refused copy still belongs to this function and must be freed.
        mem_free(copy);
        return rc;
    }
    exrec_release_record(record);   // the store holds the copy now
    return 0;
}

// A stored set is read value by value: its record must be exactly 4 + 4n
// bytes for the count it holds.
int load_set(uint16_t record, LongList* out) {
    const int32_t size = exrec_record_size(record);
    if (!record || size < 4) return kErrNoMemory;
    const MemHandle h = exrec_load_record(record);
    const auto* p = static_cast<const uint8_t*>(h ? mem_lock(h) : nullptr);
    if (!p) return kErrNoMemory;
    // The count is a signed 16-bit value in the first two bytes, and the keys start at byte 4.
    // Three keys need a record of exactly 16 bytes; a negative count is refused. The loop below
    // relies on this check to stay inside the block.
    const int32_t count = static_cast<int16_t>(mem_get_u16(p));
    int rc = count < 0 || size != 4 + 4 * count ? EX_ERR_STATE_SIZE : 0;
    LongList set = rc ? 0 : set_create();
    if (!rc && !set) rc = kErrNoMemory;
    for (int32_t i = 0; !rc && i < count; ++i)
        if (!set_add_long(set, mem_get_u32(p + 4 + 4 * i))) rc = kErrNoMemory;
    mem_unlock(h);
    exrec_release_record(record);
    // A half-filled set is freed and *out is written only on success, so the caller's handle stays
    // 0 after an error.
    if (rc) set_free(set);
    else *out = set;
    return rc;
}

// Frees the sets but keeps the record numbers, which close leaves in place.
void forget_sets() {
    if (g_interaction) set_free(g_interaction);
    if (g_perpetual) set_free(g_perpetual);
    g_interaction = g_perpetual = 0;
}

void write_block(uint8_t* p) {
    // The handles stay in the process: a stored block holds none.
    mem_put_u32(p, 0);
    mem_put_u32(p + 4, 0);
    // These two offsets must match the ones restore_module reads.
    mem_put_u16(p + 8, g_interaction_record);
    mem_put_u16(p + 10, g_perpetual_record);
}

int save_sets() {
    if (!g_interaction_record || !g_perpetual_record) return kErrNoMemory;
    // An error on the first set is returned at once, and the second is then not stored.
    const int rc = store_set(g_interaction, g_interaction_record);
    return rc ? rc : store_set(g_perpetual, g_perpetual_record);
}

int init_module(ModuleStateMessage* m) {
    // Frees the sets of an earlier run before their handles are overwritten.
    forget_sets();
    m->state_size = EXHOTKEY_STATE_SIZE;
    g_interaction = set_create();
    g_perpetual = set_create();
    if (!g_interaction || !g_perpetual) {
        forget_sets();
        return kErrNoMemory;
    }
    g_interaction_record = exrec_new_record();
    g_perpetual_record = exrec_new_record();
    if (m->state) write_block(m->state);
    // Without their records the sets could not come back from a save.
    if (!g_interaction_record || !g_perpetual_record) return kErrNoMemory;
    // The empty sets are stored at once, because load_set refuses a record of fewer than 4 bytes.
    return save_sets();
}

int restore_module(ModuleStateMessage* m) {
    if (m->state_size != EXHOTKEY_STATE_SIZE || !m->state) return EX_ERR_STATE_SIZE;
    forget_sets();
    g_interaction_record = mem_get_u16(m->state + 8);
    g_perpetual_record = mem_get_u16(m->state + 10);
    int rc = load_set(g_interaction_record, &g_interaction);
    if (!rc) rc = load_set(g_perpetual_record, &g_perpetual);
    // If the second set fails to load, the first is dropped too, so both or neither are in use.
    if (rc) forget_sets();
    return rc;
}

}  // namespace

// Pieces are separated by bars. The text `a|\||F1` gives three keys: a, the bar taken literally,
// and F1. Keys already in the set are not added twice, and those from earlier calls remain.
void exhotkey_parse_text(const char* text, int menu_item, LongList set) {
    if (!text || !set) return;
    const std::string cut = cut_comment(text);
    const char* p = cut.c_str();
    const char* end = p + cut.size();
    while (p < end) {
        uint32_t key = 0;
        if (*p == '\\') {
            // A literal character skips the menu rule below, so it gets no Ctrl even in a menu
            // item.
            p = literal(p + 1, end, &key);
        } else {
            const char* bar = next_bar(p, end);
            const std::string piece(p, static_cast<size_t>(bar - p));
            // Any piece that starts with a question mark is the wildcard; a real question mark has
            // to be written `\?`.
            if (!piece.empty() && piece[0] == '?') key = EXKEY_ANY;
            else if (!piece.empty()) key = key_parse_combo(piece.c_str());
            if (key && key != EXKEY_ANY && menu_item) key = as_menu_key(key);
            p = bar < end ? bar + 1 : end;
        }
        add_unique(set, key);
    }
}

// The title is used only when the icon has no key expression. An expression that gives an empty or
// unusable value does not fall back to it. The text is cut to the smaller of the caller's buffer
// and EXHOTKEY_TEXT_MAX characters.
void exhotkey_key_text(NodeId icon, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (uses_key_expression(icon)) {
        ScriptValue v;
        if (exeval_eval_property(icon, EXHOTKEY_EXPR_KEYS, &v, icon) != EXEVAL_NO_EXPRESSION) {
            ev_value_convert(&v, EV_STRING);
            const char* t = exvar_lock_text(&v);
            str_copy(out, t ? t : "", size < EXHOTKEY_TEXT_MAX + 1 ? size : EXHOTKEY_TEXT_MAX + 1);
            exvar_unlock_text(&v);
            ev_value_free(&v);
            return;
        }
        // The value is freed on this path as well, before the title is read.
        ev_value_free(&v);
    }
    nd_get_title(icon, out, size < EXHOTKEY_TEXT_MAX + 1 ? size : EXHOTKEY_TEXT_MAX + 1);
}

void exhotkey_parse_keys(NodeId icon, LongList set) {
    if (!icon || !set) return;
    char text[EXHOTKEY_TEXT_MAX + 1];
    exhotkey_key_text(icon, text, sizeof text);
    // Only menu responses ask for the Ctrl and upper-case rule.
    exhotkey_parse_text(text, nd_get_response_type(icon) == kRespMenu, set);
}

// One rule for the responses' hot keys and the entry field's ending keys.
int exhotkey_set_has_key(uint32_t key, LongList set) { return extextq_keys_have(key, set); }

int exhotkey_is_hot_key(uint32_t key) {
    return exhotkey_set_has_key(key, g_interaction) || exhotkey_set_has_key(key, g_perpetual);
}

// Parses into a set of its own, so the two live sets are not changed. If that set cannot be made,
// the answer is 0.
int exhotkey_icon_has_key(uint32_t key, NodeId icon) {
    const LongList set = set_create();
    if (!set) return 0;
    exhotkey_parse_keys(icon, set);
    const int has = exhotkey_set_has_key(key, set);
    set_free(set);
    return has;
}

// Empties only the interaction set. Perpetual keys found in the walk are added to those already
// there and stay when the next interaction is collected. A null interaction just clears.
void exhotkey_collect(NodeId interaction) {
    exhotkey_clear();
    if (interaction) nd_walk(interaction, 0, collect_one, nullptr);
}

void exhotkey_clear() {
    if (g_interaction) set_clear(g_interaction);
}

// Returns 1 only when a response was found and acted on. The test against the sets comes first, so
// other keys never reach the judging code.
int exhotkey_handle_key(uint32_t key) {
    if (!exhotkey_is_hot_key(key)) return 0;
    JudgeRecord r;
    r.kind = JUDGE_KEY;
    r.key = static_cast<int32_t>(key);
    JudgeMatch match;
    if (!exjudge_judge_action(&r, &match) || !match.response) return 0;
    const NodeId response = match.response;
    const int type = nd_get_response_type(response);
    // The flash comes before the response is taken, while the area is still in place.
    if ((type == kRespClickArea || type == kRespHotObject) && nd_get_prop(response, EXHOTKEY_PROP_FLASH))
        exbtn_flash_area(response);
    // A button goes through its press and release instead of being taken here directly.
    if (type == kRespButton) exbtn_press_and_release(response, EXOBJ_SUB_BUTTON);
    else exques_take_response(response, 1);
    return 1;
}

LongList exhotkey_interaction_set() { return g_interaction; }
LongList exhotkey_perpetual_set() { return g_perpetual; }

// Close keeps the record numbers and frees the sets; delete removes the records and zeroes the
// numbers, so they are not used again.
int exhotkey_module_state(ModuleStateMessage* m) {
    switch (m->operation) {
    case EXOP_INIT: return init_module(m);
    case EXOP_RESTORE: return restore_module(m);
    case EXOP_SAVE:
        if (m->state) write_block(m->state);
        return save_sets();
    case EXOP_CLOSE:
        exrec_release_record(g_interaction_record);
        exrec_release_record(g_perpetual_record);
        forget_sets();
        return 0;
    case EXOP_DELETE:
        if (g_interaction_record) exrec_delete_record(g_interaction_record);
        if (g_perpetual_record) exrec_delete_record(g_perpetual_record);
        g_interaction_record = g_perpetual_record = 0;
        forget_sets();
        return 0;
    default: return 0;
    }
}
