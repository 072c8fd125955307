// The text matcher's character tests, words and the small text edits it
// makes on patterns and titles.
#include <cctype>
#include <cstring>

#include "interact/match.h"
#include "interact/matchint.h"
#include "present/edlayout.h"
#include "present/edsel.h"
#include "script/evscan.h"
#include "shell/str.h"

namespace {

// Double-byte words end where the editor's word stepping ends them: by
// character class, with other characters folded into letters.
constexpr int kWordRule = ED_STEP_CLASSES | ED_STEP_FOLD_OTHER;

int ascii_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Lowest 6 bits of the character class: the kind without its width.
int kind_of(const char* p) { return str_char_class(p) & 0x3F; }

}  // namespace

// Gives 2 only if a nonzero trail byte follows within the span, so a step from inside the span
// never passes its end or a terminator. A lead byte cut off at the end counts as 1.
int match_char_len(const char* p, const char* end) {
    return str_dbcs && p + 1 < end && str_is_lead_byte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
}

int match_space_at(const char* p, const char* end) {
    if (p >= end) return 0;
    if (ascii_space(static_cast<unsigned char>(*p))) return 1;
    if (!str_dbcs || match_char_len(p, end) != 2) return 0;
    // A double-byte space counts if its half-width form is a blank.
    return str_char_to_halfwidth(p, kWidthLetters | kWidthDigits | kWidthPunct) == ' ';
}

int match_punct_at(const char* p, const char* end) {
    if (p >= end) return 0;
    // A lead byte cut off from its trail byte is no punctuation.
    if (str_dbcs && match_char_len(p, end) == 1 && str_is_lead_byte(static_cast<unsigned char>(*p))) return 0;
    return match_is_punct(p);
}

int match_same_char(const char* t, int tlen, const char* p, int plen, int ignore_case) {
    // Characters of different width are unequal, even with case ignored.
    if (tlen != plen) return 0;
    if (t[0] == p[0] && (tlen == 1 || t[1] == p[1])) return 1;
    if (!ignore_case) return 0;
    const auto a = static_cast<unsigned char>(t[0]), b = static_cast<unsigned char>(p[0]);
    // Plain ASCII folds without the locale; other characters are compared through terminated
    // copies, since t and p point into longer text.
    if (tlen == 1 && a < 0x80 && b < 0x80) return std::toupper(a) == std::toupper(b);
    const char x[3] = {t[0], tlen == 2 ? t[1] : '\0', '\0'};
    const char y[3] = {p[0], plen == 2 ? p[1] : '\0', '\0'};
    return str_locale_compare(x, y, 1) == 0;
}

int match_is_space(const char* p) {
    if (!p || !*p) return 0;
    return match_space_at(p, p + std::strlen(p));
}

int match_is_boundary(const char* p) {
    // Null and the end of the text are boundaries, although match_is_space answers 0 for both.
    if (!p || !*p) return 1;
    if (match_is_space(p) || match_is_punct(p)) return 1;
    return str_dbcs && !str_is_single_byte(p) ? 1 : 0;
}

int match_is_whole_word(const char* text, const char* start, const char* end) {
    // On a single-byte code page only the end is tested; what precedes start is not looked at.
    if (!str_dbcs) return end > start && match_is_boundary(end) ? 1 : 0;
    if (!text || !start || !end || end <= start || start < text) return 0;
    const char* last = str_prev_char(start, end, 0);
    // On a double-byte code page a change of character kind also ends a word, so neighbours of
    // different kinds are separate words without a space between them.
    const bool end_ok = !*end || match_is_space(end) || match_is_punct(end) || kind_of(end) != kind_of(last);
    if (!end_ok) return 0;
    // Must come before the step back, as there is no character before the start of the text.
    if (start == text) return 1;
    const char* before = str_prev_char(text, start, 0);
    return match_is_space(before) || match_is_punct(before) || kind_of(before) != kind_of(start) ? 1 : 0;
}

int match_is_all_punct(const char* span, int length) {
    const char* end = span + length;
    for (const char* p = span; p < end; p += match_char_len(p, end))
        if (!match_punct_at(p, end)) return 0;
    // An empty span also gives 1.
    return 1;
}

const char* match_next_word(const char* text, const char* end, int* length) {
    *length = 0;
    if (!text || !end) return nullptr;
    const char* p = text;
    while (p < end && *p && match_space_at(p, end)) p += match_char_len(p, end);
    if (p >= end || !*p) return nullptr;
    const char* q = p;
    if (!str_dbcs) {
        while (q < end && *q && !ascii_space(static_cast<unsigned char>(*q))) ++q;
    } else {
        // The editor's stepping works in offsets, so it is given the rest of the text from p with
        // position 0, and its result is added to p.
        const int n = static_cast<int>(end - p);
        q = p + ed_step_word(p, 0, n, kWordRule);
        // The editor's stepping knows only blanks as spaces: a tab or line
        // end inside its step ends the word too.
        for (const char* r = p; r < q; r += match_char_len(r, end))
            if (!*r || match_space_at(r, end)) {
                q = r;
                break;
            }
        // Ensures a word of at least one character. Callers continue at w + length, so a zero
        // length would keep them at the same place forever.
        if (q <= p) q = p + match_char_len(p, end);
    }
    *length = static_cast<int>(q - p);
    return p;
}

int match_count_words(const char* text) {
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    int n = 0, len = 0;
    for (const char* w = match_next_word(text, end, &len); w; w = match_next_word(w + len, end, &len)) ++n;
    return n;
}

void match_strip_comment(char* text) {
    if (!text) return;
    const char* end = text + std::strlen(text);
    const char* in = text;
    char* out = text;
    while (in < end && out - text < MATCH_PATTERN_LIMIT + 1) {
        // Tested before the comment check, so an escaped comment mark stays as text.
        if (*in == '\\') {
            // The escaped character is kept whatever it is; a backslash
            // that ends the title escapes nothing and goes.
            if (++in >= end) break;
        } else if (evscan_is_comment(in)) {
            break;
        }
        const int w = match_char_len(in, end);
        // Stops before a character that would not fit whole: with 409 bytes written, a two-byte
        // character would make 411 against a limit of 410.
        if (out - text + w > MATCH_PATTERN_LIMIT + 1) break;
        std::memmove(out, in, static_cast<size_t>(w));
        out += w;
        in += w;
    }
    *out = 0;
}

void match_remove_char(char* text, char c) {
    if (!text) return;
    // The end is fixed before any byte moves. As out never passes in, the unread text stays intact
    // while it is compacted in place.
    const char* end = text + std::strlen(text);
    char* out = text;
    for (const char* in = text; in < end;) {
        const int w = match_char_len(in, end);
        // The width test protects double-byte characters: a trail byte equal to c is not taken for
        // c.
        if (!(w == 1 && *in == c)) {
            std::memmove(out, in, static_cast<size_t>(w));
            out += w;
        }
        in += w;
    }
    *out = 0;
}

const char* match_find_unescaped(const char* text, char c) {
    if (!text) return nullptr;
    const char* end = text + std::strlen(text);
    for (const char* p = text; p < end;) {
        const int w = match_char_len(p, end);
        if (w == 1 && *p == c) return p;
        if (w == 1 && *p == '\\' && p + 1 < end) {
            // Steps over the backslash and the whole character after it, of one byte or two.
            // Searching a\|b|c for a bar therefore gives the one at offset 4, not the one at 2. A
            // backslash at the very end is passed as an ordinary character.
            p += 1 + match_char_len(p + 1, end);
            continue;
        }
        p += w;
    }
    return nullptr;
}
