// Compiled blocks from outside: validation before a run, byte-order
// conversion both ways, and rebinding references in code and tokens.
#include <string>

#include "exprtest.h"
#include "script/evshow.h"
#include "script/evtok.h"
#include "shell/mem.h"
#include "store/swap.h"

namespace {

using exprtest::compile;
using exprtest::ExprTest;
using exprtest::listing;

// Compiles the piece most tests here damage or convert. Its statements are picked for variety:
// they give the long, real, string, variable and both jump instructions that the damage cases look
// up with find_op.
std::vector<uint8_t> sample() {
    exprtest::Compiled c = compile(
        "x := 40000 + 1.5\rif ABS(y) > 2 then s := \"t\" ^ #k\rrepeat with i in a\r  next repeat\rend repeat", 1);
    // ASSERT_EQ cannot stand here, as it returns without a value and this function returns a
    // vector.
    EXPECT_EQ(c.error, 0);
    return c.bytes;
}

// The header is three 16-bit words. The one at 2 counts units of 4 bytes, so a stored 3 puts the
// code at byte 12; the one at 4 is a plain byte offset.
uint32_t code_start(const std::vector<uint8_t>& b) { return mem_get_u16(b.data() + 2) * 4u; }
uint32_t tokens_at(const std::vector<uint8_t>& b) { return mem_get_u16(b.data() + 4); }

// The offset of the first instruction with that opcode.
uint32_t find_op(const std::vector<uint8_t>& b, int op) {
    // An instruction is 4 bytes: a 16-bit opcode, then a 16-bit operand. The code ends where the
    // tokens begin, so a block must have its token offset set to be searched here.
    for (uint32_t at = code_start(b); at < tokens_at(b); at += 4) {
        if (mem_get_u16(b.data() + at) == op) return at;
    }
    // The failure is recorded but does not stop the caller, so an offset inside the block is still
    // returned for it to write at.
    ADD_FAILURE() << "no opcode " << op;
    return code_start(b);
}

// One way to spoil a block. The lambdas capture nothing, which lets them convert to the plain
// function pointer.
struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& b);
};

TEST_F(ExprTest, DamagedBlocksAreRefused) {
    std::vector<uint8_t> good = sample();
    // The undamaged block has to pass first; otherwise a refusal below would not prove that the
    // damage caused it.
    ASSERT_EQ(ev_validate_block(good.data(), static_cast<uint32_t>(good.size()), nullptr), 0);
    const Damage cases[] = {
        {"size beyond the bytes held", [](auto& b) { mem_put_u16(b.data(), static_cast<uint16_t>(b.size() + 1)); }},
        {"code start inside the header", [](auto& b) { mem_put_u16(b.data() + 2, 1); }},
        {"code start at the end", [](auto& b) { mem_put_u16(b.data() + 2, static_cast<uint16_t>(b.size() / 4 + 1)); }},
        {"tokens before the code", [](auto& b) { mem_put_u16(b.data() + 4, static_cast<uint16_t>(code_start(b))); }},
        {"tokens beyond the size", [](auto& b) { mem_put_u16(b.data() + 4, static_cast<uint16_t>(b.size() + 2)); }},
        {"code not whole instructions", [](auto& b) { mem_put_u16(b.data() + 4, static_cast<uint16_t>(tokens_at(b) - 2)); }},
        {"no final {0, 0}", [](auto& b) { mem_put_u16(b.data() + tokens_at(b) - 4, 20); }},
        {"constant in the header", [](auto& b) { mem_put_u16(b.data() + find_op(b, OP_LONG) + 2, 2); }},
        {"real past the constants", [](auto& b) { mem_put_u16(b.data() + find_op(b, OP_REAL) + 2, static_cast<uint16_t>(code_start(b) - 4)); }},
        {"constant in the code", [](auto& b) { mem_put_u16(b.data() + find_op(b, OP_VARREF) + 2, static_cast<uint16_t>(code_start(b))); }},
        {"string not ended", [](auto& b) {
             // The operand is the offset of the text. Filling from there up to the code removes
             // each zero byte that could end the text among the constants.
             uint32_t at = mem_get_u16(b.data() + find_op(b, OP_STRING) + 2);
             for (uint32_t i = at; i < code_start(b); ++i) b[i] = 'z';
         }},
        {"jump past the code", [](auto& b) { mem_put_u16(b.data() + find_op(b, OP_JUMP) + 2, 999); }},
        {"jump backwards out", [](auto& b) { mem_put_u16(b.data() + find_op(b, OP_JUMP_FALSE) + 2, 0xFFFF); }},
        {"token stream not ended", [](auto& b) { b.back() = TK_NEWLINE; }},
        {"token record cut", [](auto& b) { b[tokens_at(b) + 7] = 0x7F; }},
    };
    for (const Damage& d : cases) {
        // Each case starts from a fresh copy, so damages never add up.
        std::vector<uint8_t> b = good;
        d.apply(b);
        EXPECT_EQ(ev_validate_block(b.data(), static_cast<uint32_t>(b.size()), nullptr), -1) << d.what;
        MemHandle text = ev_block_to_text(0x10001, b.data(), static_cast<uint32_t>(b.size()));
        EXPECT_EQ(text, 0u) << d.what;
    }
    // Five bytes cannot hold the six-byte header.
    EXPECT_EQ(ev_validate_block(good.data(), 5, nullptr), -1);
    EXPECT_EQ(ev_validate_block(nullptr, 100, nullptr), -1);
}

