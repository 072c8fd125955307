/*
 * Sets up the tables and an in-memory variable store for each expression test, and turns compiled
 * blocks into text that tests can compare. The evaluator reaches the store through the function
 * table that SetUp installs, and the callbacks work on the single object behind `store()`, which
 * tests may also read directly. `compile` copies the block out and frees its handle, so the byte
 * vectors passed to `listing` and `text_of` own their data. SetUp and TearDown must mirror each
 * other, because TearDown compares the number of live memory blocks with the count taken in SetUp.
 */
#include "exprtest.h"

#include <cstdlib>
#include <cstring>

#include "script/evdec.h"
#include "script/evsf.h"
#include "script/evshow.h"
#include "script/evtok.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace exprtest {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ids are keyed by lower-case names, so lookup ignores case. 0 means not found, which is why SetUp
// numbers from 1.
int find_user(NodeId, const char* name) {
    auto it = store().ids.find(lower(name));
    return it == store().ids.end() ? 0 : it->second;
}

int find_runtime(const char* name) {
    for (const std::string& n : store().runtime) {
        if (lower(n) == lower(name)) return find_user(0, name);
    }
    return 0;
}

int name_of(uint16_t id, char* buffer, int size) {
    for (const auto& [name, v] : store().ids) {
        if (v == id) {
            str_copy(buffer, name.c_str(), size);
            return static_cast<int>(std::strlen(buffer));
        }
    }
    return 0;
}

// A variable never set reads as a cleared value with no error. A stored one is handed out by plain
// assignment, without ev_value_copy, and its entry stays in the store.
int get_value(NodeId, NodeId icon, uint16_t id, ScriptValue* out) {
    store().last_icon = icon;
    auto it = store().values.find(id);
    if (it == store().values.end()) ev_value_clear(out);
    else *out = it->second;
    return 0;
}

int set_value(NodeId, NodeId icon, uint16_t id, const ScriptValue* value) {
    store().last_icon = icon;
    ScriptValue copy;
    // The copy comes before the old value is freed, so assigning a variable to itself still works
    // and a failed copy leaves the old value in place.
    if (int e = ev_value_copy(&copy, value)) return e;
    auto it = store().values.find(id);
    if (it != store().values.end()) ev_value_free(&it->second);
    store().values[id] = copy;
    return 0;
}

// The value itself, as a store that keeps a statement's result takes it.
int take_value(NodeId, NodeId icon, uint16_t id, ScriptValue* value) {
    store().last_icon = icon;
    store().taken++;
    auto it = store().values.find(id);
    if (it != store().values.end()) ev_value_free(&it->second);
    // No copy is made: the store now owns the value and frees it on the next write or in TearDown.
    store().values[id] = *value;
    return 0;
}

const EvVariableStore kTable = {find_runtime, find_user, name_of, get_value, set_value,
                                nullptr,      nullptr,   nullptr, take_value};

}  // namespace

VarStore& store() {
    static VarStore s;
    return s;
}

const EvVariableStore* store_table() { return &kTable; }

bool reference_run() {
    const char* path = std::getenv("L6_EXPR_PATH");
    return path && std::strcmp(path, "reference") == 0;
}

void ExprTest::SetUp() {
    ASSERT_EQ(evsf_init_table(), 1);
    ASSERT_EQ(sysvar_init_table(), 1);
    store() = VarStore{};
    // Ids follow this order from 1 (x is 1, y is 2, i is 5, s is 8), and expected texts elsewhere
    // contain those numbers, so new names belong at the end.
    const char* names[] = {"x", "y", "total score", "a", "i", "total", "b", "s"};
    int id = 1;
    for (const char* n : names) store().ids[n] = id++;
    ev_set_variable_store(&kTable);
    ev_set_error(0);
    // The suite runs a second time with every instruction on the general
    // code (deps.cmake): both paths must pass every case.
    evd_set_reference(reference_run());
    // Taken after the two tables exist and before the symbol table does. TearDown therefore frees
    // the symbols before comparing and the tables after.
    live_ = mem_live_blocks();
    ASSERT_EQ(symd_create_global(), 0);
}

