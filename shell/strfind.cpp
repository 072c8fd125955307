// Text layer: comparing and searching, by character when text is
// double-byte so that a trail byte is never taken for a character.
#include <cstring>

#include "platform/sys/charcase.h"
#include "shell/str.h"

namespace {

unsigned char up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Base letters of the letters of code page 1252 beyond ASCII, by byte from
// 0x80, for the first level of the locale comparison ('\0': none).  The
// ligature \x8C/\x9C sorts with O.
const char kLatinBase[129] =
    "\0\0\0\0\0\0\0\0\0\0S\0O\0Z\0"      // 80..8F
    "\0\0\0\0\0\0\0\0\0\0s\0o\0zY"        // 90..9F
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // A0..AF
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // B0..BF
    "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTs"   // C0..DF
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // E0..FF

struct Weight {
    unsigned base;     // letter without accent or case
    unsigned accent;   // 0 plain, else the letter's lower-case byte
    unsigned lower;    // 1 lower case (sorts first)
};

// The weights of the single-byte characters of one code page.  Case pairs
// are the code page's own (pf::CharLowerA), so that ignoring case here
// folds exactly the letters that the case functions convert: in 1252 the
// accented letters and the pairs outside their block (0x8A/0x9A,
// 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF); elsewhere ASCII alone.
struct WeightPage {
    unsigned weighed = 0;   // the code page weighed, plus 1 (0: none yet)
    Weight w[256] = {};
};

Weight weigh_byte(unsigned char c, unsigned cp) {
    Weight w{c, 0, 0};
    if (cp == 1252 && c >= 0x80) {
        const auto b = static_cast<unsigned char>(kLatinBase[c - 0x80]);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            // The accent, the same for both cases of a letter.
            char one[2] = {static_cast<char>(c), 0};
            pf::CharLowerA(one, cp);
            w.accent = static_cast<unsigned char>(one[0]);
            c = b;
        }
    }
    if (c >= 'a' && c <= 'z') w.lower = 1;
    w.base = up(c);
    return w;
}

const WeightPage& weight_page() {
    static WeightPage page;
    // A double-byte code page weighs its single bytes as ASCII.
    const unsigned cp = str_dbcs ? 0 : str_get_code_page();
    if (page.weighed != cp + 1) {
        for (int c = 0; c < 256; ++c) page.w[c] = weigh_byte(static_cast<unsigned char>(c), cp);
        page.weighed = cp + 1;
    }
    return page;
}

// The weight of the character at p and its length.  A double-byte
// character weighs as its lead byte then its trail byte, the trail byte of
// an upper-case letter (the full-width Latin letters of 932) in its
// lower-case form; its other bytes are never folded.
int weigh(const unsigned char* p, Weight out[2]) {
    if (str_dbcs && str_is_lead_byte(p[0]) && p[1]) {
        char two[3] = {static_cast<char>(p[0]), static_cast<char>(p[1]), 0};
        pf::CharUpperA(two, str_get_code_page());
        const auto folded = static_cast<unsigned char>(two[1]);
        out[0] = Weight{p[0], 0, 0};
        out[1] = Weight{folded, 0, folded != p[1] ? 1u : 0u};
        return 2;
    }
    out[0] = weight_page().w[p[0]];
    return 1;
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
// skipped with nocase).  Double-byte text compares its bytes at level one,
// by character, so that a trail byte is never taken for a letter.
int str_locale_compare(const char* a, const char* b, int nocase) {
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    long accent = 0, kase = 0;
    Weight wx[2], wy[2];
    int nx = 0, ny = 0, ix = 0, iy = 0;
    for (;;) {
        if (ix == nx) {
            if (!*x) nx = 0;
            else nx = weigh(x, wx), x += nx;
            ix = 0;
        }
        if (iy == ny) {
            if (!*y) ny = 0;
            else ny = weigh(y, wy), y += ny;
            iy = 0;
        }
        if (!nx || !ny) {
            if (nx || ny) return nx ? 1 : -1;
            break;
        }
        const Weight& u = wx[ix++];
        const Weight& v = wy[iy++];
        if (u.base != v.base) return u.base < v.base ? -1 : 1;
        if (!accent) accent = static_cast<long>(u.accent) - static_cast<long>(v.accent);
        if (!kase) kase = static_cast<long>(v.lower) - static_cast<long>(u.lower);
    }
    if (accent) return sign(accent);
    return nocase ? 0 : sign(kase);
}

int str_fold_char(const char* p, char out[2]) {
    Weight w[2];
    const int n = *p ? weigh(reinterpret_cast<const unsigned char*>(p), w) : 1;
    out[0] = p[0];
    if (n == 2) {
        out[1] = static_cast<char>(w[1].base);
        return 2;
    }
    // The lower-case form: the accent byte of a letter beyond ASCII.
    if (w[0].accent) out[0] = static_cast<char>(w[0].accent);
    else if (w[0].base >= 'A' && w[0].base <= 'Z') out[0] = static_cast<char>(w[0].base + ('a' - 'A'));
    return 1;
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