// Reverses the fields of a block by hand, as a machine of the other byte
// order would have stored it.
std::vector<uint8_t> other_order(const std::vector<uint8_t>& b) {
    // Opcodes, offsets and tokens are read from b, which stays in native order, while the
    // reversals go into o; the walk therefore never meets a field it has already turned. A
    // constant reached from two instructions would be turned twice and come back as it was, so
    // this relies on one reference per constant.
    std::vector<uint8_t> o = b;
    auto rev16 = [&](uint32_t at) { std::swap(o[at], o[at + 1]); };
    for (uint32_t at = code_start(b); at < tokens_at(b); at += 4) {
        int op = mem_get_u16(b.data() + at);
        uint32_t c = mem_get_u16(b.data() + at + 2);
        if (op == OP_REAL) std::reverse(o.begin() + c, o.begin() + c + 8);
        if (op == OP_LONG) std::reverse(o.begin() + c, o.begin() + c + 4);
        // A variable constant is three separate 16-bit words, each turned by itself; a call
        // constant is two. Text has no byte order and is left alone.
        if (op == OP_VAR || op == OP_VARREF || op == OP_ASSIGN_VAR) rev16(c), rev16(c + 2), rev16(c + 4);
        if (op == OP_CALL) rev16(c), rev16(c + 2);
        rev16(at);
        rev16(at + 2);
    }
    EvTokenReader r;
    ev_reader_init(&r, b.data() + tokens_at(b), static_cast<uint32_t>(b.size() - tokens_at(b)));
    int code;
    const uint8_t* p;
    uint32_t n;
    while (ev_next_token(&r, &code, &p, &n)) {
        // The reader hands out pointers into b, so the difference is an offset that fits o as
        // well.
        uint32_t at = static_cast<uint32_t>(p - b.data());
        if (code == TK_VAR) rev16(at), rev16(at + 2), rev16(at + 4);
        if (code == TK_FUNC) rev16(at);
    }
    rev16(0), rev16(2), rev16(4);
    return o;
}

TEST_F(ExprTest, SwappedBlocksConvertBothWays) {
    std::vector<uint8_t> native = sample();
    std::vector<uint8_t> other = other_order(native);
    // Guards against a helper that reverses nothing, which would let the comparisons below pass
    // without any conversion.
    ASSERT_NE(other, native);

    std::vector<uint8_t> b = native;
    // The last argument gives the direction: 0 turns a native block into the other order, 1 brings
    // it back.
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 0), 0);
    EXPECT_EQ(b, other);
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 1), 0);
    EXPECT_EQ(b, native);

    // Through the stored-record converters, as attribute 1001.
    ev_swap_install();
    b = other;
    EXPECT_EQ(swap_call_external(SWAP_EXT_EXPRESSION, 1001, b.data(), static_cast<int32_t>(b.size()), SWAP_FROM_OTHER), 0);
    EXPECT_EQ(b, native);
    // Takes the converter out again, so that later tests do not find it installed.
    swap_set_external(SWAP_EXT_EXPRESSION, nullptr);
}

// Constants may overlap in a block from outside: a text that ends inside
// a number in one order may not end in the other.  Conversion never
// depends on text bytes, so the round trip still gives the block back.
TEST_F(ExprTest, OverlappingConstantsConvertBothWays) {
    std::vector<uint8_t> b = {16, 0, 3, 0, 0, 0,                  // header, code at 12, no tokens
                              0, 0, 'x', 'y', 0, 'z',             // a long at 8, a text at 10
                              7, 0, 8, 0, 2, 0, 10, 0, 0, 0, 0, 0};
    // Puts the real size, 24, over the 16 written in the initializer.
    b[0] = static_cast<uint8_t>(b.size());
    ASSERT_EQ(ev_validate_block(b.data(), static_cast<uint32_t>(b.size()), nullptr), 0);
    std::vector<uint8_t> native = b;
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 0), 0);
    // Reversing the long at 8 turns x, y, 0, z into z, 0, y, x. The text at 10 was empty before
    // and now starts with y, x, with no zero left ahead of the code at 12.
    EXPECT_EQ(b[8], 'z');
    EXPECT_EQ(b[11], 'x');
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 1), 0);
    EXPECT_EQ(b, native);
}

