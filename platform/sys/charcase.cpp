/*
 * Changes the letter case of NUL-terminated text in place, through byte maps of its code page. The
 * conversion first settles which page applies, then fetches that page's maps, and then either maps
 * each byte or, where the page has lead bytes, walks whole characters. The maps are held per
 * thread for one page at a time, so alternating between pages rebuilds all 256 entries at each
 * switch.
 */
#include "platform/sys/charcase.h"

#include "platform/sys/codepage.h"

namespace pf {
namespace {

// 1252's pairs outside the two accented blocks: lower, upper.
constexpr uint8_t k1252Pairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};

uint8_t upper_1252(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
    // For example 0xE9 becomes 0xC9. Sharp s (0xDF) lies just below the range and 0xFF just above
    // it; the pair table handles the latter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 0x20);
    for (const auto& p : k1252Pairs)
        if (c == p[0]) return p[1];
    return c;
}

uint8_t lower_1252(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 0x20);
    for (const auto& p : k1252Pairs)
        if (c == p[1]) return p[0];
    return c;
}

uint8_t ascii_case(uint8_t c, bool upper) {
    if (upper && c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
    if (!upper && c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
    return c;
}

// Shift-JIS full-width Latin letters: lead 0x82, upper case trail bytes
// 0x60-0x79, lower case 0x81-0x9A.
void fullwidth_case(char* trail, bool upper) {
    auto t = static_cast<uint8_t>(*trail);
    if (upper && t >= 0x81 && t <= 0x9A) *trail = static_cast<char>(t - 0x21);
    if (!upper && t >= 0x60 && t <= 0x79) *trail = static_cast<char>(t + 0x21);
}

// The lead bytes of the code page and its single-byte case maps, kept for
// the page asked last: a conversion is then one table read per byte.
struct PageTable {
    uint32_t code_page = 0;
    bool any_lead = false;
    bool lead[256] = {};
    uint8_t upper[256] = {};
    uint8_t lower[256] = {};
};

const PageTable& page_table(uint32_t cp) {
    thread_local PageTable t;
    // The entry starts at page 0, which convert never asks for because it resolves 0 first, so a
    // thread's first call fills the maps.
    if (t.code_page != cp) {
        t.any_lead = false;
        for (int b = 0; b < 256; ++b) {
            auto c = static_cast<uint8_t>(b);
            t.lead[b] = IsDBCSLeadByteEx(cp, c);
            t.any_lead |= t.lead[b];
            t.upper[b] = cp == 1252 ? upper_1252(c) : ascii_case(c, true);
            t.lower[b] = cp == 1252 ? lower_1252(c) : ascii_case(c, false);
        }
        t.code_page = cp;
    }
    // The reference stays good only until this thread asks for another page, which overwrites the
    // same entry.
    return t;
}

char* convert(char* text, uint32_t code_page, bool upper) {
    if (!text) return text;
    uint32_t cp = code_page ? code_page : GetACP();
    const PageTable& page = page_table(cp);
    const uint8_t* map = upper ? page.upper : page.lower;
    char* p = text;
    if (!page.any_lead) {
        for (; *p; ++p) *p = static_cast<char>(map[static_cast<uint8_t>(*p)]);
        return text;
    }
    for (; *p; ++p) {
        auto c = static_cast<uint8_t>(*p);
        if (page.lead[c]) {
            // A lead byte right before the NUL ends the walk; stepping over its missing trail byte
            // would carry p past the terminator.
            if (!p[1]) break;
            if (cp == 932 && c == 0x82) fullwidth_case(p + 1, upper);
            ++p;
        } else {
            *p = static_cast<char>(map[c]);
        }
    }
    return text;
}

}  // namespace

char* CharUpperA(char* text, uint32_t code_page) { return convert(text, code_page, true); }
char* CharLowerA(char* text, uint32_t code_page) { return convert(text, code_page, false); }

}  // namespace pf
