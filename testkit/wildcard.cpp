/*
 * Matches text against patterns with * and ?, finds and counts words separated by blanks, and
 * installs these functions as script services. Text is stepped through in characters of one or two
 * bytes, so that a match does not split a two-byte character. The matchers return pointers into
 * the caller's text, or null when nothing is found.
 */
#include "testkit/wildcard.h"

#include <cstring>

#include "script/sfsvc.h"
#include "shell/str.h"

namespace {

// A lead byte at the very end, or before a zero byte, counts as one, which keeps a step from
// passing end.
int char_len(const char* p, const char* end) {
    return str_is_lead_byte(static_cast<unsigned char>(*p)) && p + 1 < end && p[1] ? 2 : 1;
}

// Matches the pattern up to its next "*" (or end) at *t; advances both.
bool match_segment(const char** t, const char* end, const char** p) {
    const char* tt = *t;
    const char* pp = *p;
    while (*pp && *pp != '*') {
        if (tt >= end) return false;
        int tl = char_len(tt, end);
        if (*pp == '?') {
            ++pp;
        } else {
            // A backslash makes the next character literal, so \* matches a star; a pattern that
            // ends in a lone backslash fails here.
            if (*pp == '\\' && !*++pp) return false;
            int pl = str_is_lead_byte(static_cast<unsigned char>(*pp)) && pp[1] ? 2 : 1;
            if (pl != tl || std::memcmp(pp, tt, static_cast<size_t>(tl)) != 0) return false;
            pp += pl;
        }
        tt += tl;
    }
    *t = tt;
    *p = pp;
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The segments between stars are found left to right, each at its first
// place: a later star can always take more, so the first place is the
// shortest match whenever any exists.
const char* tk_match_wildcard(const char* text, const char* end, const char* pattern, int, int, int) {
    const char* t = text;
    const char* p = pattern;
    // The part before the first star must match at the start of the text; only later parts may be
    // moved along it.
    if (!match_segment(&t, end, &p)) return nullptr;
    while (*p) {
        while (*p == '*') ++p;
        if (!*p) return end;
        for (;;) {
            if (t >= end) return nullptr;
            const char* tt = t;
            const char* pp = p;
            if (match_segment(&tt, end, &pp)) {
                t = tt;
                p = pp;
                break;
            }
            t += char_len(t, end);
        }
    }
    // The match may stop before end: a*c on abcbc returns the place after the first c, offset 3.
    return t;
}

const char* tk_match_next_word(const char* text, const char* end, int* length) {
    const char* p = text;
    while (p < end && is_blank(*p)) ++p;
    if (p >= end) return nullptr;
    const char* w = p;
    while (p < end && !is_blank(*p)) p += char_len(p, end);
    *length = static_cast<int>(p - w);
    return w;
}

int tk_match_count_words(const char* text) {
    const char* end = text + std::strlen(text);
    int n = 0, len = 0;
    for (const char* w = tk_match_next_word(text, end, &len); w; w = tk_match_next_word(w + len, end, &len)) ++n;
    return n;
}

void tk_install_matcher() {
    SfServices s;
    s.match_wildcard = tk_match_wildcard;
    s.match_next_word = tk_match_next_word;
    s.match_count_words = tk_match_count_words;
    evsf_set_services(&s);
}
