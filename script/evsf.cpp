// System functions: the table, lookups, the parser's questions and the call.
#include "script/evsf.h"

#include <cstring>

#include "script/nameidx.h"
#include "script/sfconst.h"
#include "script/sfnet.h"
#include "shell/msg.h"
#include "shell/str.h"

namespace {

MemHandle g_block = 0;                        // the table, locked for good
SystemFunctionEntry* g_table = nullptr;
int g_count = 0;
NameIndex g_index{SF_NAME_STRINGS, SF_FIRST_ID, SF_COUNT, {}, 0};
NodeId g_calling_icon = 0;
uint32_t g_generation = 1;

constexpr int ALERT_UNAVAILABLE = 48;

// Value type that a signature letter converts its argument to, by byte:
// both cases of a letter alike, SF_NO_ARG for any character that is no
// letter of the signature alphabet.  Read once per argument of every call.
struct LetterTypes {
    uint8_t type[256];
    constexpr LetterTypes() : type{} {
        for (uint8_t& t : type) t = SF_NO_ARG;
        const char letters[] = "ALNOPQRSTVY";
        const uint8_t types[] = {EV_ANY,  EV_INT,    EV_NUMBER, EV_LIST, EV_PROPLIST, EV_RECT,
                                 EV_REAL, EV_STRING, EV_POINT,  EV_REF,  EV_SYMBOL};
        for (int i = 0; letters[i]; ++i) {
            type[static_cast<uint8_t>(letters[i])] = types[i];
            type[static_cast<uint8_t>(letters[i] + 0x20)] = types[i];
        }
    }
};
constexpr LetterTypes kLetterTypes;

uint8_t letter_type(char c) { return kLetterTypes.type[static_cast<uint8_t>(c)]; }

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Converts the arguments in place along the signature.  A and V pass
// unchanged; any other character (and the end of an empty signature) stops
// the conversion.  The letter before a "." and the last letter serve every
// further argument.
void convert_args(const char* sig, int argc, ScriptValue* argv) {
    const char* p = sig;
    for (int i = 0; i < argc; ++i) {
        uint8_t type = letter_type(*p);
        if (type == SF_NO_ARG) return;
        if (type != EV_ANY && type != EV_REF && type != ev_type(&argv[i])) ev_value_convert(&argv[i], type);
        if (p[1] != '.' && p[1] != 0) ++p;
    }
}

// The handler's return in the form of its result type, into `result`.
void run_handler(const SystemFunctionEntry* e, int argc, ScriptValue* argv, ScriptValue* result) {
    const SfHandler& h = e->handler;
    switch (e->result_type) {
        case EV_STRING:
            ev_value_take_text(result, h.text ? h.text(argc, argv) : 0);
            break;
        case EV_INT:
            ev_value_set_int(h.integer ? h.integer(argc, argv) : 0, result);
            break;
        case EV_REAL:
            ev_value_set_real(h.real ? h.real(argc, argv) : 0.0, result);
            break;
        case EV_SYMBOL:
            ev_value_set_symbol(h.symbol ? h.symbol(argc, argv) : 0, result);
            break;
        default: {   // number and any value
            ScriptValue buffer;
            ev_value_clear(&buffer);
            const ScriptValue* r = h.value ? h.value(&buffer, argc, argv) : nullptr;
            if (r)
                std::memcpy(result->bytes, r->bytes, sizeof result->bytes);
            else
                ev_value_set_int(0, result);
            break;
        }
    }
}

}  // namespace

int32_t sf_stub_return_zero(int, ScriptValue*) { return 0; }

int evsf_init_table() {
    evsf_free_table();
    sfnet_init_symbols();
    sfconst_init_symbols();
    auto size = static_cast<int32_t>(sizeof(SystemFunctionEntry) * SF_COUNT);
    MemHandle block = mem_alloc(size, MEM_MOVEABLE);
    if (!block) return 0;
    auto* p = static_cast<SystemFunctionEntry*>(mem_lock(block));
    if (!p) {
        mem_free(block);
        return 0;
    }
    std::memcpy(static_cast<void*>(p), sf_table_data, sizeof sf_table_data);
    g_block = block;
    g_table = p;
    g_count = SF_COUNT;
    ++g_generation;
    return 1;
}

