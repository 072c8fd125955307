// Checking a compiled block before it runs, its byte-order conversion and
// the rebinding of the references it holds.  Every walk is bounded by the
// block: the header's sizes, each constant and each token record are
// checked before they are touched.
#include "script/evblk.h"

#include <cstring>
#include <vector>

#include "script/evtok.h"
#include "shell/mem.h"
#include "store/swap.h"

namespace {

// Fixed size of an opcode's constant, 0 for a NUL-ended text, -1 for
// opcodes whose operand is not a constant.
int const_size(int op) {
    switch (op) {
        case OP_REAL: return 8;
        case OP_LONG: case OP_CALL: return 4;
        case OP_VAR: case OP_VARREF: case OP_ASSIGN_VAR: case OP_ICON_VAR: case OP_ICON_VARREF:
            return EV_VARREF_SIZE;
        case OP_STRING: case OP_STRING_MAP: case OP_STRING_XLAT: case OP_SYMBOL: return 0;
        default: return -1;
    }
}

bool is_jump(int op) { return op >= OP_AND && op <= OP_JUMP; }

// The header's areas, checked against each other and against `avail`.
bool read_view(const uint8_t* b, uint32_t avail, EvBlockView* v) {
    if (!b || avail < EVB_HEADER_SIZE) return false;
    v->data = b;
    v->size = mem_get_u16(b);
    v->code_start = static_cast<uint32_t>(mem_get_u16(b + 2)) * 4;
    v->tokens = mem_get_u16(b + 4);
    if (v->size > avail || v->code_start < EVB_HEADER_SIZE || v->code_start >= v->size) return false;
    if (v->tokens && (v->tokens <= v->code_start || v->tokens > v->size)) return false;
    v->code_end = v->tokens ? v->tokens : v->size;
    return true;
}

// A constant at `offset` of kind `op` lies within the constant area (and
// a text ends there).
bool const_fits(const EvBlockView& v, uint32_t offset, int op) {
    int n = const_size(op);
    if (offset < EVB_HEADER_SIZE || offset >= v.code_start) return false;
    if (n > 0) return offset + static_cast<uint32_t>(n) <= v.code_start;
    return std::memchr(v.data + offset, 0, v.code_start - offset) != nullptr;
}

struct Const {
    uint32_t offset;
    int op;
};

// The fixed-size constants the instructions use (texts need no
// conversion), each once, in order of first use.  Their places depend only
// on the code, never on constant bytes that a conversion changes.
bool collect_consts(const EvBlockView& v, std::vector<Const>* out) {
    std::vector<uint8_t> seen(v.code_start, 0);
    for (uint32_t at = v.code_start; at + 4 <= v.code_end; at += 4) {
        int op = static_cast<int16_t>(mem_get_u16(v.data + at));
        uint32_t offset = mem_get_u16(v.data + at + 2);
        if (const_size(op) <= 0) continue;
        if (!const_fits(v, offset, op)) return false;
        if (seen[offset]) continue;
        seen[offset] = 1;
        out->push_back(Const{offset, op});
    }
    return true;
}

void swap_const(uint8_t* b, const Const& c) {
    uint8_t* p = b + c.offset;
    switch (c.op) {
        case OP_REAL: swap_reverse_real(p); break;
        case OP_LONG: mem_put_u32(p, swap_reverse_u32(mem_get_u32(p))); break;
        case OP_CALL: swap_reverse_u16_array(p, 2); break;
        case OP_VAR: case OP_VARREF: case OP_ASSIGN_VAR: case OP_ICON_VAR: case OP_ICON_VARREF:
            swap_reverse_u16_array(p, 3);
            break;
        default: break;
    }
}

// Token payloads (24: three words, 33: one); false when the stream is damaged.
bool swap_tokens(uint8_t* b, const EvBlockView& v) {
    if (!v.tokens) return true;
    EvTokenReader r;
    ev_reader_init(&r, b + v.tokens, v.size - v.tokens);
    int code;
    const uint8_t* payload;
    uint32_t n;
    while (ev_next_token(&r, &code, &payload, &n)) {
        if (code != TK_VAR && code != TK_FUNC) continue;
        uint8_t* p = b + (payload - b);
        swap_reverse_u16_array(p, code == TK_VAR ? 3 : 1);
    }
    return !r.bad;
}

void swap_code(uint8_t* b, const EvBlockView& v) {
    swap_reverse_u16_array(b + v.code_start, static_cast<int32_t>((v.code_end - v.code_start) / 2));
}

int swap_to_native(std::vector<uint8_t>& b, uint32_t avail) {
    swap_reverse_u16_array(b.data(), 3);
    EvBlockView v;
    if (!read_view(b.data(), avail, &v)) return SWAP_ERR_DAMAGED;
    swap_code(b.data(), v);
    std::vector<Const> consts;
    if (!collect_consts(v, &consts)) return SWAP_ERR_DAMAGED;
    for (const Const& c : consts) swap_const(b.data(), c);
    return swap_tokens(b.data(), v) ? 0 : SWAP_ERR_DAMAGED;
}

// The same steps in the opposite order, constants undone last first, as
// the walks need the native sizes and codes.
int swap_from_native(std::vector<uint8_t>& b, uint32_t avail) {
    EvBlockView v;
    if (!read_view(b.data(), avail, &v)) return SWAP_ERR_DAMAGED;
    std::vector<Const> consts;
    if (!collect_consts(v, &consts)) return SWAP_ERR_DAMAGED;
    if (!swap_tokens(b.data(), v)) return SWAP_ERR_DAMAGED;
    for (auto it = consts.rbegin(); it != consts.rend(); ++it) swap_const(b.data(), *it);
    swap_code(b.data(), v);
    swap_reverse_u16_array(b.data(), 3);
    return 0;
}

int swap_converter(uint16_t, uint8_t* data, int32_t length, int direction) {
    if (length < 0) return SWAP_ERR_DAMAGED;
    return ev_swap_block(data, static_cast<uint32_t>(length), direction == SWAP_FROM_OTHER ? 1 : 0);
}

}  // namespace

