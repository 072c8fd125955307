// The formatter's output rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/lmpr.h"

namespace {

// Pins the text that lmpr_format makes from a format and its arguments, and the number of
// characters it stores, not counting the terminator. This helper runs one directive in a roomy
// buffer, while the later tests call the formatter directly for several arguments, positions and
// tight sizes. Missing or unsuitable arguments give a fixed text or 0. The formatter for %v is a
// shared hook, so the test that sets it clears it at the end.
std::string fmt1(const char* f, LmprArg a) {
    char buf[64];
    lmpr_format(buf, sizeof buf, f, a);
    return buf;
}

TEST(Lmpr, DirectiveTable) {
    // %k divides by 1024 and rounds up, so 1025 gives 2; for 0xFFFFFFFF, adding 1023 in 32 bits
    // would wrap and give 0. With "%05d" the width covers the digits alone, and the sign comes on
    // top. %c keeps the low byte: 0x141 prints as 0x41, "A".
    struct Case {
        const char* format;
        LmprArg arg;
        const char* want;
    } cases[] = {
        {"%5d", 42, "   42"},
        {"%05x", 255, "000FF"},
        {"%#x", 255, "0xFF"},
        {"%x", 0xDEADBEEFu, "DEADBEEF"},
        {"%05d", -42, "-00042"},
        {"%d", INT32_MIN, "-2147483648"},
        {"%u", -1, "4294967295"},
        {"%ld", 7, "7"},
        {"%Lu", 8, "8"},
        {"%k", 1, "1"},
        {"%k", 1024, "1"},
        {"%k", 1025, "2"},
        {"%#k", 2048, "2K"},
        {"%9k", 0xFFFFFFFFu, "4194304"},   // width ignored, no wrap
        {"%c", 0x141, "A"},
        {"%s", "text", "text"},
        {"%8s", "ab", "ab"},               // width ignored
        {"%s", static_cast<const char*>(nullptr), "<null>"},
        {"%S", 0, "<null>"},
        {"%P", 1234, "<invalid>"},
        {"%q", 1, "%q"},                   // not a directive
        {"%5q", 1, "%5q"},
        {"100%%", 1, "100%"},
        {"%", 1, "%"},
        {"%d", "text", "0"},               // a text where a number belongs
    };
    for (const Case& c : cases) EXPECT_EQ(fmt1(c.format, c.arg), c.want) << c.format;
}

TEST(Lmpr, PairAndPositions) {
    char buf[64];
    // One %p uses up two arguments and prints the second one first.
    lmpr_format(buf, sizeof buf, "%p", 0x1234, 0x10);
    EXPECT_STREQ(buf, "00000010:00001234");
    lmpr_format(buf, sizeof buf, "%$%2$d-%1$d", 1, 2);
    EXPECT_STREQ(buf, "2-1");
    lmpr_format(buf, sizeof buf, "%$%d", 1, 2);   // positional: no position takes the second
    EXPECT_STREQ(buf, "2");
    lmpr_format(buf, sizeof buf, "%2$d %d", 1, 2, 3);   // in order after a position
    EXPECT_STREQ(buf, "2 3");
    lmpr_format(buf, sizeof buf, "%0$s", "a", "b");   // n <= 1: the first
    EXPECT_STREQ(buf, "a");
    lmpr_format(buf, sizeof buf, "%d %s|", 5);   // missing arguments
    EXPECT_STREQ(buf, "5 <null>|");
    lmpr_format(buf, sizeof buf, static_cast<const char*>(nullptr));
    EXPECT_STREQ(buf, "<null>");
}

TEST(Lmpr, NeverWritesPastSize) {
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    // The result is the three characters stored, not the five the number needs.
    EXPECT_EQ(lmpr_format(buf, 4, "%d", 12345), 3);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(buf[4], 'X');
    EXPECT_EQ(lmpr_format(buf, 1, "%d", 5), 0);
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'X', sizeof buf);
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(lmpr_format(buf, 0, "%d", 5), 0);
    EXPECT_EQ(buf[0], 'X');
    // The padding stops at the buffer's end, so the four characters are blanks and the digit does
    // not appear.
    EXPECT_EQ(lmpr_format(buf, 5, "%99999d", 5), 4);
    EXPECT_STREQ(buf, "    ");
    EXPECT_EQ(lmpr_format(buf, 6, "ab%s", "cdefgh"), 5);
    EXPECT_STREQ(buf, "abcde");
}

// A value formatter that formats recursively, as the plug-in host's does.
void format_value(const void* v, char* out, int size) {
    // This runs inside an outer lmpr_format call, so that call must keep its place: "a%vb%d" still
    // has to continue with "b7".
    lmpr_format(out, size, "<%d>", *static_cast<const int*>(v));
}

TEST(Lmpr, ValueDirective) {
    int v = 42;
    char buf[32];
    lmpr_set_value_formatter(nullptr);
    lmpr_format(buf, sizeof buf, "%v", LmprArg::value(&v));
    EXPECT_STREQ(buf, "<invalid>");
    lmpr_set_value_formatter(format_value);
    lmpr_format(buf, sizeof buf, "a%vb%d", LmprArg::value(&v), 7);
    EXPECT_STREQ(buf, "a<42>b7");
    // format_value reads through its pointer, so a null value has to be answered before it is
    // called.
    lmpr_format(buf, sizeof buf, "%v", LmprArg::value(nullptr));
    EXPECT_STREQ(buf, "<null>");
    // After "a" three bytes are left, and the inner call fills them with "<4" and a terminator,
    // for a total of three characters.
    EXPECT_EQ(lmpr_format(buf, 4, "a%v", LmprArg::value(&v)), 3);
    EXPECT_STREQ(buf, "a<4");
    lmpr_set_value_formatter(nullptr);
}

}  // namespace
