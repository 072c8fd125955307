// The compiler's expressions: one function per level, lowest first.
//   assignment  variable [subscripts] := expr       right
//   logical     & |                                 left
//   comparison  = > < <= >= <> with chains          keeps the left operand
//   concatenation ^, additive + -, multiplicative * /, power **
//   unary       one prefix + - ~ before a primary
#include <charconv>
#include <cstring>

#include "script/evname.h"
#include "script/evp.h"
#include "script/evpint.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include "script/sysvar.h"
#include "shell/mem.h"

namespace {

// Turns tokens into instructions for a stack machine by recursive descent. evp_expr tries an
// assignment and otherwise goes to logical, which descends level by level to evp_primary; that one
// comes back to evp_expr for parentheses, arguments and list items. The levels share one EvParser:
// its position moves on while code is appended with operands ahead of their operator, and
// constants are addressed by byte offset. Errors unwind as EvpError, and some levels catch one to
// give it a more precise code. The flag below is separate from the parser's calc member, which the
// checks here read.
int g_calc_context = 0;

// An operand that must follow an operator: "expected an expression"
// becomes "operand missing", reported at the operator.
template <typename F>
void operand(EvParser* p, uint32_t op_token, F parse) {
    try {
        parse(p);
    } catch (const EvpError& e) {
        // Other codes pass through unchanged, so in 1 + (2 the missing parenthesis is still
        // reported where it was noticed, not at the +.
        if (e.code != EVP_ERR_EXPRESSION) throw;
        p->fail_at(EVP_ERR_OPERAND, op_token);
    }
}

int32_t read_int(const EvpToken& t) {
    int32_t v = 0;
    const char* s = reinterpret_cast<const char*>(t.payload);
    std::from_chars(s, s + t.length, v);
    return v;
}

// Digits with an optional "." (never an exponent or a sign).  Too many
// digits for a double read as infinity, as the C library would.
double read_real(const EvpToken& t) {
    const char* s = reinterpret_cast<const char*>(t.payload);
    double v = 0;
    auto r = std::from_chars(s, s + t.length, v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same code, so the digits before the
        // point decide: a 1 followed by 400 zeros gives infinity, while 0. with 400 zeros and then
        // a 1 gives 0.
        bool big = false;
        for (const char* q = s; q < s + t.length && *q != '.'; ++q) big = big || *q != '0';
        v = big ? __builtin_huge_val() : 0.0;
    }
    return v;
}

int text_const(EvParser* p, const EvpToken& t) {
    std::vector<uint8_t> text(t.payload, t.payload + t.length);
    // The NUL is part of the constant, so a text of 3 bytes takes 4 and an empty one still takes
    // 1.
    text.push_back(0);
    return p->add_const(text.data(), static_cast<uint32_t>(text.size()));
}

void integer_literal(EvParser* p, const EvpToken& t) {
    int32_t v = read_int(t);
    // An instruction's operand has 16 bits: 32767 travels in the instruction itself, while 32768
    // becomes a 4-byte constant and the operand is its offset.
    if (v >= -32768 && v <= 32767) {
        p->emit(OP_SHORT, v);
        return;
    }
    uint8_t b[4];
    mem_put_u32(b, static_cast<uint32_t>(v));
    p->emit(OP_LONG, p->add_const(b, 4));
}

void real_literal(EvParser* p, const EvpToken& t) {
    double d = read_real(t);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint8_t b[8];
    // The low 32 bits go first; a reader of the constant has to join the halves in the same order.
    mem_put_u32(b, static_cast<uint32_t>(bits));
    mem_put_u32(b + 4, static_cast<uint32_t>(bits >> 32));
    p->emit(OP_REAL, p->add_const(b, 8));
}

// Subscripts: each [e, e ...] group adds one element read per expression.
void subscripts(EvParser* p) {
    while (p->cur() == TK_LBRACKET) {
        p->advance();
        for (;;) {
            try {
                evp_expr(p);
            } catch (const EvpError& e) {
                if (e.code != EVP_ERR_EXPRESSION) throw;
                p->fail_at(EVP_ERR_SUBSCRIPT, e.token);
            }
            // x[1, 2] and x[1][2] give the same code after the variable: 1, OP_ELEMENT, 2,
            // OP_ELEMENT. evp_target relies on OP_ELEMENT being the last instruction of a
            // subscripted variable.
            p->emit(OP_ELEMENT);
            if (p->cur() != TK_LISTSEP) break;
            p->advance();
        }
        p->expect(TK_RBRACKET, EVP_ERR_SUBSCRIPT);
    }
}

// A variable token, as a value (8 / 21) or as a target (9 / 31).
void variable(EvParser* p, bool target) {
    const EvpToken& t = p->tokens[p->at];
    EvVarRef ref = ev_varref_read(t.payload);
    if (!p->calc && sysvar_has_flags2(ref.id, SV_CALC_ONLY)) p->fail(EVP_ERR_CALC_VARIABLE);
    int c = p->add_const(t.payload, EV_VARREF_SIZE);
    p->advance();
    if (ref.flag == 1) {
        // The primary stands after the variable in the text but is compiled ahead of the
        // instruction, so its value is already on the stack when the instruction runs.
        evp_primary(p);
        p->emit(target ? OP_ICON_VARREF : OP_ICON_VAR, c);
    } else {
        p->emit(target ? OP_VARREF : OP_VAR, c);
    }
    subscripts(p);
}

// What arguments() needs to know of the callee. With any set, the final check for too few
// arguments is waived and surplus ones are skipped instead of refused.
struct Signature {
    int min, max;
    bool any;
    int id;
    bool system;
};

Signature call_signature(EvParser* p, int id) {
    // The built-in table is asked first, so a user function with the same id is not reached. A
    // user function without an arg_count callback keeps the limits 0 and 0.
    Signature s{0, 0, false, id, evsf_entry(id) != nullptr};
    if (s.system) {
        if (evsf_usage(id) == SF_USAGE_CALC && !p->calc) p->fail(EVP_ERR_CALC_FUNCTION);
        s.min = evsf_min_args(id);
        s.max = evsf_max_args(id);
        return s;
    }
    const EvUserCode* uc = ev_user_code();
    if (!uc || !uc->exists || !uc->exists(id)) p->fail(EVP_ERR_NO_USER_FUNCTION);
    if (uc->arg_count) uc->arg_count(id, &s.min, &s.max);
    s.any = uc->accepts_any && uc->accepts_any(id);
    return s;
}

uint8_t arg_kind(const Signature& s, int position) {
    if (s.system) return evsf_arg_type(s.id, position);
    const EvUserCode* uc = ev_user_code();
    return uc && uc->arg_kind ? uc->arg_kind(s.id, position) : EV_ANY;
}

// Tokens up to the matching ")" (for a function that takes any arguments).
void skip_to_close(EvParser* p) {
    // depth counts the groups opened on the way, so the ")" of g in f(1, g(2), 3) does not end the
    // scan. The function's own ")" is left for call() to consume.
    int depth = 0;
    while (depth > 0 || p->cur() != TK_RPAREN) {
        int c = p->cur();
        if (c == TK_END || c == TK_NEWLINE) p->fail(EVP_ERR_RPAREN);
        if (c == TK_LPAREN || c == TK_LBRACKET) ++depth;
        if (c == TK_RPAREN || c == TK_RBRACKET) --depth;
        p->advance();
    }
}

int arguments(EvParser* p, const Signature& s) {
    int n = 0;
    for (;;) {
        if (n > 0) {
            if (p->cur() != TK_LISTSEP) break;
            if (n >= s.max) {
                if (!s.any) p->fail(EVP_ERR_TOO_MANY);
                // The surplus tokens produce no code and n stays at the number of arguments
                // compiled, which is the count OP_CALL is given.
                skip_to_close(p);
                break;
            }
            p->advance();
        } else if (p->cur() == TK_RPAREN) {
            break;
        }
        // A reference argument is a bare variable token. If something else stands there and the
        // minimum is already met, the loop ends and the check for ")" in call() decides.
        if (arg_kind(s, n) == EV_REF) {
            if (p->cur() != TK_VAR) {
                if (n < s.min) p->fail(EVP_ERR_NOT_VARIABLE);
                break;
            }
            p->emit(OP_VARREF, p->add_const(p->tokens[p->at].payload, EV_VARREF_SIZE));
            p->advance();
        } else if (p->cur() == TK_LISTSEP || (n > 0 && p->cur() == TK_RPAREN)) {
            // An empty place counts as an argument of 0: for value arguments f(1,,3) compiles 1,
            // 0, 3 and f(1,) compiles 1, 0, while f() has none.
            p->emit(OP_SHORT, 0);
        } else {
            evp_expr(p);
        }
        ++n;
    }
    if (n < s.min && !s.any) p->fail(EVP_ERR_TOO_FEW);
    return n;
}

void call(EvParser* p) {
    int id = mem_get_u16(p->tokens[p->at].payload);
    p->advance();
    p->expect(TK_LPAREN, EVP_ERR_LPAREN);
    Signature s = call_signature(p, id);
    int n = arguments(p, s);
    p->expect(TK_RPAREN, EVP_ERR_RPAREN);
    // The operand holds a single number, so the count and the id share a 4-byte constant, count
    // first.
    uint8_t b[4];
    mem_put_u16(b, static_cast<uint16_t>(n));
    mem_put_u16(b + 2, static_cast<uint16_t>(id));
    p->emit(OP_CALL, p->add_const(b, 4));
}

// Test(c, a [, b]): c, {18 else}, a, {19 end}, b or {3, 0}.
void test_call(EvParser* p) {
    p->advance();
    p->expect(TK_LPAREN, EVP_ERR_LPAREN);
    evp_expr(p);
    p->expect(TK_LISTSEP, EVP_ERR_TEST_ARGS);
    // With one-instruction operands starting at 0 the code is c, jump at 1, a, jump at 3, b at 4;
    // the first jump is patched to 4 and the second to 5. Both ways leave one value, which is why
    // a missing b still emits 0.
    int to_else = p->emit(OP_JUMP_FALSE);
    evp_expr(p);
    int to_end = p->emit(OP_JUMP);
    p->patch(to_else, p->here());
    if (p->cur() == TK_LISTSEP) {
        p->advance();
        evp_expr(p);
    } else {
        p->emit(OP_SHORT, 0);
    }
    p->patch(to_end, p->here());
    if (p->cur() == TK_LISTSEP) p->fail(EVP_ERR_TEST_ARGS);
    p->expect(TK_RPAREN, EVP_ERR_RPAREN);
}

// [ ], [:], [e, ...] and [name: value, ...]; the first element decides.
void list_literal(EvParser* p) {
    p->advance();
    if (p->cur() == TK_RBRACKET) {
        p->advance();
        p->emit(OP_NEW_LIST);
        return;
    }
    if (p->cur() == TK_COLON && p->peek(1) == TK_RBRACKET) {
        p->advance();
        p->advance();
        p->emit(OP_NEW_PROPLIST);
        return;
    }
    // The creating instruction must precede the first element, yet only the token after that
    // element tells the kind. A plain list is therefore emitted and its opcode changed in place:
    // [1: 2] becomes OP_NEW_PROPLIST, 1, 2, OP_ADD_PROP.
    int head = p->emit(OP_NEW_LIST);
    evp_expr(p);
    bool props = p->cur() == TK_COLON;
    if (props) p->code[static_cast<size_t>(head)].op = OP_NEW_PROPLIST;
    for (;;) {
        if (props) {
            // Kinds cannot be mixed: a later item without a colon fails here, and a colon after a
            // later item of a plain list fails at the closing bracket.
            p->expect(TK_COLON, EVP_ERR_LIST);
            evp_expr(p);
        }
        p->emit(props ? OP_ADD_PROP : OP_APPEND);
        if (p->cur() != TK_LISTSEP) break;
        p->advance();
        evp_expr(p);
    }
    p->expect(TK_RBRACKET, EVP_ERR_BRACKET);
}

void unary(EvParser* p) {
    int c = p->cur();
    if (c != TK_PLUS && c != TK_MINUS && c != TK_NOT) return evp_primary(p);
    uint32_t op = p->at;
    p->advance();
    // Taking only a primary makes the sign bind tighter than power, so -2 ** 2 is (-2) ** 2, and
    // makes a second sign in a row an operand error.
    operand(p, op, evp_primary);
    p->emit(OP_UNARY, c);
}

// One left-associative level of {12, op}.
template <void (*Next)(EvParser*)>
void binary(EvParser* p, std::initializer_list<int> ops) {
    Next(p);
    for (;;) {
        int c = p->cur();
        bool found = false;
        for (int o : ops) found = found || o == c;
        if (!found) return;
        uint32_t op = p->at;
        p->advance();
        operand(p, op, Next);
        // Emitting before the next operator is looked at groups from the left: 2 ** 3 ** 2 is (2
        // ** 3) ** 2, 64 and not 512. The token code doubles as the operator code.
        p->emit(OP_ARITH, c);
    }
}

void power(EvParser* p) { binary<unary>(p, {TK_POW}); }
void multiplicative(EvParser* p) { binary<power>(p, {TK_MUL, TK_DIV}); }
void additive(EvParser* p) { binary<multiplicative>(p, {TK_PLUS, TK_MINUS}); }
void concatenation(EvParser* p) { binary<additive>(p, {TK_CONCAT}); }

// left, right, {13 op} and then, for each & or | directly followed by a
// comparison operator, {16/17}, the next operand, {13 op2}; {15} drops the
// left operand kept below the result.
void comparison(EvParser* p) {
    concatenation(p);
    if (!evp_is_comparison(p->cur())) return;
    int c = p->cur();
    uint32_t op = p->at;
    p->advance();
    operand(p, op, concatenation);
    p->emit(OP_COMPARE, c);
    // x > 1 & < 5 compiles to x, 1, compare >, OP_AND, 5, compare <, OP_DROP_UNDER, with x kept
    // below for the second comparison. In x > 1 & y < 5 no comparison follows the &, so logical()
    // takes it.
    while ((p->cur() == TK_AND || p->cur() == TK_OR) && evp_is_comparison(p->peek(1))) {
        int jump = p->emit(p->cur() == TK_AND ? OP_AND : OP_OR);
        p->advance();
        int c2 = p->cur();
        op = p->at;
        p->advance();
        operand(p, op, concatenation);
        p->emit(OP_COMPARE, c2);
        // The jump lands behind this comparison but ahead of OP_DROP_UNDER, so the kept left
        // operand is removed on either path.
        p->patch(jump, p->here());
    }
    p->emit(OP_DROP_UNDER);
}

void logical(EvParser* p) {
    comparison(p);
    // Both operators share one level and group from the left: a | b & c is (a | b) & c. The jump
    // leads past the right operand's code.
    while (p->cur() == TK_AND || p->cur() == TK_OR) {
        int jump = p->emit(p->cur() == TK_AND ? OP_AND : OP_OR);
        uint32_t op = p->at;
        p->advance();
        operand(p, op, comparison);
        p->patch(jump, p->here());
    }
}

}  // namespace

