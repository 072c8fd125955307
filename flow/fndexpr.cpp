// Boolean search expressions: the scanner, the compiler into 16-bit code
// words, and the evaluator with its collection of the terms that held.
//
// Syntax: terms (runs up to one of "&|!() ", "\" taking the next character
// literally, or double-quoted phrases), "&", "|", "!" and parentheses.
// Two terms in a row, or "!" after a term or ")", imply "&".  Operators
// go left to right with no precedence and short-circuit.  An empty factor
// compiles to nothing.
#include <cstring>

#include "flow/fnd.h"

namespace {

// Expressions are search texts; far longer ones are cut so that every
// offset and skip fits its 16-bit word.
constexpr size_t kExprLimit = 4096;

enum Tok { kEnd, kAnd, kOr, kNot, kOpen, kClose, kTerm };

struct Token {
    Tok kind = kEnd;
    int start = 0, length = 0, quoted = 0;
};

struct Parser {
    const char* text;
    size_t size;
    size_t at = 0;
    Token tok;          // the current token
    Tok previous = kEnd;
    std::vector<int16_t>* code;

    bool space(char c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    Token scan() {
        while (at < size && space(text[at])) ++at;
        Token t;
        if (at >= size) return t;
        const char c = text[at];
        const char* ops = "&|!()";
        if (const char* o = std::strchr(ops, c); o && c) {
            ++at;
            t.kind = static_cast<Tok>(kAnd + (o - ops));
            return t;
        }
        t.kind = kTerm;
        if (c == '"') {
            const size_t first = ++at;
            while (at < size && text[at] != '"') at += (text[at] == '\\' && at + 1 < size) ? 2 : 1;
            // A phrase without its closing quote ends the text: no term.
            if (at >= size) return Token{};
            t.start = static_cast<int>(first);
            t.length = static_cast<int>(at - first);
            t.quoted = 1;
            ++at;
            return t;
        }
        const size_t first = at;
        while (at < size && !space(text[at]) && !std::strchr(ops, text[at]))
            at += (text[at] == '\\' && at + 1 < size) ? 2 : 1;
        t.start = static_cast<int>(first);
        t.length = static_cast<int>(at - first);
        return t;
    }

    void advance() {
        previous = tok.kind;
        tok = scan();
    }

    void emit(int16_t w) { code->push_back(w); }

    // factor = ["!"] (term | "(" expression ")" | nothing)
    int factor() {
        bool negated = false;
        if (tok.kind == kNot) {
            negated = true;
            advance();
        }
        std::vector<int16_t> inner, *outer = code;
        code = &inner;
        int error = 0;
        if (tok.kind == kTerm) {
            emit(FND_OP_TERM);
            emit(static_cast<int16_t>(tok.start));
            emit(static_cast<int16_t>(tok.length));
            emit(static_cast<int16_t>(tok.quoted));
            advance();
        } else if (tok.kind == kOpen) {
            advance();
            error = expression();
            if (!error && tok.kind != kClose) error = FND_ERR_NO_RIGHT;
            if (!error) advance();
        }
        code = outer;
        if (error) return error;
        // A "!" before nothing is dropped with the nothing.
        if (negated && !inner.empty()) emit(FND_OP_NOT_OPEN);
        code->insert(code->end(), inner.begin(), inner.end());
        if (negated && !inner.empty()) emit(FND_OP_NOT);
        return 0;
    }

    // expression = factor { ("&" | "|") factor }, "&" implied before a
    // term, or before "!" after a term or ")".
    int expression() {
        if (int e = factor()) return e;
        for (;;) {
            int16_t op;
            if (tok.kind == kAnd || tok.kind == kOr) {
                op = tok.kind == kAnd ? FND_OP_AND : FND_OP_OR;
                advance();
            } else if (tok.kind == kTerm || (tok.kind == kNot && (previous == kTerm || previous == kClose))) {
                op = FND_OP_AND;
            } else {
                return 0;
            }
            std::vector<int16_t> right, *outer = code;
            code = &right;
            const int e = factor();
            code = outer;
            if (e) return e;
            if (right.empty()) continue;
            emit(op);
            emit(static_cast<int16_t>(right.size() + 1));
            code->insert(code->end(), right.begin(), right.end());
        }
    }
};

struct Evaluation {
    const char* text;
    size_t text_size;
    const std::vector<int16_t>& code;
    FndTermTest term, phrase;
    SearchContext* context;
    std::vector<FndTerm>* collected;
};

int run(const Evaluation& e) {
    int value = 1, collecting = 1;
    const size_t n = e.code.size();
    size_t pc = 0;
    while (pc < n && e.code[pc] != FND_OP_END) {
        const int16_t op = e.code[pc];
        if (op == FND_OP_TERM) {
            if (pc + 3 >= n) break;
            const int start = e.code[pc + 1], length = e.code[pc + 2], quoted = e.code[pc + 3];
            pc += 4;
            if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > e.text_size) {
                value = 0;
                continue;
            }
            const FndTermTest test = quoted && e.phrase ? e.phrase : e.term;
            value = test ? test(e.text, start, length, e.context, quoted) : 0;
            if (value && collecting && e.collected)
                e.collected->push_back({static_cast<int16_t>(start), static_cast<int16_t>(length)});
        } else if (op == FND_OP_AND || op == FND_OP_OR) {
            if (pc + 1 >= n) break;
            const int16_t skip = e.code[pc + 1];
            if (skip < 1 || pc + 1 + static_cast<size_t>(skip) > n) break;
            const bool pass = op == FND_OP_AND ? !value : value;
            pc += pass ? 1 + static_cast<size_t>(skip) : 2;
        } else if (op == FND_OP_NOT_OPEN) {
            collecting = !collecting;
            ++pc;
        } else if (op == FND_OP_NOT) {
            value = !value;
            collecting = !collecting;
            ++pc;
        } else {
            break;   // not a code word the compiler writes
        }
    }
    return value;
}

size_t cut_length(const char* text) { return text ? strnlen(text, kExprLimit) : 0; }

}  // namespace

int fnd_parse_expression(const char* text, std::vector<int16_t>* code) {
    code->clear();
    Parser p{text ? text : "", cut_length(text), 0, {}, kEnd, code};
    p.advance();
    int error = p.expression();
    if (!error && p.tok.kind == kClose) error = FND_ERR_NO_LEFT;
    if (!error && p.tok.kind != kEnd) {
        p.advance();
        if (p.tok.kind != kEnd) error = FND_ERR_END;
    }
    if (error) code->clear();
    code->push_back(FND_OP_END);
    return error;
}

int fnd_eval_expression(const char* text, const std::vector<int16_t>& code, FndTermTest term, FndTermTest phrase,
                        SearchContext* context) {
    return run(Evaluation{text ? text : "", cut_length(text), code, term, phrase, context, nullptr});
}

int fnd_collect_terms(const char* text, const std::vector<int16_t>& code, FndTermTest term, FndTermTest phrase,
                      SearchContext* context, std::vector<FndTerm>* out) {
    out->clear();
    return run(Evaluation{text ? text : "", cut_length(text), code, term, phrase, context, out});
}
