// Tokenizing a whole text: the token records, and the statement rules of
// Calculation code (every line an assignment or a call), kept per bracket
// level so that an assignment inside a subscript or a Test argument is
// judged on its own.
#include <cstring>
#include <new>
#include <string>

#include "script/evname.h"
#include "script/evscan.h"
#include "script/evtok.h"

namespace {

// Turns a text into a token stream, with two parallel arrays giving each record's place in the
// stream and the place in the text where its scan began. evscan_tokenize prepares the state and
// tokenize loops: measure the line, scan a token, append its record, then judge it with
// apply_rules. A record must be appended before it is judged, because the rules look tokens up by
// index in the stream and may rewrite a code there. ScanState carries bracket depth and pending
// expectations from token to token. The first error ends the loop, and only its position and
// length stay in the result.
constexpr int kNone = -1;

struct Level {
    bool assign_expected = false;
    int first_var = kNone;   // index of the level's first variable token
};

struct ScanState {
    EvScanResult* out;
    int mode;
    bool statement_expected;
    bool line_empty = true;
    int test_level = kNone;   // the bracket level of a statement-level Test's arguments
    int depth = 0;
    // Level 0 is the text outside brackets, so the extra element keeps depth EVS_MAX_DEPTH a valid
    // index.
    Level levels[EVS_MAX_DEPTH + 1];
    int fail_code = 0;
    int fail_token = kNone;   // token the error is reported at
};

// Appends one record; the text must not hold the code byte, which ends it.
bool append_record(EvScanResult* out, const EvScanToken& t, const char* text) {
    out->offsets.push_back(static_cast<uint32_t>(out->stream.size()));
    out->stream.push_back(static_cast<uint8_t>(t.code));
    if (ev_token_has_text(t.code) || ev_token_payload_size(t.code) > 0) {
        // A reader ends the text at the first byte equal to the code, so such a byte inside would
        // cut the record short. Fixed payloads have a known length and skip the test.
        if (ev_token_has_text(t.code) && std::memchr(text, t.code, static_cast<size_t>(t.length))) return false;
        out->stream.insert(out->stream.end(), text, text + t.length);
        out->stream.push_back(static_cast<uint8_t>(t.code));
    }
    return true;
}

// Hands the code back so that a rule can return it directly. The token blamed may be an earlier
// one than the token being judged.
int fail(ScanState* s, int code, int token) {
    s->fail_code = code;
    s->fail_token = token;
    return code;
}

bool is_literal(int code) {
    switch (code) {
        case TK_INT: case TK_STRING: case TK_REAL: case TK_STRING_MAP: case TK_STRING_XLAT:
        case TK_SYMBOL: case TK_TRUE: case TK_FALSE:
            return true;
        default:
            return false;
    }
}

// The assignment that a level expected arrives: its first variable must
// be one that can be assigned.
int assignment_arrives(ScanState* s, int token) {
    Level& lv = s->levels[s->depth];
    lv.assign_expected = false;
    // With no variable before it at this level, the operator itself is blamed; otherwise the
    // variable is.
    if (lv.first_var == kNone) return fail(s, EVS_ERR_ASSIGNMENT, token);
    uint32_t at = s->out->offsets[static_cast<size_t>(lv.first_var)];
    EvVarRef ref = ev_varref_read(s->out->stream.data() + at + 1);
    if (s->out->stream[at] != TK_VAR || !ev_is_assignable(ref)) return fail(s, EVS_ERR_ASSIGNMENT, lv.first_var);
    return 0;
}

// Marking the line empty lets a line break follow at once, as after a "then" that ends its line.
void expect_statement(ScanState* s) {
    s->statement_expected = true;
    s->line_empty = true;
}

// Cases that return have settled their token; those that break go on to the two checks at the end.
int apply_rules(ScanState* s, int code, int token) {
    Level& lv = s->levels[s->depth];
    // Leaves line_empty alone, so a line of blanks and comments may end without a statement.
    if (code == TK_BLANK || code == TK_COMMENT_MAP) return 0;
    if (code == TK_NEWLINE) {
        if ((s->statement_expected || lv.assign_expected) && !s->line_empty) return fail(s, EVS_ERR_EXPECTED_ASSIGN, token);
        s->statement_expected = s->mode != 0;
        lv.first_var = kNone;
        lv.assign_expected = false;
        s->line_empty = true;
        return 0;
    }
    s->line_empty = false;
    switch (code) {
        case TK_VAR:
            // The variable fulfils the wait for a statement but now owes an assignment.
            if (s->statement_expected) {
                s->statement_expected = false;
                lv.assign_expected = true;
            }
            // Only the first is kept: in x[i] := 3 the i belongs to the level inside the bracket,
            // so x stays the target.
            if (lv.first_var == kNone) lv.first_var = token;
            return 0;
        case TK_FUNC:
            s->statement_expected = false;
            s->test_level = kNone;
            return 0;
        case TK_TEST:
            // The bracket is not read yet, hence depth + 1. In Test(a = 1, b = 2) the first "="
            // stays a comparison, while the separator makes the second an assignment.
            if (s->statement_expected) s->test_level = s->depth + 1;
            s->statement_expected = false;
            return 0;
        case TK_THEN: case TK_ELSE: case TK_WITH:
            expect_statement(s);
            return 0;
        case TK_IF: case TK_ENDKW: case TK_REPEAT: case TK_WHILE: case TK_EXIT: case TK_NEXT:
            s->statement_expected = false;
            return 0;
        case TK_EQ:
            if (!lv.assign_expected) break;
            // The record is a single byte, so it is changed in place and no offset moves. In x = y
            // = 3 only the first "=" changes, since assign_expected is then cleared.
            s->out->stream[s->out->offsets[static_cast<size_t>(token)]] = TK_ASSIGN;
            return assignment_arrives(s, token);
        case TK_ASSIGN: case TK_IN:
            return assignment_arrives(s, token);
        case TK_LPAREN: case TK_LBRACKET:
            // Tested before the increment, so depth never passes the last element of levels.
            if (s->depth >= EVS_MAX_DEPTH) return fail(s, EVS_ERR_TOO_COMPLEX, token);
            s->levels[++s->depth] = Level{};
            return 0;
        case TK_RPAREN: case TK_RBRACKET:
            if (s->depth == 0) return fail(s, EVS_ERR_CLOSING, token);
            // Separators after the Test's closing bracket no longer start statements.
            if (s->test_level == s->depth) s->test_level = kNone;
            --s->depth;
            return 0;
        case TK_LISTSEP:
            if (s->depth == s->test_level) {
                // Each further argument starts afresh with its own first variable.
                lv = Level{};
                expect_statement(s);
                return 0;
            }
            if (s->depth == 0 && lv.assign_expected) return fail(s, EVS_ERR_EXPECTED_ASSIGN, token);
            return 0;
        default:
            break;
    }
    if (s->statement_expected && is_literal(code)) return fail(s, EVS_ERR_EXPECTED_STATEMENT, token);
    // Catches x + 1 at the "+", and a lone x at the end of the text, since TK_END comes through
    // here too.
    if (s->depth == 0 && lv.assign_expected) return fail(s, EVS_ERR_EXPECTED_ASSIGN, token);
    return 0;
}

// Length of the rest of the line at p (up to a CR or the end).
int rest_of_line(const char* p) {
    const char* cr = std::strchr(p, '\r');
    return static_cast<int>(cr ? cr - p : static_cast<long>(std::strlen(p)));
}

int tokenize(NodeId icon, const char* text, ScanState* s, char decimal, char list_sep, std::string* buffer) {
    EvScanResult* out = s->out;
    const char* p = text;
    const char* line_end = nullptr;   // the CR (or end) of the line last measured
    for (;;) {
        // line_end points at the CR, so p passes it only once the CR is consumed; each line is
        // measured once, not at every token.
        if (!line_end || p > line_end) {
            int rest = rest_of_line(p);
            if (rest > EVS_MAX_LINE) {
                out->error_pos = static_cast<int>(p - text);
                out->error_len = rest;
                return EVS_ERR_LINE_TOO_LONG;
            }
            line_end = p + rest;
        }
        const char* start = p;
        EvScanToken t;
        evscan_next_token(icon, &p, buffer->data(), &t, decimal, list_sep);
        if (t.error) {
            out->error_pos = static_cast<int>(start - text) + t.error_offset;
            out->error_len = t.error_length;
            return t.error;
        }
        out->sources.push_back(static_cast<uint32_t>(start - text));
        if (!append_record(out, t, buffer->data())) {
            out->error_pos = static_cast<int>(start - text);
            out->error_len = static_cast<int>(p - start);
            return EVS_ERR_OPERATOR;
        }
        int token = static_cast<int>(out->offsets.size()) - 1;
        if (int e = apply_rules(s, t.code, token)) {
            // The span runs from the blamed token to the start of the next one, or to p when it is
            // the latest. Starts at 0 and 3 give a length of 3.
            size_t at = static_cast<size_t>(s->fail_token);
            out->error_pos = static_cast<int>(out->sources[at]);
            uint32_t next = at + 1 < out->sources.size() ? out->sources[at + 1] : static_cast<uint32_t>(p - text);
            out->error_len = static_cast<int>(next - out->sources[at]);
            return e;
        }
        // Tested after the rules, so that they can still reject an unfinished statement.
        if (t.code == TK_END) return 0;
    }
}

}  // namespace

int evscan_tokenize(NodeId icon, const char* text, int statement_mode, char decimal, char list_sep,
                    EvScanResult* out) {
    *out = EvScanResult{};
    try {
        std::string buffer(EVS_TEXT_BUFFER + EV_TOKEN_TEXT_MIN, '\0');
        out->stream.reserve(820);
        ScanState s{};
        s.out = out;
        s.mode = statement_mode;
        s.statement_expected = statement_mode != 0;
        int e = tokenize(icon, text ? text : "", &s, decimal, list_sep, &buffer);
        // Empties the arrays so no partial stream is left to use; error_pos and error_len are
        // kept.
        if (e) {
            out->stream.clear();
            out->offsets.clear();
            out->sources.clear();
        }
        return e;
    } catch (const std::bad_alloc&) {
        *out = EvScanResult{};
        return EVS_ERR_MEMORY;
    }
}