// Relies on the comparison codes being contiguous from TK_EQ to TK_NE.
bool evp_is_comparison(int code) { return code >= TK_EQ && code <= TK_NE; }

int EvParser::emit(int op, int operand) {
    code.push_back(EvpInstr{static_cast<int16_t>(op), static_cast<int16_t>(operand)});
    return static_cast<int>(code.size()) - 1;
}

int EvParser::add_const(const void* bytes, uint32_t n) {
    size_t offset = consts.size();
    // Checked before the insertion, so a refused constant leaves consts as it was. Offsets include
    // the header placeholder at the front.
    if (offset + n > EVB_MAX_SIZE) fail(EVP_ERR_TOO_LONG);
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    consts.insert(consts.end(), b, b + n);
    return static_cast<int>(offset);
}

void evp_target(EvParser* p, bool* element) {
    variable(p, true);
    *element = !p->code.empty() && p->code.back().op == OP_ELEMENT;
    // Only the last element read is dropped: x[1][2] leaves x, 1, OP_ELEMENT, 2, so OP_SET_ELEMENT
    // finds the inner container and its subscript.
    if (*element) p->code.pop_back();
}

void evp_primary(EvParser* p) {
    const EvpToken& t = p->tokens[p->at];
    switch (t.code) {
        case TK_LPAREN:
            p->advance();
            evp_expr(p);
            p->expect(TK_RPAREN, EVP_ERR_RPAREN);
            return;
        case TK_INT: integer_literal(p, t); break;
        case TK_REAL: real_literal(p, t); break;
        case TK_STRING: p->emit(OP_STRING, text_const(p, t)); break;
        case TK_STRING_MAP: p->emit(OP_STRING_MAP, text_const(p, t)); break;
        case TK_STRING_XLAT: p->emit(OP_STRING_XLAT, text_const(p, t)); break;
        case TK_TRUE: case TK_ON: p->emit(OP_SHORT, 1); break;
        case TK_FALSE: case TK_OFF: p->emit(OP_SHORT, 0); break;
        case TK_SYMBOL: p->emit(OP_SYMBOL, text_const(p, t)); break;
        // The cases that return consume their own tokens; those that break rely on the single
        // advance at the end.
        case TK_VAR: return variable(p, false);
        case TK_FUNC: return call(p);
        case TK_TEST: return test_call(p);
        case TK_LBRACKET: return list_literal(p);
        default: p->fail(EVP_ERR_EXPRESSION);
    }
    p->advance();
}

// A variable followed by ":=" is an assignment; anything else is tried
// again from the variable as a logical expression.
void evp_expr(EvParser* p) {
    if (p->cur() == TK_VAR) {
        uint32_t at = p->at;
        size_t nconst = p->consts.size(), ncode = p->code.size();
        bool element = false;
        evp_target(p, &element);
        if (p->cur() == TK_ASSIGN) {
            uint32_t op = p->at;
            p->advance();
            // The right side is a whole expression, so a := b := 3 emits a, b, 3, OP_ASSIGN,
            // OP_ASSIGN and the inner result feeds the outer assignment.
            operand(p, op, evp_expr);
            p->emit(element ? OP_SET_ELEMENT : OP_ASSIGN);
            return;
        }
        // The trial compiled the variable as a target (OP_VARREF), but a value needs OP_VAR.
        // Position, constants and code all go back, or the trial's instructions would run as well.
        p->at = at;
        p->consts.resize(nconst);
        p->code.resize(ncode);
    }
    logical(p);
}

int evp_set_calc_context(int flag) {
    // The old flag is handed back so that a caller can restore it after a nested use.
    int old = g_calc_context;
    g_calc_context = flag;
    return old;
}

int evp_calc_context() { return g_calc_context; }
