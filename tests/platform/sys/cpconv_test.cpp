// Code page text to UTF-8 and back, for the default page 1252 and for
// Shift-JIS (932).
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/codepage.h"

namespace {

struct Both {
    uint32_t page;
    const char* text;   // in the code page
    const char* utf8;
};

TEST(CodePageConversion, RoundTripsBothWays) {
    const Both cases[] = {
        {1252, "plain ASCII", "plain ASCII"},
        {1252, "caf\xE9", "caf\xC3\xA9"},
        {1252, "\xC9T\xC9", "\xC3\x89T\xC3\x89"},
        {1252, "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {1252, "\x9F\xFF\xA0", "\xC5\xB8\xC3\xBF\xC2\xA0"},
        // The five unassigned bytes stand for the controls of their number.
        {1252, "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {932, "plain\\ASCII", "plain\\ASCII"},
        {932, "\x82\xA0", "\xE3\x81\x82"},                    // hiragana A
        {932, "\x83\x5C\x95\x5C", "\xE3\x82\xBD\xE8\xA1\xA8"},   // trail bytes that look like '\'
        {932, "\x83\x7C", "\xE3\x83\x9D"},                    // ... and like '|'
        {932, "\x82\x60\x82\x81", "\xEF\xBC\xA1\xEF\xBD\x81"},   // full-width A and a
        {932, "\xB1", "\xEF\xBD\xB1"},                        // half-width katakana A
        {932, "\x80", "\xC2\x80"},
    };
    for (const Both& c : cases) {
        bool exact = false;
        EXPECT_EQ(pf::codepage_to_utf8(c.text, c.page, &exact), c.utf8) << c.page << " " << c.text;
        EXPECT_TRUE(exact) << c.text;
        exact = false;
        EXPECT_EQ(pf::codepage_from_utf8(c.utf8, c.page, &exact), c.text) << c.page << " " << c.utf8;
        EXPECT_TRUE(exact) << c.utf8;
    }
}

// Every byte of 1252 survives the trip to UTF-8 and back.
TEST(CodePageConversion, Every1252ByteComesBack) {
    for (int b = 1; b < 256; b++) {
        std::string one(1, static_cast<char>(b));
        bool there = false, back = false;
        std::string utf8 = pf::codepage_to_utf8(one, 1252, &there);
        EXPECT_EQ(pf::codepage_from_utf8(utf8, 1252, &back), one) << b;
        EXPECT_TRUE(there && back) << b;
    }
}

// Every byte of 1252 is the character the page's standard gives it: the
// byte's own number, but for 0x80-0x9F (whose five unassigned bytes stand
// for the control characters of the same number), both ways.
TEST(CodePageConversion, Every1252ByteIsItsStandardCharacter) {
    const uint32_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (int b = 1; b < 256; b++) {
        const uint32_t want = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : static_cast<uint32_t>(b);
        const std::string utf8 = pf::codepage_to_utf8(std::string(1, static_cast<char>(b)), 1252);
        uint32_t got = 0;
        EXPECT_EQ(pf::utf8_char(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), &got), utf8.size()) << b;
        EXPECT_EQ(got, want) << b;
        EXPECT_EQ(pf::codepage_from_utf8(utf8, 1252), std::string(1, static_cast<char>(b))) << b;
    }
}

// Every character 932 defines converts back to a code for the same
// character; a character held twice comes back in its usual code.
TEST(CodePageConversion, Every932CharacterComesBack) {
    int defined = 0;
    for (int lead = 0x81; lead <= 0xFC; lead++) {
        if (!pf::IsDBCSLeadByteEx(932, static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; trail++) {
            std::string two{static_cast<char>(lead), static_cast<char>(trail)};
            bool there = false, back = false;
            std::string utf8 = pf::codepage_to_utf8(two, 932, &there);
            if (!there) continue;
            defined++;
            std::string again = pf::codepage_from_utf8(utf8, 932, &back);
            EXPECT_TRUE(back) << std::hex << lead << " " << trail;
            EXPECT_EQ(pf::codepage_to_utf8(again, 932), utf8) << std::hex << lead << " " << trail;
        }
    }
    EXPECT_GT(defined, 7000);   // JIS X 0208 and the platform's extensions
    EXPECT_EQ(pf::codepage_to_utf8("\x87\x90", 932), "\xE2\x89\x92");
    EXPECT_EQ(pf::codepage_from_utf8("\xE2\x89\x92", 932), "\x81\xE0");
    EXPECT_EQ(pf::codepage_to_utf8("\xED\x40", 932), "\xE7\xBA\x8A");
    EXPECT_EQ(pf::codepage_from_utf8("\xE7\xBA\x8A", 932), "\xFA\x5C");
}

struct Lossy {
    uint32_t page;
    const char* from;
    const char* to;
};

TEST(CodePageConversion, WhatThePageCannotHoldBecomesTheDefaultCharacter) {
    const Lossy cases[] = {
        {1252, "\xE3\x81\x82", "?"},              // hiragana
        {1252, "a\xD0\x96z", "a?z"},              // Cyrillic
        {1252, "\xF0\x9F\x98\x80!", "?!"},        // beyond the BMP
        {932, "caf\xC3\xA9", "caf?"},
        {932, "\xC2\xA5", "?"},                   // yen: never the look-alike '\'
        {932, "\xE2\x80\xBE", "?"},               // overline: never '~'
    };
    for (const Lossy& c : cases) {
        bool exact = true;
        EXPECT_EQ(pf::codepage_from_utf8(c.from, c.page, &exact), c.to) << c.page << " " << c.from;
        EXPECT_FALSE(exact) << c.from;
    }
}

TEST(CodePageConversion, MalformedUtf8BytesBecomeTheDefaultCharacter) {
    const Lossy cases[] = {
        {0, "a\xFF" "b", "a?b"},
        {0, "\x80", "?"},                          // a lone continuation byte
        {0, "x\xE2\x82", "x??"},                   // cut short
        {0, "\xE2\x82z", "??z"},
        {0, "\xC0\xAF", "??"},                     // overlong '/'
        {0, "\xE0\x80\xAF", "???"},                // overlong, three bytes
        {0, "\xED\xA0\x80", "???"},                // a surrogate
        {0, "\xF4\x90\x80\x80", "????"},           // past U+10FFFF
    };
    for (uint32_t page : {1252u, 932u}) {
        for (const Lossy& c : cases) {
            bool exact = true;
            EXPECT_EQ(pf::codepage_from_utf8(c.from, page, &exact), c.to) << page << " " << c.from;
            EXPECT_FALSE(exact) << c.from;
        }
    }
}

TEST(CodePageConversion, MalformedCodePageTextBecomesTheDefaultCharacter) {
    const Lossy cases[] = {
        {932, "ab\x82", "ab?"},          // a lead byte with nothing after it
        {932, "\x85\x40z", "?z"},        // a pair no character has
        {932, "\xA0", "?"},
    };
    for (const Lossy& c : cases) {
        bool exact = true;
        EXPECT_EQ(pf::codepage_to_utf8(c.from, c.page, &exact), c.to) << c.from;
        EXPECT_FALSE(exact) << c.from;
    }
}

// Page 0 is the system's; a page this layer does not know holds ASCII.
TEST(CodePageConversion, TheSystemPageAndUnknownPages) {
    ASSERT_EQ(pf::codepage_set_system(932), 1);
    EXPECT_EQ(pf::codepage_from_utf8("\xE3\x81\x82"), "\x82\xA0");
    EXPECT_EQ(pf::codepage_to_utf8("\x82\xA0"), "\xE3\x81\x82");
    ASSERT_EQ(pf::codepage_set_system(1252), 1);
    EXPECT_EQ(pf::codepage_from_utf8("caf\xC3\xA9"), "caf\xE9");
    pf::codepage_set_system(0);
    bool exact = true;
    EXPECT_EQ(pf::codepage_from_utf8("ok\xC3\xA9", 65001, &exact), "ok?");
    EXPECT_FALSE(exact);
}

TEST(CodePageText, CharactersAndCaseFollowThePage) {
    // 932: a lead byte and its trail are one character.
    EXPECT_EQ(pf::codepage_next("\x83\x5Cx", 0, 932), 2u);
    EXPECT_EQ(pf::codepage_next("\x83\x5Cx", 2, 932), 3u);
    EXPECT_EQ(pf::codepage_next("\x83", 0, 932), 1u);   // a lead byte at the end stands alone
    EXPECT_EQ(pf::codepage_next("\x83\x5C", 0, 1252), 1u);
    struct Case {
        uint32_t page;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {1252, "ReadMe.TXT", "readme.txt", 0},
        {1252, "\xE9.TXT", "\xE9.txt", 0},
        {1252, "\xC9", "\xE9", 0},                  // accented letters have case too
        {1252, "\x8A\x9F", "\x9A\xFF", 0},
        {1252, "\xD7", "\xF7", -1},                 // the multiplication and division signs are no pair
        {1252, "\xDF", "SS", 1},                    // sharp s has no upper case, nor two letters
        {1252, "a_", "aB", -1},                    // as lower case: '_' before 'b'
        {1252, "ab", "abc", -1},
        {932, "\x83\x41", "\x83\x61", -1},         // trail bytes are not letters
        {932, "\x82\x60x", "\x82\x60X", 0},
        {932, "\x82\x60", "\x82\x81", 0},        // full-width Latin letters have case
        {932, "\xC9", "\xE9", -1},                 // half-width katakana have none
        {932, "\x83\x5C", "\x83\x5C", 0},
    };
    for (const Case& c : cases) {
        int r = pf::codepage_compare_nocase(c.a, c.b, c.page);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = pf::codepage_compare_nocase(c.b, c.a, c.page);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

}  // namespace