int ev_validate_block(const uint8_t* block, uint32_t avail, EvBlockView* view) {
    EvBlockView v;
    if (!read_view(block, avail, &v)) return -1;
    uint32_t code_bytes = v.code_end - v.code_start;
    if (code_bytes < 4 || code_bytes % 4) return -1;
    int32_t count = static_cast<int32_t>(code_bytes / 4);
    if (mem_get_u32(block + v.code_end - 4) != 0) return -1;
    for (uint32_t at = v.code_start; at < v.code_end; at += 4) {
        int op = static_cast<int16_t>(mem_get_u16(block + at));
        int operand = static_cast<int16_t>(mem_get_u16(block + at + 2));
        if (const_size(op) >= 0 && !const_fits(v, mem_get_u16(block + at + 2), op)) return -1;
        if (is_jump(op) && (operand < 0 || operand >= count)) return -1;
    }
    if (v.tokens && ev_stream_length(block + v.tokens, v.size - v.tokens) < 0) return -1;
    if (view) *view = v;
    return 0;
}

int ev_swap_block(uint8_t* block, uint32_t avail, int to_native) {
    if (!block || avail < EVB_HEADER_SIZE) return SWAP_ERR_DAMAGED;
    if (avail > 0xFFFF) avail = 0xFFFF;
    std::vector<uint8_t> copy(block, block + avail);
    int e = to_native ? swap_to_native(copy, avail) : swap_from_native(copy, avail);
    if (!e) std::memcpy(block, copy.data(), avail);
    return e;
}

void ev_swap_install() { swap_set_external(SWAP_EXT_EXPRESSION, swap_converter); }

int ev_rebind_refs(uint8_t* block, uint32_t avail, EvRebindFn callback, void* user, int* changed) {
    if (changed) *changed = 0;
    EvBlockView v;
    if (!callback || ev_validate_block(block, avail, &v)) return 0;
    std::vector<uint8_t> copy(block, block + v.size);
    std::vector<Const> consts;
    if (!collect_consts(v, &consts)) return 0;
    for (const Const& c : consts) {
        int kind = c.op == OP_CALL ? 1 : 0;
        if (const_size(c.op) != EV_VARREF_SIZE && kind == 0) continue;
        if (!callback(kind, copy.data() + c.offset + (kind ? 2 : 0), user)) return 0;
    }
    if (std::memcmp(copy.data(), block, v.size) == 0) return 1;
    EvTokenReader r;
    ev_reader_init(&r, copy.data() + v.tokens, v.tokens ? v.size - v.tokens : 0);
    int code;
    const uint8_t* payload;
    uint32_t n;
    while (ev_next_token(&r, &code, &payload, &n)) {
        if (code != TK_VAR && code != TK_FUNC) continue;
        uint8_t* p = copy.data() + (payload - copy.data());
        if (!callback(code == TK_FUNC ? 1 : 0, p, user)) return 0;
    }
    std::memcpy(block, copy.data(), v.size);
    if (changed) *changed = 1;
    return 1;
}
