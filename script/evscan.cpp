// Scanning one token.  Characters at or above 0x80 are never letters,
// digits or blanks; in double-byte mode a lead byte and its trail are
// copied together inside strings and comments, so that a trail byte is
// never taken for a quote, a backslash or the continuation character.
#include "script/evscan.h"

#include <cstring>

#include "script/evname.h"
#include "script/evsf.h"
#include "script/evtok.h"
#include "shell/intl.h"
#include "shell/str.h"

namespace {

// An entry is found only if its name has 2 to 6 characters, since keyword_code turns away other
// lengths before it searches.
struct Keyword {
    const char* name;
    int code;
};
// Sorted without regard to case, for the halving search.
constexpr Keyword kKeywords[] = {
    {"down", TK_DOWN}, {"else", TK_ELSE}, {"end", TK_ENDKW}, {"exit", TK_EXIT}, {"FALSE", TK_FALSE},
    {"if", TK_IF},     {"in", TK_IN},     {"next", TK_NEXT}, {"OFF", TK_OFF},   {"ON", TK_ON},
    {"repeat", TK_REPEAT}, {"Test", TK_TEST}, {"then", TK_THEN}, {"to", TK_TO}, {"TRUE", TK_TRUE},
    {"while", TK_WHILE}, {"with", TK_WITH},
};

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_name_start(unsigned char c) { return is_letter(c) || c == '_'; }
bool is_name_char(unsigned char c) { return is_name_start(c) || is_digit(c); }
// C-locale white space other than CR.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }
// The byte after the lead must not be NUL, so a lead byte that ends the text counts as a single
// byte and copying a pair cannot step over the terminator.
bool dbcs_lead(const char* p) { return str_is_dbcs_code_page() && str_is_lead_byte(static_cast<unsigned char>(*p)) && p[1]; }

// Returns the token code of the n bytes at `word`, or 0 when they are no keyword. The length test
// also keeps the copy and its NUL inside w.
int keyword_code(const char* word, int n) {
    if (n < 2 || n > 6) return 0;
    char w[8];
    std::memcpy(w, word, static_cast<size_t>(n));
    w[n] = 0;
    int lo = 0, hi = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]) - 1;
    // With 17 entries, "then" is compared first with entry 8 ("OFF"), which moves lo to 9, and
    // then with entry 12, where it matches.
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = str_compare_nocase(w, kKeywords[mid].name);
        if (c == 0) return kKeywords[mid].code;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

