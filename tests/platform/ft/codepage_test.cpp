// Code pages: bytes to characters and Unicode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/ft/fontdefs.h"

using namespace pf;

namespace {

// Checks how bytes are split into characters and mapped to Unicode, and how a character set picks
// its code page. Table rows pair a code page and bytes with the expected values, and decode walks
// the bytes by repeated calls to cp_next_char. The other tests call the functions directly for
// double-byte codes, lead-byte ranges and the ANSI code page. That last setting is shared, so the
// test that changes it puts it back.
struct DecodeCase {
    UINT cp;
    // Built from a literal, so it ends at the first zero byte; a case holding one would need an
    // explicit length.
    std::string bytes;
    std::vector<uint32_t> unicode;   // one per character
};

std::vector<uint32_t> decode(UINT cp, const std::string& s) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int pos = 0, len = static_cast<int>(s.size());
    while (pos < len) {
        // Preset to a value no case expects, so a call that leaves it unwritten fails the
        // comparison.
        uint32_t u = 0xFFFFFFFF;
        int n = cp_next_char(cp, p + pos, len - pos, nullptr, &u);
        // Without this stop a call that consumes nothing would loop for ever; the result is then
        // too short and the comparison fails.
        if (n <= 0) break;
        out.push_back(u);
        pos += n;
    }
    return out;
}

}  // namespace

TEST(CodePage, DecodesCharactersOfEachCodePage) {
    // The symbol code page adds 0xF000 to the byte, so 0x41 gives 0xF041. In the stray
    // continuation case "\x80" and "a" are separate literals because the hex escape would
    // otherwise take the a as another digit.
    const DecodeCase cases[] = {
        {1252, "A\xE9", {0x41, 0xE9}},
        {1252, "\x80\x93\x94\x85", {0x20AC, 0x201C, 0x201D, 0x2026}},
        {1252, "\x8A\x9F\x99", {0x0160, 0x0178, 0x2122}},
        {1252, "\x81\x8D\x9D", {0x81, 0x8D, 0x9D}},           // unassigned: the C1 control
        {932, "\x82\xA0\x82\xA2", {0x3042, 0x3044}},          // hiragana a, i
        {932, "\x88\x9F", {0x4E9C}},                          // first kanji of level 1
        {932, "A\x81\x40Z", {0x41, 0x3000, 0x5A}},            // ideographic space between ASCII
        {932, "\xB1\xDF", {0xFF71, 0xFF9F}},                  // half-width katakana are single bytes
        {932, "\x82", {0}},                                   // a lead byte at the end stands alone
        {932, "\x82\x20", {0}},                               // lead + a byte that is no trail: one unknown character
        {CP_SYMBOL, "\x41\xE0", {0xF041, 0xF0E0}},
        {437, "\x80\xDB", {0x00C7, 0x2588}},
        {CP_UTF8, "A\xD0\x94\xE8\xA1\xA8\xF0\x9F\x98\x80", {0x41, 0x0414, 0x8868, 0x1F600}},
        // Malformed bytes are one replacement character each: a stray
        // continuation, a cut sequence, an overlong form, a surrogate.
        {CP_UTF8, "\x80" "a", {0xFFFD, 0x61}},
        {CP_UTF8, "\xE8\xA1", {0xFFFD, 0xFFFD}},
        {CP_UTF8, "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {CP_UTF8, "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.cp, c.bytes), c.unicode) << "code page " << c.cp;
}

TEST(CodePage, DoubleByteCodesAndLeadBytes) {
    const uint8_t s[] = {0x82, 0xA0, 0x41};
    UINT code = 0;
    EXPECT_EQ(cp_next_char(932, s, 3, &code, nullptr), 2);
    // The lead byte is the high half and the trail byte the low half: 0x82 and 0xA0 make 0x82A0.
    EXPECT_EQ(code, 0x82A0u);
    EXPECT_EQ(cp_next_char(1252, s, 3, &code, nullptr), 1);
    EXPECT_EQ(code, 0x82u);
    EXPECT_EQ(cp_next_char(932, s, 0, &code, nullptr), 0);
    // These are the ends of the two lead-byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC; the next line
    // tries the values just outside them.
    for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(cp_is_lead_byte(932, BYTE(b))) << b;
    for (int b : {0x40, 0x80, 0xA0, 0xDF, 0xFD}) EXPECT_FALSE(cp_is_lead_byte(932, BYTE(b))) << b;
    EXPECT_FALSE(cp_is_lead_byte(1252, 0x82));
    EXPECT_EQ(cp_to_unicode(932, 0x889F), 0x4E9Cu);
    EXPECT_EQ(cp_to_unicode(1252, 0x889F), 0u) << "no double-byte codes on a single-byte code page";
}

TEST(CodePage, CharacterSetsChooseTheCodePage) {
    // The DEFAULT_CHARSET answer below follows this setting, so the test stops here if it starts
    // from another code page.
    ASSERT_EQ(cp_acp(), 1252u);
    EXPECT_EQ(cp_from_charset(ANSI_CHARSET), 1252u);
    EXPECT_EQ(cp_from_charset(DEFAULT_CHARSET), 1252u);
    EXPECT_EQ(cp_from_charset(SYMBOL_CHARSET), CP_SYMBOL);
    EXPECT_EQ(cp_from_charset(SHIFTJIS_CHARSET), 932u);
    EXPECT_EQ(cp_from_charset(OEM_CHARSET), 437u);
    EXPECT_EQ(cp_from_charset(UTF8_CHARSET), CP_UTF8);
    EXPECT_EQ(cp_charset_of(CP_UTF8), UTF8_CHARSET);
    EXPECT_EQ(cp_from_charset(204), 1252u);
    ASSERT_EQ(cp_set_acp(932), 0);
    EXPECT_EQ(cp_from_charset(DEFAULT_CHARSET), 932u);
    EXPECT_NE(cp_set_acp(1251), 0);
    EXPECT_EQ(cp_acp(), 932u) << "a refused code page changes nothing";
    // The setting outlives the test, so it is restored for whatever runs next.
    ASSERT_EQ(cp_set_acp(1252), 0);
}