void ExprTest::TearDown() {
    for (auto& [id, v] : store().values) ev_value_free(&v);
    store().values.clear();
    ev_set_variable_store(nullptr);
    ev_set_user_code(nullptr);
    evp_set_calc_context(0);
    // The name indexes are built on first use and kept.
    sysvar_discard_index();
    evsf_discard_index();
    symd_free_global();
    EXPECT_EQ(mem_live_blocks(), live_);
    sysvar_free_table();
    evsf_free_table();
}

Compiled compile(const std::string& text, int statement_mode, char decimal, char list_sep) {
    Compiled c;
    MemHandle block = 0;
    int32_t size = 0;
    c.error = evp_compile(0x10001, text.c_str(), &block, &size, statement_mode, decimal, list_sep, &c.pos, &c.len);
    if (block) {
        const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
        c.bytes.assign(p, p + size);
        mem_unlock(block);
        mem_free(block);
    }
    return c;
}

std::string listing(const std::vector<uint8_t>& block) {
    EvBlockView v;
    if (ev_validate_block(block.data(), static_cast<uint32_t>(block.size()), &v)) return "invalid";
    std::string out;
    for (uint32_t at = v.code_start; at < v.code_end; at += 4) {
        int op = static_cast<int16_t>(mem_get_u16(block.data() + at));
        // The same 16 bits are read twice: signed for numbers such as -1, unsigned for offsets of
        // constants, which may pass 32767.
        int operand = static_cast<int16_t>(mem_get_u16(block.data() + at + 2));
        uint16_t offset = mem_get_u16(block.data() + at + 2);
        const uint8_t* c = block.data() + offset;
        if (!out.empty()) out += "|";
        out += std::to_string(op);
        switch (op) {
            case OP_REAL: {
                uint64_t bits = mem_get_u32(c) | (static_cast<uint64_t>(mem_get_u32(c + 4)) << 32);
                double d;
                std::memcpy(&d, &bits, 8);
                char b[64];
                std::snprintf(b, sizeof b, " %g", d);
                out += b;
                break;
            }
            case OP_LONG: out += " " + std::to_string(static_cast<int32_t>(mem_get_u32(c))); break;
            case OP_STRING: case OP_STRING_MAP: case OP_STRING_XLAT: case OP_SYMBOL:
                out += " '" + std::string(reinterpret_cast<const char*>(c)) + "'";
                break;
            case OP_VAR: case OP_VARREF: case OP_ASSIGN_VAR: case OP_ICON_VAR: case OP_ICON_VARREF: {
                EvVarRef r = ev_varref_read(c);
                char name[64] = "";
                if (!name_of(r.id, name, sizeof name)) std::snprintf(name, sizeof name, "%d", r.id);
                out += std::string(" ") + name;
                if (r.flag) out += "@";
                if (r.icon_index) out += "@" + std::to_string(r.icon_index);
                break;
            }
            case OP_CALL:
                out += " " + std::to_string(mem_get_u16(c)) + ":" + std::to_string(mem_get_u16(c + 2));
                break;
            default:
                // A zero operand is printed only for ops where it carries meaning, such as a short
                // 0 or a jump to index 0. Others appear bare, like "15" or "32".
                if (operand || op == OP_SHORT || op == OP_END || (op >= OP_UNARY && op <= OP_COMPARE) ||
                    (op >= OP_AND && op <= OP_JUMP) || op == OP_DUP) {
                    out += " " + std::to_string(operand);
                }
        }
    }
    return out;
}

std::string text_of(const std::vector<uint8_t>& block) {
    MemHandle h = ev_block_to_text(0x10001, block.data(), static_cast<uint32_t>(block.size()));
    if (!h) return "<none>";
    std::string s(static_cast<const char*>(mem_lock(h)));
    mem_unlock(h);
    mem_free(h);
    return s;
}

}  // namespace exprtest
