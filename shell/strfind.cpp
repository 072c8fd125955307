// Text layer: comparing and searching, by character when text is
// double-byte so that a trail byte is never taken for a character.
#include <cstring>

#include "shell/str.h"

namespace {

unsigned char up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Base letters of the accented letters of code page 1252 (0xC0..0xFF), for
// the first level of the locale comparison.
const char kLatinBase[65] =
    "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTs"   // C0..DF
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // E0..FF

struct Weight {
    unsigned base;     // letter without accent or case
    unsigned accent;   // 0 plain, else the byte itself
    unsigned lower;    // 1 lower case (sorts first)
};

Weight weigh(unsigned char c) {
    Weight w{c, 0, 0};
    if (!str_dbcs && c >= 0xC0) {
        unsigned char b = static_cast<unsigned char>(kLatinBase[c - 0xC0]);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            // The accent, the same for both cases of a letter.
            w.accent = (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 0x20u : c;
            c = b;
        }
    }
    if (c >= 'a' && c <= 'z') w.lower = 1;
    w.base = up(c);
    return w;
}

int sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int str_compare_bytes(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) ++x, ++y;
    return *x - *y;
}

int str_compare_bytes_nocase(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && up(*x) == up(*y)) ++x, ++y;
    return up(*x) - up(*y);
}

// The system's locale order in three levels: letters regardless of accent
// and case first, then accents (plain first), then case (lower first,
// skipped with nocase).  Double-byte text compares its bytes at level one.
int str_locale_compare(const char* a, const char* b, int nocase) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    long accent = 0, kase = 0;
    for (;; ++x, ++y) {
        if (!*x || !*y) {
            if (*x || *y) return *x ? 1 : -1;
            break;
        }
        Weight wx = weigh(*x), wy = weigh(*y);
        if (wx.base != wy.base) return wx.base < wy.base ? -1 : 1;
        if (!accent) accent = static_cast<long>(wx.accent) - static_cast<long>(wy.accent);
        if (!kase) kase = static_cast<long>(wy.lower) - static_cast<long>(wx.lower);
    }
    if (accent) return sign(accent);
    return nocase ? 0 : sign(kase);
}

int str_compare(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x < 0x80 && *y < 0x80; ++x, ++y)
        if (*x != *y || !*x) return *x - *y;
    return str_locale_compare(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y), 0);
}

int str_compare_nocase(const char* a, const char* b) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x < 0x80 && *y < 0x80; ++x, ++y)
        if (up(*x) != up(*y) || !*x) return up(*x) - up(*y);
    return str_locale_compare(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y), 1);
}

int str_compare_n(const char* a, const char* b, int n) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (int i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] - y[i];
        if (!x[i]) break;
    }
    return 0;
}

int str_char_equal(const char* a, const char* b) {
    if (!*a || !*b) return 0;
    int wa = str_is_single_byte(a) ? 1 : 2;
    int wb = str_is_single_byte(b) ? 1 : 2;
    if (wa != wb) return 0;
    return std::memcmp(a, b, static_cast<size_t>(wa)) == 0;
}

int str_char_equal_locale(const char* a, const char* b, int flag) {
    if (!*a || !*b) return 0;
    int wa = str_is_single_byte(a) ? 1 : 2;
    int wb = str_is_single_byte(b) ? 1 : 2;
    if (wa == wb || !flag) return str_char_equal(a, b);
    char ta[3] = {a[0], wa == 2 ? a[1] : '\0', '\0'};
    char tb[3] = {b[0], wb == 2 ? b[1] : '\0', '\0'};
    return str_locale_compare(ta, tb, 0) == 0;
}

int str_char_in_set(const char* pos, const char* set) {
    if (!*pos) return 0;
    // One byte per character: every character of the set is one byte too.
    if (!str_dbcs) return std::strchr(set, static_cast<unsigned char>(*pos)) != nullptr;
    for (const char* s = set; *s; s = str_next_char(s))
        if (str_char_equal(pos, s)) return 1;
    return 0;
}

namespace {

// Whether the character at p is ch: a byte below 256, or a double-byte
// value (lead byte low).
bool char_is(const char* p, unsigned ch) { return str_char_value(p) == ch; }

}  // namespace

const char* str_find_char(const char* text, unsigned ch) {
    if (!str_dbcs) return std::strchr(text, static_cast<int>(ch & 0xFF));
    for (const char* p = text;; p = str_next_char(p)) {
        if (char_is(p, ch)) return p;
        if (!*p) return nullptr;
    }
}

const char* str_find_last_char(const char* text, unsigned ch) {
    if (!str_dbcs) return std::strrchr(text, static_cast<int>(ch & 0xFF));
    const char* last = nullptr;
    for (const char* p = text;; p = str_next_char(p)) {
        if (char_is(p, ch)) last = p;
        if (!*p) return last;
    }
}

const char* str_find_any(const char* text, const char* set) {
    if (!str_dbcs) {
        const char* p = text + std::strcspn(text, set);
        return *p ? p : nullptr;
    }
    for (const char* p = text; *p; p = str_next_char(p))
        if (str_char_in_set(p, set)) return p;
    return nullptr;
}

const char* str_find_string(const char* text, const char* sought) {
    if (!str_dbcs) return std::strstr(text, sought);
    size_t n = std::strlen(sought);
    for (const char* p = text;; p = str_next_char(p)) {
        if (std::strncmp(p, sought, n) == 0) return p;
        if (!*p) return nullptr;
    }
}

namespace {
char* g_token_next = nullptr;   // where the next str_tokenize(nullptr) goes on
}

char* str_tokenize(char* text, const char* delimiters) {
    char* p = text ? text : g_token_next;
    if (!p) return nullptr;
    while (*p && str_char_in_set(p, delimiters)) p = const_cast<char*>(str_next_char(p));
    if (!*p) {
        g_token_next = nullptr;
        return nullptr;
    }
    char* start = p;
    while (*p && !str_char_in_set(p, delimiters)) p = const_cast<char*>(str_next_char(p));
    if (*p) {
        char* next = const_cast<char*>(str_next_char(p));
        *p = 0;
        g_token_next = next;
    } else {
        g_token_next = p;
    }
    return start;
}