int evsf_set_handler(int id, SfHandler handler) {
    int pos = id - SF_FIRST_ID;
    if (!g_table || pos < 0 || pos >= g_count) return 0;
    g_table[pos].handler = handler;
    g_table[pos].flags &= ~SF_READS_IN_PLACE;
    ++g_generation;
    return 1;
}

void evsf_mark_reads_in_place(int id) {
    int pos = id - SF_FIRST_ID;
    if (g_table && pos >= 0 && pos < g_count) g_table[pos].flags |= SF_READS_IN_PLACE;
    ++g_generation;
}

uint32_t evsf_table_generation() { return g_generation; }

int evsf_reads_in_place(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    return e && e->category != SFC_UNAVAILABLE && (e->flags & SF_READS_IN_PLACE) ? 1 : 0;
}

void evsf_free_table() {
    ++g_generation;
    if (g_block) {
        mem_unlock(g_block);
        mem_free(g_block);
    }
    g_block = 0;
    g_table = nullptr;
    g_count = 0;
    nameidx_free(&g_index);
}

const SystemFunctionEntry* evsf_entry(int id) {
    int pos = id - SF_FIRST_ID;
    if (!g_table || pos < 0 || pos >= g_count) return nullptr;
    return &g_table[pos];
}

int evsf_find(const char* name) { return nameidx_find(&g_index, name); }

void evsf_discard_index() { nameidx_free(&g_index); }

int evsf_resolve_name(const char* name, int* id_out) {
    *id_out = 0;
    if (str_char_count(name) > NAMEIDX_MAX_NAME) return SF_ERR_TOO_LONG;
    int id = evsf_find(name);
    *id_out = id;
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e) return SF_ERR_UNDEFINED;
    if (e->category == SFC_UNAVAILABLE) return SF_ERR_RESERVED;
    if (e->category == SFC_OBSOLETE) return SF_ERR_UNDEFINED;
    return 0;
}

int evsf_get_name(char* buffer, int id) {
    buffer[0] = 0;
    int pos = id - SF_FIRST_ID;
    if (pos < 0 || pos >= SF_COUNT) return SF_ERR_UNDEFINED;
    nameidx_load_name(&g_index, pos, buffer, NAMEIDX_MAX_NAME + 1);
    return 0;
}

int evsf_min_args(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e) return 0;
    int n = 0;
    while (is_upper(e->signature[n])) ++n;
    return n;
}

int evsf_max_args(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e) return 0;
    if (std::strchr(e->signature, '.')) return SF_MAX_ARGS;
    return static_cast<int>(std::strlen(e->signature));
}

uint8_t evsf_arg_type(int id, int position) {
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e || position < 0) return SF_NO_ARG;
    const char* s = e->signature;
    int last = static_cast<int>(std::strlen(s)) - 1;
    if (last < 0) return SF_NO_ARG;
    if (position > last && s[last] != '.') return SF_NO_ARG;
    int p = position > last ? last : position;
    if (s[p] == '.' && p > 0) --p;
    uint8_t type = letter_type(s[p]);
    return type == SF_NO_ARG ? 0 : type;   // other letters name type 0
}

int evsf_usage(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    return e ? e->usage : 0;
}

int evsf_has_flag(int id, uint32_t mask) {
    const SystemFunctionEntry* e = evsf_entry(id);
    return e && (e->flags & mask) ? 1 : 0;
}

int evsf_call_if_system(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result) {
    if (evsf_entry(id)) evsf_call(icon, id, argc, argv, result);
    return 0;
}

void evsf_call(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result) {
    const SystemFunctionEntry* e = evsf_entry(id);
    if (!e) return;
    // A handler may run code that calls functions in turn: the icon of the
    // outer call is put back, so that its handler still reports there.
    NodeId outer = g_calling_icon;
    g_calling_icon = icon;
    if (e->category == SFC_UNAVAILABLE) {
        ev_value_clear(result);
        msg_alert(ALERT_UNAVAILABLE);
    } else {
        convert_args(e->signature, argc, argv);
        run_handler(e, argc, argv, result);
    }
    g_calling_icon = outer;
}

NodeId evsf_calling_icon() { return g_calling_icon; }