// A conversion that fails must leave the block byte for byte as it was, not half turned.
TEST_F(ExprTest, BlocksThatCannotBeWalkedStayUnchanged) {
    std::vector<uint8_t> other = other_order(sample());
    const Damage cases[] = {
        {"size beyond the bytes held", [](auto& b) { b[1] = 0xFF, b[0] = 0xFF; }},
        {"constant offset outside", [](auto& b) {
             // find_op reads native order, so the instruction is located in a converted copy.
             // Conversion moves nothing, so the offset holds for b too, where the bytes FF F0 read
             // as 65520, far outside the block.
             std::vector<uint8_t> n = b;
             ev_swap_block(n.data(), static_cast<uint32_t>(n.size()), 1);
             uint32_t at = find_op(n, OP_REAL);
             b[at + 2] = 0xFF, b[at + 3] = 0xF0;
         }},
        {"token record cut", [](auto& b) { b.back() = TK_VAR; b[b.size() - 2] = TK_VAR; b[b.size() - 3] = TK_VAR; }},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> b = other;
        d.apply(b);
        std::vector<uint8_t> before = b;
        EXPECT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 1), 5000) << d.what;
        EXPECT_EQ(b, before) << d.what;
    }
    uint8_t tiny[4] = {};
    EXPECT_EQ(ev_swap_block(tiny, 4, 1), 5000);
}

// Maps variable 2 (y) to 7 (s renamed) and function ABS to INT.
int rebind(int kind, uint8_t* ref, void* user) {
    // Counts every call, so user must point to an int. The reference is rewritten in place: word 2
    // becomes 8 and 31000 becomes 31001. Others stay, yet still return 1, because 0 would refuse
    // the whole rebinding.
    ++*static_cast<int*>(user);
    if (kind == 0 && mem_get_u16(ref) == 2) mem_put_u16(ref, 8);
    if (kind == 1 && mem_get_u16(ref) == 31000) mem_put_u16(ref, 31001);
    return 1;
}

int refuse(int, uint8_t*, void*) { return 0; }

TEST_F(ExprTest, RebindingKeepsCodeAndTokensInStep) {
    exprtest::Compiled c = compile("x := ABS(y) + y", 1);
    ASSERT_EQ(c.error, 0);
    std::vector<uint8_t> b = c.bytes;
    int calls = 0, changed = 0;
    EXPECT_EQ(ev_rebind_refs(b.data(), static_cast<uint32_t>(b.size()), rebind, &calls, &changed), 1);
    // y occurs twice and ABS once, yet changed is 1: it is a flag, not a count.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(listing(b), "9 x|8 s|14 1:31001|8 s|12 5|32|20|0 0");
    EXPECT_EQ(exprtest::text_of(b), "x := INT(s) + s");

    std::vector<uint8_t> same = compile("x := 1", 1).bytes, before = same;
    EXPECT_EQ(ev_rebind_refs(same.data(), static_cast<uint32_t>(same.size()), rebind, &calls, &changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(same, before);

    b = c.bytes;
    // refuse never touches its user pointer, so null will do. A refusal gives 0 and leaves the
    // block as compiled.
    EXPECT_EQ(ev_rebind_refs(b.data(), static_cast<uint32_t>(b.size()), refuse, nullptr, &changed), 0);
    EXPECT_EQ(b, c.bytes);
}

TEST_F(ExprTest, StoredTokenTextsAreBounded) {
    // A string record whose text has no closing code byte, and one longer
    // than the 410 bytes a small buffer holds.
    const uint8_t cut[] = {TK_STRING, 'a', 'b', 'c'};
    // The unclosed string is no failure: a handle still comes back, holding an empty text that
    // must be unlocked and freed.
    MemHandle h = ev_stream_to_text(0, cut, sizeof cut);
    ASSERT_NE(h, 0u);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(h)), "");
    mem_unlock(h);
    mem_free(h);

    std::vector<uint8_t> longer = {TK_STRING};
    longer.insert(longer.end(), 1000, '"');
    longer.push_back(TK_STRING);
    char small[EV_TOKEN_TEXT_MIN];
    // The filler makes a write past the 16 bytes allowed visible at small[16].
    std::memset(small, 'Z', sizeof small);
    int n = ev_token_to_text(0, TK_STRING, longer.data() + 1, 1000, small, 16);
    // The opening quote and seven escaped quotes of two characters make 15, which leaves the 16th
    // byte for the closing zero.
    EXPECT_EQ(n, 15);
    EXPECT_EQ(std::string(small), "\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"");
    EXPECT_EQ(small[16], 'Z');
    longer.push_back(0);
    h = ev_stream_to_text(0, longer.data(), static_cast<uint32_t>(longer.size()));
    ASSERT_NE(h, 0u);
    // Each of the 1000 quotes takes two characters, and the enclosing pair adds two: 2002.
    EXPECT_EQ(std::strlen(static_cast<const char*>(mem_lock(h))), 2002u);
    mem_unlock(h);
    mem_free(h);
}

}  // namespace