int word_length(const char* p) {
    int n = 0;
    while (is_name_char(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

void set_error(EvScanToken* t, int code, int offset, int length) {
    t->error = code;
    t->error_offset = offset;
    t->error_length = length;
}

// The end of a name: words joined by single spaces, ending before a word
// that is a keyword (and after a first word that is one).
int name_length(const char* s) {
    // In "my score then" the first word gives 2, " score" makes it 8, and "then" stops the loop,
    // so the name is "my score". A second space in a row also ends the name, because a name start
    // must follow the space directly.
    int n = word_length(s);
    if (keyword_code(s, n)) return n;
    while (s[n] == ' ' && is_name_start(static_cast<unsigned char>(s[n + 1]))) {
        int w = word_length(s + n + 1);
        if (keyword_code(s + n + 1, w)) break;
        n += 1 + w;
    }
    return n;
}

// A quoted title after "@": the text between the quotes, backslash
// escapes taken; the bytes consumed, or -1 when the quote is not closed.
int scan_title(const char* s, char* out, int size) {
    // Index 0 is the opening quote. Text beyond size - 1 bytes is dropped but still consumed, so
    // the count returned always matches the source and not the stored title.
    int i = 1, o = 0;
    while (s[i] && s[i] != '"' && s[i] != '\r') {
        // A backslash is dropped and the character after it taken literally, which lets a title
        // hold a quote. One before a CR or the end stays, so the loop still stops there.
        if (s[i] == '\\' && s[i + 1] && s[i + 1] != '\r') ++i;
        if (o < size - 1) out[o++] = s[i];
        ++i;
    }
    out[o] = 0;
    return s[i] == '"' ? i + 1 : -1;
}

int scan_function(const char* name, char* text, EvScanToken* t) {
    int id = 0;
    // System functions come first. User code is asked only when the name is undefined there, which
    // includes obsolete functions; a reserved or overlong name fails at once. The token is TK_FUNC
    // even on an error.
    int e = evsf_resolve_name(name, &id);
    if (e == SF_ERR_UNDEFINED) {
        const EvUserCode* uc = ev_user_code();
        id = uc && uc->find_function ? uc->find_function(name) : 0;
        e = id ? 0 : EVN_ERR_UNDEFINED_FUNC;
    }
    t->code = TK_FUNC;
    if (e) return e;
    // The payload is the 16-bit function id, not the name, hence the length of 2.
    mem_put_u16(reinterpret_cast<uint8_t*>(text), static_cast<uint16_t>(id));
    t->length = 2;
    return 0;
}

void scan_name(NodeId icon, const char* s, char* text, EvScanToken* t, int* consumed) {
    // A reference may start with "@" and have an empty name, in which case n is 0.
    int n = s[0] == '@' ? 0 : name_length(s);
    *consumed = n;
    // This test must come before the copy into name, which has room for EV_MAX_SCAN_NAME bytes and
    // a NUL. The whole name is consumed all the same, so scanning goes on behind it.
    if (n > EV_MAX_SCAN_NAME) {
        t->code = TK_BADTOKEN;
        return set_error(t, EVS_ERR_TOKEN_TOO_LONG, 0, EV_TOKEN_TEXT_MIN);
    }
    char name[EV_MAX_SCAN_NAME + 1];
    std::memcpy(name, s, static_cast<size_t>(n));
    name[n] = 0;
    // A keyword directly followed by "@" is not taken as one here but goes on as the name of a
    // variable reference.
    if (int k = keyword_code(s, n); k && s[n] != '@') {
        t->code = k;
        return;
    }
    if (s[n] != '@') {
        // Blanks may stand between a function's name and its bracket. They are only looked past:
        // *consumed stays n, so the blanks and the "(" become tokens of their own.
        int j = n;
        while (is_blank(static_cast<unsigned char>(s[j]))) ++j;
        if (s[j] == '(') {
            if (int e = scan_function(name, text, t)) set_error(t, e, 0, n);
            return;
        }
    }
    // A variable, with an optional "@" part.
    char title[EV_MAX_SCAN_NAME + 1];
    const char* title_arg = nullptr;
    int icon_given = 0, title_at = 0, title_len = 0;
    if (s[n] == '@') {
        ++*consumed;
        if (s[n + 1] == '"') {
            // For score@"Menu" n is 5 and q is 6, quotes included. The title then starts at offset
            // 7 with length 4, and 5 + 1 + 6 = 12 bytes are consumed.
            int q = scan_title(s + n + 1, title, sizeof title);
            if (q < 0) {
                t->code = TK_BADTOKEN;
                return set_error(t, EVS_ERR_QUOTE, n + 1, 1);
            }
            title_arg = title;
            title_at = n + 2;
            title_len = q - 2;
            *consumed += q;
        } else {
            icon_given = 1;
        }
    }
    t->code = TK_VAR;
    EvVarRef ref;
    int e = ev_resolve_var_ref(icon, name, title_arg, icon_given, &ref);
    // These errors mark the title between the quotes; any other error marks the whole reference
    // from its start.
    if (e == EVN_ERR_NO_ICON || e == EVN_ERR_TWO_ICONS || e == EVN_ERR_RESERVED_TITLE) {
        return set_error(t, e, title_at, title_len);
    }
    if (e == EVN_ERR_RESERVED) t->code = TK_RESERVED;
    if (e) return set_error(t, e, 0, *consumed);
    // The payload is the resolved reference in binary form, always EV_VARREF_SIZE bytes, whatever
    // the length of the source text.
    ev_varref_write(reinterpret_cast<uint8_t*>(text), ref);
    t->length = EV_VARREF_SIZE;
}

int scan_number(const char* s, char* text, EvScanToken* t, char decimal) {
    int i = 0, o = 0, digits = 0;
    bool real = false;
    auto copy_digits = [&]() {
        while (is_digit(static_cast<unsigned char>(s[i]))) {
            // Digits that no longer fit are dropped but still counted and consumed, so the length
            // test below sees the number's true size.
            if (o < EVS_TEXT_BUFFER - 1) text[o++] = s[i];
            ++digits;
            ++i;
        }
    };
    copy_digits();
    if (s[i] == decimal) {
        real = true;
        // The point is stored as "." whatever the decimal character is: with a comma as decimal,
        // 3,5 gives the text "3.5".
        text[o++] = '.';
        ++i;
        copy_digits();
    }
    if (digits + (real ? 1 : 0) >= EVS_TEXT_BUFFER - 1) set_error(t, EVS_ERR_TOKEN_TOO_LONG, 0, EV_TOKEN_TEXT_MIN);
    // Nine digits reach at most 999999999, which fits a 32-bit integer. Ten may not, so they make
    // a real even without a decimal point; leading zeros count as digits too.
    t->code = real || digits > 9 ? TK_REAL : TK_INT;
    t->length = o;
    return i;
}

// The text between the quotes with its escapes taken.
int scan_string(const char* s, char* text, EvScanToken* t) {
    int i = 1, o = 0;
    while (s[i] != '"') {
        // A string cannot run over a line end. The CR is left unconsumed and becomes the next
        // token.
        if (!s[i] || s[i] == '\r') {
            t->code = TK_BADTOKEN;
            set_error(t, EVS_ERR_QUOTE, 0, 1);
            return i;
        }
        // Stopping two bytes early leaves room for a double-byte pair, which is copied below
        // without a further test.
        if (o >= EVS_TEXT_BUFFER - 2) {
            t->code = TK_BADTOKEN;
            set_error(t, EVS_ERR_TOKEN_TOO_LONG, 0, EV_TOKEN_TEXT_MIN);
            return i;
        }
        if (dbcs_lead(s + i)) {
            text[o++] = s[i++];
            text[o++] = s[i++];
            continue;
        }
        char c = s[i];
        // Only the backslash is skipped; the next round copies the full-width quote as a pair.
        if (c == '\\' && dbcs_lead(s + i + 1) && str_char_to_halfwidth(s + i + 1, kWidthPunct) == '"') {
            ++i;   // a backslash before a full-width double quote: the quote itself
            continue;
        }
        // An unknown escape keeps its backslash: \q is stored as both characters, while \n becomes
        // one.
        if (c == '\\') {
            switch (s[i + 1]) {
                case '"': c = '"'; ++i; break;
                case '\\': c = '\\'; ++i; break;
                case 'r': c = '\r'; ++i; break;
                case 'n': c = '\n'; ++i; break;
                case 't': c = '\t'; ++i; break;
                default: break;
            }
        }
        text[o++] = c;
        ++i;
    }
    const EvCharMap* cm = ev_char_map();
    t->code = cm && cm->needs_mapping && cm->needs_mapping(text, o) ? TK_STRING_MAP : TK_STRING;
    t->length = o;
    return i + 1;
}

// "--" up to a CR, the end or the continuation character; stored as ";"
// and the text after the dashes.
int scan_comment(const char* s, char* text, EvScanToken* t) {
    int i = 2, o = 1;
    // The leading ";" tells a comment from plain blanks, as both can carry the code TK_BLANK. For
    // "--hello" the text is ";hello" with length 6.
    text[0] = ';';
    while (s[i] && s[i] != '\r' && static_cast<unsigned char>(s[i]) != EV_CONTINUATION) {
        int step = dbcs_lead(s + i) ? 2 : 1;
        for (int k = 0; k < step; ++k) {
            if (o < EVS_TEXT_BUFFER - 1) text[o++] = s[i];
            ++i;
        }
    }
    const EvCharMap* cm = ev_char_map();
    t->code = cm && cm->needs_mapping && cm->needs_mapping(text, o) ? TK_COMMENT_MAP : TK_BLANK;
    t->length = o;
    return i;
}

int scan_symbol(const char* s, char* text, EvScanToken* t) {
    // The first character after "#" must be a letter or underscore. For "#12" n is 0, so only the
    // "#" is consumed as a bad token and 12 is scanned next as a number.
    int n = is_name_start(static_cast<unsigned char>(s[1])) ? word_length(s + 1) : 0;
    if (n < 1 || n > 255) {
        t->code = TK_BADTOKEN;
        set_error(t, EVS_ERR_SYMBOL, 0, n + 1);
        return n + 1;
    }
    std::memcpy(text, s + 1, static_cast<size_t>(n));
    t->code = TK_SYMBOL;
    t->length = n;
    return n + 1;
}

// Operators: the token's code and its length in characters; 0 when none.
int scan_operator(const char* s, int* code) {
    char c = s[0], d = s[1];
    switch (c) {
        case '&': *code = TK_AND; return 1;
        case '(': *code = TK_LPAREN; return 1;
        case ')': *code = TK_RPAREN; return 1;
        // The two-character operators are tried before their one-character beginnings, so "**" is
        // not read as two multiplications. Reading s[1] is within the text because s[0] is not its
        // NUL.
        case '*': *code = d == '*' ? TK_POW : TK_MUL; return d == '*' ? 2 : 1;
        case '+': *code = TK_PLUS; return 1;
        case '-': *code = TK_MINUS; return 1;
        case '/': *code = TK_DIV; return 1;
        case ':': *code = d == '=' ? TK_ASSIGN : TK_COLON; return d == '=' ? 2 : 1;
        case '<':
            *code = d == '=' ? TK_LE : d == '>' ? TK_NE : TK_LT;
            return d == '=' || d == '>' ? 2 : 1;
        case '=': *code = TK_EQ; return 1;
        case '>': *code = d == '=' ? TK_GE : TK_GT; return d == '=' ? 2 : 1;
        case '[': *code = TK_LBRACKET; return 1;
        case ']': *code = TK_RBRACKET; return 1;
        case '^': *code = TK_CONCAT; return 1;
        case '|': *code = TK_OR; return 1;
        case '~': *code = TK_NOT; return 1;
        default: return 0;
    }
}

// The continuation character followed only by blanks up to a CR: the bytes
// up to and including the CR and LF; 0 when it is not a continuation.
int continuation_length(const char* s) {
    // Starts behind the continuation character itself. A CR without an LF is enough to end the
    // line.
    int i = 1;
    while (is_blank(static_cast<unsigned char>(s[i]))) ++i;
    if (s[i] != '\r') return 0;
    ++i;
    return s[i] == '\n' ? i + 1 : i;
}

int scan_blanks(const char* s, char* text, EvScanToken* t) {
    int i = 0;
    while (is_blank(static_cast<unsigned char>(s[i]))) ++i;
    // Blanks before a line end or the end of the text make no token of their own: two spaces, CR
    // and LF are one TK_NEWLINE of 4 bytes. A lone LF counts as a blank.
    if (s[i] == '\r') {
        t->code = TK_NEWLINE;
        return s[i + 1] == '\n' ? i + 2 : i + 1;
    }
    if (!s[i]) {
        t->code = TK_END;
        return i;
    }
    int n = i < EVS_TEXT_BUFFER - 1 ? i : EVS_TEXT_BUFFER - 1;
    std::memcpy(text, s, static_cast<size_t>(n));
    t->code = TK_BLANK;
    t->length = n;
    return i;
}

// Every other character: a bad character.
int scan_other(const char* s, char* text, EvScanToken* t, char list_sep) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    // The list separator is tested before the operators, so it wins if it is also an operator
    // character.
    if (c == static_cast<unsigned char>(list_sep)) {
        t->code = TK_LISTSEP;
        return 1;
    }
    int code = 0;
    if (int n = scan_operator(s, &code)) {
        t->code = code;
        return n;
    }
    t->code = TK_BADCHAR;
    int n = dbcs_lead(s) ? 2 : 1;
    std::memcpy(text, s, static_cast<size_t>(n));
    text[n] = 0;
    set_error(t, c == '@' ? EVS_ERR_AT_SIGN : EVS_ERR_OPERATOR, 0, 1);
    return n;
}

}  // namespace

int evscan_is_comment(const char* text) { return text && text[0] == '-' && text[1] == '-' ? 2 : 0; }

// Picks the scanner by the first character and returns the token's code. Each token but the end
// consumes at least one byte, and at the NUL the cursor stays put, so calling until TK_END
// terminates. The text is to be read by t->length, as most scanners write no NUL.
int evscan_next_token(NodeId icon, const char** cursor, char* text, EvScanToken* t, char decimal,
                      char list_sep) {
    if (!decimal) decimal = intl_decimal_char();
    if (!list_sep) list_sep = intl_list_char();
    *t = EvScanToken{TK_END, 0, 0, 0, 0};
    const char* s = *cursor;
    unsigned char c = static_cast<unsigned char>(s[0]);
    int used = 0;
    if (!c) {
        used = 0;
    } else if (c == '\r') {
        t->code = TK_NEWLINE;
        used = s[1] == '\n' ? 2 : 1;
    } else if (c == EV_CONTINUATION && (used = continuation_length(s)) > 0) {
        // Only the continuation character is stored. The line end is consumed with it, so the
        // statement goes on without a TK_NEWLINE.
        text[0] = static_cast<char>(EV_CONTINUATION);
        t->code = TK_BLANK;
        t->length = 1;
    } else if (is_blank(c)) {
        used = scan_blanks(s, text, t);
    } else if (evscan_is_comment(s)) {
        used = scan_comment(s, text, t);
    } else if (is_name_start(c) || c == '@') {
        scan_name(icon, s, text, t, &used);
    } else if (is_digit(c) || (c == static_cast<unsigned char>(decimal) && is_digit(static_cast<unsigned char>(s[1])))) {
        used = scan_number(s, text, t, decimal);
    } else if (c == '"') {
        used = scan_string(s, text, t);
    } else if (c == '#') {
        used = scan_symbol(s, text, t);
    } else {
        used = scan_other(s, text, t, list_sep);
    }
    *cursor = s + used;
    return t->code;
}
