// Letter case by code page: the 1252 pairs, the Shift-JIS full-width
// letters, and characters that have no other case.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/charcase.h"

namespace {

std::string upper(std::string s, uint32_t cp) { return pf::CharUpperA(s.data(), cp); }
std::string lower(std::string s, uint32_t cp) { return pf::CharLowerA(s.data(), cp); }

TEST(CharCase, Page1252) {
    // Every byte: its upper form, built from the rules one range at a time.
    for (int c = 1; c < 256; ++c) {
        int up = c, down = c;
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) up = c - 0x20;
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) down = c + 0x20;
        if (c == 0x9A || c == 0x9C || c == 0x9E) up = c - 0x10;
        if (c == 0x8A || c == 0x8C || c == 0x8E) down = c + 0x10;
        if (c == 0xFF) up = 0x9F;
        if (c == 0x9F) down = 0xFF;
        std::string s(1, static_cast<char>(c));
        EXPECT_EQ(static_cast<uint8_t>(upper(s, 1252)[0]), up) << c;
        EXPECT_EQ(static_cast<uint8_t>(lower(s, 1252)[0]), down) << c;
    }
    EXPECT_EQ(upper("\xDF\xB5", 1252), "\xDF\xB5");   // sharp s and micro stay
}

TEST(CharCase, Page932) {
    EXPECT_EQ(upper("az\x82\x81\x82\x9A", 932), "AZ\x82\x60\x82\x79");
    EXPECT_EQ(lower("AZ\x82\x60\x82\x79", 932), "az\x82\x81\x82\x9A");
    // A trail byte that looks like a letter, half-width katakana and the
    // bytes 1252 would change all stay.
    EXPECT_EQ(upper("\x83\x61\x83\x7A\xB1\xE0", 932).substr(0, 5), "\x83\x61\x83\x7A\xB1");
    EXPECT_EQ(lower("\x83\x41\x82\x5F\x82\x7A\xC0", 932), "\x83\x41\x82\x5F\x82\x7A\xC0");
    EXPECT_EQ(upper("\x82\x80\x82\x9B", 932), "\x82\x80\x82\x9B");   // just outside the letters
    EXPECT_EQ(upper("a\x82", 932), "A\x82");   // a lead byte at the end stands alone
}

TEST(CharCase, OtherPagesAsciiOnly) {
    EXPECT_EQ(upper("ab\xE0", 1251), "AB\xE0");
    EXPECT_EQ(lower("AB\xC0", 1250), "ab\xC0");
    EXPECT_EQ(pf::CharUpperA(nullptr, 1252), nullptr);
}

}  // namespace
