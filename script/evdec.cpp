// Decoding validated blocks for the interpreter, and the cache of decoded
// programs.  See evdec.h.
#include "script/evdec.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "shell/mem.h"

namespace {

constexpr int kCacheSlots = 16;
std::unique_ptr<EvdProgram> g_cache[kCacheSlots];
int g_next_victim = 0;
bool g_fusing = true;
bool g_reference = false;

bool plain_ref(const EvVarRef& r) { return r.flag == 0 && r.icon_index == 0; }

EvdKind base_kind(const EvdInstr& in) {
    switch (in.op) {
        case OP_END: return EVD_END;
        case OP_SHORT: return EVD_SHORT;
        case OP_LONG: return EVD_LONG;
        case OP_REAL: return EVD_REAL;
        case OP_STRING: case OP_STRING_MAP: return EVD_STRING;
        case OP_VAR: return plain_ref(in.ref) ? EVD_VAR : EVD_GENERIC;
        case OP_VARREF: return EVD_VARREF;
        case OP_ARITH: return EVD_ARITH;
        case OP_COMPARE: return EVD_COMPARE;
        case OP_JUMP: return EVD_JUMP;
        case OP_JUMP_FALSE: return EVD_JUMP_FALSE;
        case OP_POP: return EVD_POP;
        case OP_DROP_UNDER: return EVD_DROP_UNDER;
        case OP_DUP: return EVD_DUP;
        case OP_ASSIGN: return EVD_ASSIGN;
        case OP_CALL: return EVD_CALL;
        default: return EVD_GENERIC;
    }
}

// The operand unpacked once: constants become addresses or values.
void decode_operand(const EvBlockView& v, EvdInstr* in) {
    const uint8_t* c = v.data + static_cast<uint16_t>(in->operand);
    switch (in->op) {
        case OP_REAL: {
            uint64_t bits = mem_get_u32(c) | (static_cast<uint64_t>(mem_get_u32(c + 4)) << 32);
            std::memcpy(&in->real, &bits, sizeof bits);
            break;
        }
        case OP_LONG: in->value = static_cast<int32_t>(mem_get_u32(c)); break;
        case OP_VAR: case OP_VARREF: case OP_ASSIGN_VAR: case OP_ICON_VAR: case OP_ICON_VARREF:
            in->ref = ev_varref_read(c);
            break;
        case OP_STRING: case OP_STRING_MAP: case OP_STRING_XLAT: case OP_SYMBOL: case OP_CALL:
            in->constant = c;
            break;
        default: in->constant = nullptr; break;
    }
}

bool is_arith(int op) { return op == TK_MUL || op == TK_PLUS || op == TK_MINUS; }

// The fused handler for a run starting at i, or the entry's own.
uint8_t fused_kind(const std::vector<EvdInstr>& c, size_t i) {
    auto op = [&](size_t k) { return k < c.size() ? c[k].op : -1; };
    auto arg = [&](size_t k) { return c[k].operand; };
    auto plain_var = [&](size_t k) { return op(k) == OP_VAR && plain_ref(c[k].ref); };
    switch (c[i].op) {
        case OP_COMPARE:
            if (op(i + 1) == OP_DROP_UNDER && op(i + 2) == OP_JUMP_FALSE) return EVD_CMP_JF;
            break;
        case OP_SHORT:
            if (op(i + 1) == OP_COMPARE && op(i + 2) == OP_DROP_UNDER && op(i + 3) == OP_JUMP_FALSE) return EVD_CMPK_JF;
            if (op(i + 1) == OP_ARITH && is_arith(arg(i + 1))) return EVD_ARITH_K;
            break;
        case OP_VAR:
            if (!plain_var(i)) break;
            if (plain_var(i + 1) && op(i + 2) == OP_ELEMENT) return EVD_VAR_INDEX;
            if ((op(i + 1) == OP_STRING || op(i + 1) == OP_STRING_MAP) && op(i + 2) == OP_ARITH &&
                arg(i + 2) == TK_CONCAT)
                return EVD_VAR_CONCAT;
            if (op(i + 1) == OP_SHORT && op(i + 2) == OP_ARITH && is_arith(arg(i + 2))) return EVD_VAR_ARITH_K;
            if (op(i + 1) == OP_ARITH && is_arith(arg(i + 1))) return EVD_VAR_ARITH;
            break;
        case OP_VARREF:
            if (plain_ref(c[i].ref) && plain_var(i + 1) && c[i + 1].ref.id == c[i].ref.id &&
                (op(i + 2) == OP_STRING || op(i + 2) == OP_STRING_MAP) && op(i + 3) == OP_ARITH &&
                arg(i + 3) == TK_CONCAT && op(i + 4) == OP_ASSIGN && op(i + 5) == OP_POP)
                return EVD_APPEND_POP;
            // Only before a read that starts no run of its own.
            if (plain_var(i + 1) && c[i + 1].kind == EVD_VAR) return EVD_VARREF_VAR;
            break;
        case OP_ASSIGN:
            if (op(i + 1) == OP_POP) return op(i + 2) == OP_JUMP ? EVD_ASSIGN_POP_JUMP : EVD_ASSIGN_POP;
            break;
        case OP_SET_ELEMENT:
            if (op(i + 1) == OP_POP) return EVD_SET_ELEMENT_POP;
            break;
        case OP_DUP:
            if (arg(i) == 1 && op(i + 1) == OP_DUP && arg(i + 1) == -1 && op(i + 2) == OP_SHORT && arg(i + 2) == 1 &&
                op(i + 3) == OP_ARITH && (arg(i + 3) == TK_PLUS || arg(i + 3) == TK_MINUS) && op(i + 4) == OP_ASSIGN)
                return i + 5 < c.size() && c[i + 5].kind == EVD_CMPK_JF ? EVD_FOR_STEP_K : EVD_FOR_STEP;
            break;
        default: break;
    }
    return c[i].base;
}

// Statements in register form, where they stand for five instructions or
// more (shorter ones are served as well by their fused runs).
void translate_statements(EvdProgram* p) {
    EvdStatement st;
    for (size_t i = 0; i < p->code.size() && p->statements.size() < INT16_MAX; ++i) {
        if (!evd_translate_statement(p->code, i, &st) || st.length < 5) continue;
        p->code[i].kind = EVD_STATEMENT;
        p->code[i].statement = static_cast<int16_t>(p->statements.size());
        p->statements.push_back(st);
    }
}

// A counting loop whose body is one statement in register form, ending in
// the jump back to the loop's step: the step, the test and the body then
// run pass after pass in one handler.
void mark_counted_loops(EvdProgram* p) {
    constexpr size_t kStep = 9;   // the instructions EVD_FOR_STEP_K stands for
    for (size_t i = 0; i + kStep < p->code.size(); ++i) {
        const EvdInstr& body = p->code[i + kStep];
        if (p->code[i].kind != EVD_FOR_STEP_K || body.kind != EVD_STATEMENT) continue;
        const EvdStatement& st = p->statements[static_cast<size_t>(body.statement)];
        if (st.jumps && st.target == static_cast<int32_t>(i)) p->code[i].kind = EVD_COUNTED_LOOP;
    }
}

std::unique_ptr<EvdProgram> decode(const uint8_t* block, const EvBlockView& v) {
    auto p = std::make_unique<EvdProgram>();
    p->bytes.assign(block, block + v.size);
    p->data = block;
    p->view = v;
    p->fused = g_fusing && !g_reference;
    size_t count = (v.code_end - v.code_start) / 4;
    p->code.resize(count);
    for (size_t i = 0; i < count; ++i) {
        EvdInstr& in = p->code[i];
        const uint8_t* at = block + v.code_start + i * 4;
        in.op = static_cast<int16_t>(mem_get_u16(at));
        in.operand = static_cast<int16_t>(mem_get_u16(at + 2));
        in.statement = 0;
        decode_operand(v, &in);
        in.base = g_reference && in.op != OP_END ? EVD_GENERIC : base_kind(in);
    }
    // From the end, so that a run can see which run follows it.
    for (size_t i = count; i-- > 0;) p->code[i].kind = p->fused ? fused_kind(p->code, i) : p->code[i].base;
    if (p->fused) {
        translate_statements(p.get());
        mark_counted_loops(p.get());
    }
    return p;
}

bool matches(const EvdProgram& p, const uint8_t* block, uint32_t avail) {
    return p.data == block && p.bytes.size() <= avail && std::memcmp(p.bytes.data(), block, p.bytes.size()) == 0;
}

// A slot for a new program: an empty one, else the next not in use.
int free_slot() {
    for (int i = 0; i < kCacheSlots; ++i)
        if (!g_cache[i]) return i;
    for (int n = 0; n < kCacheSlots; ++n) {
        int i = (g_next_victim + n) % kCacheSlots;
        if (g_cache[i]->in_use == 0) {
            g_next_victim = (i + 1) % kCacheSlots;
            return i;
        }
    }
    return -1;
}

}  // namespace

EvdProgram* evd_acquire(const uint8_t* block, uint32_t avail) {
    if (!block) return nullptr;
    for (auto& slot : g_cache) {
        if (slot && matches(*slot, block, avail)) {
            ++slot->in_use;
            return slot.get();
        }
    }
    EvBlockView view;
    if (ev_validate_block(block, avail, &view)) return nullptr;
    std::unique_ptr<EvdProgram> p = decode(block, view);
    p->in_use = 1;
    int slot = free_slot();
    if (slot < 0) return p.release();   // every cached program is running: this one is the run's own
    p->cached = true;
    g_cache[slot] = std::move(p);
    return g_cache[slot].get();
}

void evd_release(EvdProgram* program) {
    if (!program) return;
    --program->in_use;
    if (!program->cached && program->in_use == 0) delete program;
}

void evd_flush() {
    for (auto& slot : g_cache) {
        if (!slot) continue;
        if (slot->in_use) {
            slot->cached = false;
            slot.release();   // its run deletes it when it ends
        } else {
            slot.reset();
        }
    }
}

void evd_set_fusing(int on) {
    g_fusing = on != 0;
    evd_flush();
}

void evd_set_reference(int on) {
    g_reference = on != 0;
    evd_flush();
}
