// The compiler's working state, shared by its expression and statement
// halves.  Errors unwind to evp_compile as an EvpError carrying the code
// and the token it is reported at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/evblk.h"
#include "store/nd.h"

struct EvpToken {
    int code;
    const uint8_t* payload;
    uint32_t length;
    uint32_t record;   // index of the record in the stream
};

struct EvpError {
    int code;
    uint32_t token;   // index into the parser's token list
};

struct EvpInstr {
    int16_t op;
    int16_t operand;
};

struct EvParser {
    NodeId icon;
    std::vector<EvpToken> tokens;   // blanks and comments left out; ends with TK_END
    uint32_t at = 0;
    std::vector<uint8_t> consts;     // the header placeholder and the constants
    std::vector<EvpInstr> code;
    int loop_start = -1;             // first instruction of the innermost loop
    int exit_chain = -1;             // pending `exit repeat` jumps, threaded through operands
    bool calc = false;

    int cur() const { return tokens[at].code; }
    int peek(int n) const {
        uint32_t i = at + static_cast<uint32_t>(n);
        return i < tokens.size() ? tokens[i].code : 0;
    }
    void advance() {
        if (at + 1 < tokens.size()) ++at;
    }
    [[noreturn]] void fail(int code) const { throw EvpError{code, at}; }
    [[noreturn]] void fail_at(int code, uint32_t token) const { throw EvpError{code, token}; }
    void expect(int token, int error) {
        if (cur() != token) fail(error);
        advance();
    }
    int emit(int op, int operand = 0);
    void patch(int instr, int target) { code[static_cast<size_t>(instr)].operand = static_cast<int16_t>(target); }
    int here() const { return static_cast<int>(code.size()); }
    int add_const(const void* bytes, uint32_t n);
};

// Expression levels (evp.cpp).
void evp_expr(EvParser* p);
void evp_primary(EvParser* p);
// A variable as an assignment target: its code, and whether the target is
// an element (container and subscript left on the stack).
void evp_target(EvParser* p, bool* element);
// Statements (evpstmt.cpp).
void evp_statement_list(EvParser* p);
bool evp_is_comparison(int code);
