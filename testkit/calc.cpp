// Variables and calculations of test pieces.
#include "testkit/calc.h"

#include "script/evname.h"
#include "script/evp.h"
#include "script/evsf.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace tk {

namespace {

// Each number is used twice, in a header word and on the object itself, and the two must match.
constexpr uint32_t NAMES_OBJECT = 40;
constexpr uint32_t INITIALS_OBJECT = 41;
constexpr uint16_t ATTACHED = 1001;
constexpr uint8_t KIND_MAP = 6, KIND_CALC = 8;

// Borrowed from the caller of tk_compile and set only while it runs; the callbacks below find
// nothing when it is null.
const std::vector<PieceVariable>* g_compiling = nullptr;

// A variable's id is its position plus one, which leaves 0 for not found. Case is ignored, and the
// first of two equal names wins.
int find_user(NodeId, const char* name) {
    if (!g_compiling) return 0;
    for (size_t i = 0; i < g_compiling->size(); ++i)
        if (str_compare_nocase(name, (*g_compiling)[i].name.c_str()) == 0) return static_cast<int>(i + 1);
    return 0;
}

int name_of(uint16_t id, char* buffer, int size) {
    if (!g_compiling || id < 1 || id > g_compiling->size() || size < 1) return 0;
    return str_copy(buffer, (*g_compiling)[id - 1].name.c_str(), size);
}

const EvVariableStore kStore = {nullptr, find_user, name_of, nullptr, nullptr};

// A tagged list {u16 tag, u16 length, data padded to even}, ended by a zero tag.
void item(TkBytes& b, uint16_t tag, const std::vector<uint8_t>& data) {
    // The length leaves out the padding: a two-letter name with its terminator is stored as length
    // 3, then padded.
    b.u16(tag).u16(static_cast<uint32_t>(data.size())).raw(data.data(), data.size()).pad_even();
}

}  // namespace

void tk_add_variables(IconTree& tree, const std::vector<PieceVariable>& variables) {
    TkBytes names(false), initials(false);
    for (size_t i = 0; i < variables.size(); ++i) {
        // Ids start at 1 because a zero tag ends the list, and they must match those find_user
        // gives to compiled code.
        auto id = static_cast<uint16_t>(i + 1);
        std::vector<uint8_t> n(variables[i].name.begin(), variables[i].name.end());
        n.push_back(0);
        item(names, id, n);
        // An integer value: reserved byte, type 1, the 32-bit value.
        std::vector<uint8_t> v(16, 0);
        v[1] = 1;
        // Low byte first: 258 is stored as 2, 1, 0, 0, and -1 as four 0xFF bytes.
        for (int k = 0; k < 4; ++k) v[2 + k] = static_cast<uint8_t>(static_cast<uint32_t>(variables[i].initial) >> (8 * k));
        item(initials, id, v);
    }
    names.u16(0).u16(0);
    initials.u16(0).u16(0);
    tree.header_words.push_back({VAR_HEADER_NAMES, static_cast<uint16_t>(NAMES_OBJECT)});
    tree.header_words.push_back({VAR_HEADER_INITIALS, static_cast<uint16_t>(INITIALS_OBJECT)});
    tree.extra.push_back({NAMES_OBJECT, 0xFFFF, names.bytes()});
    tree.extra.push_back({INITIALS_OBJECT, 0xFFFF, initials.bytes()});
}

// Pass the variables in the same order as to tk_add_variables, since the code refers to them by
// position. A failed compile returns an empty vector.
std::vector<uint8_t> tk_compile(const std::string& code, const std::vector<PieceVariable>& variables,
                                int statement_mode) {
    // These probes record which tables are missing, so that only the ones set up here are freed at
    // the end and a caller's own tables survive.
    bool own_functions = evsf_entry(SF_FIRST_ID) == nullptr;
    SystemVariableEntry probe;
    bool own_variables = !sysvar_get_entry(8193, &probe);
    bool own_symbols = symd_global() == nullptr;
    if (own_functions) evsf_init_table();
    if (own_variables) sysvar_init_table();
    if (own_symbols) symd_create_global();
    const EvVariableStore* old = ev_variable_store();
    g_compiling = &variables;
    ev_set_variable_store(&kStore);
    int old_context = evp_set_calc_context(statement_mode);
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    std::vector<uint8_t> out;
    if (evp_compile(0x10001, code.c_str(), &block, &size, statement_mode, '.', ',', &pos, &len) == 0 && block) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        // The code is copied out while the block is locked, as the block is freed below.
        if (p) out.assign(p, p + size);
        mem_unlock(block);
    }
    if (block) mem_free(block);
    evp_set_calc_context(old_context);
    // The earlier store goes back before g_compiling is cleared, and the tables then go in the
    // reverse order of their setup.
    ev_set_variable_store(old);
    g_compiling = nullptr;
    if (own_symbols) symd_free_global();
    if (own_variables) sysvar_free_table();
    if (own_functions) evsf_free_table();
    return out;
}

TreeIcon& tk_add_calc(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title,
                      const std::vector<uint8_t>& code, int list) {
    TreeIcon& icon = tree.add(number, KIND_CALC, parent, list, title);
    icon.flag20 = true;   // has an attached calculation
    // The lambda holds its own copy of the code, so the caller's vector need not outlive this
    // call.
    icon.attrs.push_back({ATTACHED, [code](TkBytes& d) { d.raw(code.data(), code.size()); }});
    return icon;
}

TreeIcon& tk_add_map(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title, int list) {
    return tree.add(number, KIND_MAP, parent, list, title);
}

}  // namespace tk
