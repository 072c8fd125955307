// Text layer: character classes and the half-width/full-width conversions
// of Japanese text (Shift-JIS codes).  Outside Japanese mode the classes are
// coarse and the conversions leave characters alone.
#include <cstring>

#include "shell/str.h"

namespace {

// ASCII punctuation and its full-width form (lead 0x81 and this trail),
// searched in this order; the first match wins.
struct PunctPair {
    unsigned char ascii, trail;
};
// The double quote stands twice: widening takes the first entry, trail 0x67, while narrowing
// searches by trail and turns both 0x67 and 0x68 into the one ASCII quote. The apostrophe and the
// backquote have no entry, so neither is widened.
const PunctPair kPunct[32] = {
    {' ', 0x40}, {'!', 0x49}, {'#', 0xF2}, {'$', 0x90}, {'%', 0x93}, {'&', 0x95}, {'(', 0x69}, {')', 0x6A},
    {',', 0x43}, {'-', 0x7C}, {'.', 0x44}, {'/', 0x5E}, {':', 0x46}, {';', 0x47}, {'<', 0x83}, {'*', 0x96},
    {'=', 0x81}, {'>', 0x84}, {'?', 0x48}, {'@', 0x97}, {'[', 0x6D}, {'\\', 0x5F}, {']', 0x6E}, {'+', 0x7B},
    {'^', 0x4F}, {'_', 0x51}, {'{', 0x6F}, {'|', 0x62}, {'}', 0x70}, {'~', 0x60}, {'"', 0x67}, {'"', 0x68},
};

// Trail bytes (after lead 0x83) of the full-width forms of the half-width
// katakana 0xA6..0xDD; a value below 0x40 means no conversion.
const unsigned char kKana[56] = {
    0x92, 0x40, 0x42, 0x44, 0x46, 0x48, 0x83, 0x85, 0x87, 0x62, 0x01, 0x41, 0x43, 0x45,
    0x47, 0x49, 0x4A, 0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E, 0x60,
    0x63, 0x65, 0x67, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x70, 0x74, 0x77, 0x7A, 0x7D,
    0x7E, 0x80, 0x81, 0x82, 0x84, 0x86, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8F, 0x93,
};

// The bytes 0xA0..0xDF between the two ranges, the half-width katakana among them, are characters
// of one byte.
bool sjis_lead(unsigned a) { return (a >= 0x80 && a <= 0x9F) || a >= 0xE0; }

bool is_letter(unsigned a) { return (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z'); }

// Control characters count as blanks, and 0x7F falls in with the punctuation.
int ascii_class(unsigned a) {
    if (a <= 32) return 7;
    if (is_letter(a)) return 1;
    if (a >= '0' && a <= '9') return 0x41;
    return 3;
}

// c is the trail byte, or 0 if a is no lead byte or the text ends right after it. A double-byte
// class is 0x80 plus the matching single-byte one: the full-width digit 0x82 0x4F gives 0xC1,
// which is 0x80 | 0x41.
int japanese_class(unsigned a, unsigned c) {
    if (a < 0x80) return ascii_class(a);
    if (a >= 0xA6 && a <= 0xDD) return 4;
    if (!sjis_lead(a)) return 3;   // 0xA0..0xA5, 0xDE, 0xDF
    if (c == 0) return 8;
    if (a == 0x81) return c == 0x40 ? 0x87 : 0x83;
    if (a == 0x82) {
        if ((c >= 0x60 && c <= 0x79) || (c >= 0x81 && c <= 0x9A)) return 0x81;
        if (c >= 0x4F && c <= 0x58) return 0xC1;
        return 0x85;
    }
    if (a == 0x83) return c <= 0x96 ? 0x84 : 0x83;
    if (a == 0x84 || a == 0x87) return 0x83;
    // Below 0x88 only 0x80, 0x85 and 0x86 get this far and stay unclassified; the leads from 0x88
    // up, 0xE0 and beyond included, count as kanji.
    return a < 0x88 ? 0x88 : 0x86;
}

}  // namespace

int str_char_class(const char* pos) {
    if (!pos || !*pos) return 0;
    auto* u = reinterpret_cast<const unsigned char*>(pos);
    // u[0] is not NUL here, so u[1] is at worst the terminator, which japanese_class takes as a
    // missing trail byte.
    if (str_is_japanese_mode()) return japanese_class(u[0], sjis_lead(u[0]) ? u[1] : 0);
    if (!str_is_single_byte(pos)) return 0x88;
    if (u[0] >= 0x80) return 8;
    return ascii_class(u[0]);
}

unsigned str_char_to_fullwidth(const char* pos, int flags) {
    auto* u = reinterpret_cast<const unsigned char*>(pos);
    unsigned a = u[0];
    if (!str_is_japanese_mode()) return str_char_value(pos);
    if (sjis_lead(a) && u[1]) return a | (u[1] << 8);
    // 'A' is 0x41, and 0x41 + 0x1F = 0x60 is the trail byte of its full-width form, so the value
    // is 0x6082.
    if (a >= 'A' && a <= 'Z' && (flags & kWidthLetters)) return 0x82 | ((a + 0x1F) << 8);
    if (a >= 'a' && a <= 'z' && (flags & kWidthLetters)) return 0x82 | ((a - 1) << 8);
    if (a >= '0' && a <= '9' && (flags & kWidthDigits)) return 0x82 | ((a + 0x1F) << 8);
    if (a < 0x80 && (flags & kWidthPunct)) {
        for (const PunctPair& p : kPunct)
            if (p.ascii == a) return 0x81 | (p.trail << 8);
    }
    // The entry for 0xB0 is 0x01, so that byte fails the test and is returned unchanged. 0xB1
    // takes entry 11, 0x41, and becomes 0x4183.
    if (a >= 0xA6 && a <= 0xDD && (flags & kWidthKana) && kKana[a - 0xA6] >= 0x40)
        return 0x83 | (kKana[a - 0xA6] << 8);
    return a;
}

unsigned str_char_to_halfwidth(const char* pos, int flags) {
    auto* u = reinterpret_cast<const unsigned char*>(pos);
    unsigned a = u[0];
    if (!str_is_japanese_mode()) return str_char_value(pos);
    if (a <= 0x7F || (a >= 0xA1 && a <= 0xDF)) return a;
    unsigned c = u[1];
    // This also catches a lead byte at the end of the text: the NUL must not be taken into the
    // value as a trail byte.
    if (c < 0x40) return a;
    unsigned value = a | (c << 8);
    if (a == 0x81) {
        if (!(flags & kWidthPunct)) return value;
        for (const PunctPair& p : kPunct)
            if (p.trail == c) return p.ascii;
        return value;
    }
    // Letters and digits run in ASCII order, so a fixed offset narrows them: 0x60 - 31 = 0x41 'A',
    // 0x81 - 32 = 0x61 'a', 0x4F - 31 = 0x30 '0'.
    if (a == 0x82) {
        if (c >= 0x60 && c <= 0x79) return (flags & kWidthLetters) ? c - 31 : a;
        if (c >= 0x81 && c <= 0x9A) return (flags & kWidthLetters) ? c - 32 : a;
        if (c >= 0x4F && c <= 0x58) return (flags & kWidthDigits) ? c - 31 : a;
        return value;
    }
    // Trail 0x41 is found at i = 11 and gives 0xB1. A voiced katakana such as trail 0x4B is not in
    // the table and stays full-width.
    if (a == 0x83 && (flags & kWidthKana)) {
        for (unsigned i = 0; i < 56; ++i)
            if (kKana[i] == c) return 0xA6 + i;
    }
    return value;
}

namespace {

using Convert = unsigned (*)(const char*, int);

// size counts the terminating NUL. Text that does not fit is cut without notice, and with a size
// of 0 or less dest is not touched.
char* convert_text(const char* text, char* dest, int size, int flags, Convert conv) {
    if (size <= 0) return dest;
    if (!str_dbcs) {
        // Plain copy of at most size - 2 bytes, always terminated.
        size_t n = size >= 2 ? strnlen(text, static_cast<size_t>(size - 2)) : 0;
        std::memmove(dest, text, n);
        dest[n] = 0;
        return dest;
    }
    // Widening may write two bytes for one read, so dest must not overlap text on this path; the
    // plain copy above allows it.
    int n = 0;
    for (const char* p = text; *p; p = str_next_char(p)) {
        unsigned v = conv(p, flags);
        int w = v > 0xFF ? 2 : 1;
        // Stops before a character that would not fit whole. With size 4, "AB" widened keeps only
        // the first character: n is 2, and 2 + 2 exceeds 3.
        if (n + w > size - 1) break;
        dest[n++] = static_cast<char>(v & 0xFF);
        if (w == 2) dest[n++] = static_cast<char>(v >> 8);
    }
    dest[n] = 0;
    return dest;
}

}  // namespace

char* str_to_fullwidth(const char* text, char* dest, int size, int flags) {
    return convert_text(text, dest, size, flags, str_char_to_fullwidth);
}

char* str_to_halfwidth(const char* text, char* dest, int size, int flags) {
    return convert_text(text, dest, size, flags, str_char_to_halfwidth);
}
