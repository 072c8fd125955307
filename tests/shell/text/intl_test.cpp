// Number text under the flag word, and locale formats with pinned settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sys/profile.h"
#include "shell/fmtnum.h"
#include "shell/intl.h"
#include "shell/str.h"

namespace {

// Pins the regional settings to a file of the test's own.
class Settings : public ::testing::Test {
protected:
    std::string path_;
    void SetUp() override {
        // The process id keeps test processes that run side by side from sharing a file.
        path_ = ::testing::TempDir() + "l6_intl_" + std::to_string(::getpid()) + ".ini";
        write("");
    }
    void TearDown() override {
        // The file is dropped before intl_init reads the settings again; in the other order the
        // separators of this test would stay in force for later ones.
        pf::profile_set_file("");
        intl_init();
        std::remove(path_.c_str());
    }
    // Replaces the whole file, so keys from an earlier call are gone and return to their defaults.
    // The temporary stream closes at the end of its statement, which puts the text on disk before
    // intl_init reads it.
    void write(const std::string& intl) {
        std::ofstream(path_) << "[windows]\ndevice=Printer\n[intl]\n" << intl;
        pf::profile_set_file(path_);
        intl_init();
    }
};

std::string num(double v, uint32_t flags) {
    char buf[100];
    // The text is copied into the returned string before buf goes out of scope.
    return fmtnum_format_real(v, flags, buf, sizeof buf);
}

TEST_F(Settings, NumberTable) {
    // Several rows differ by a single flag and show its effect: 0x80 turns "1,234.5" into
    // "1,234.50", and 0x200000 turns ".5" into "0.5". Values too large to show, and infinity, give
    // "#".
    struct Case {
        double value;
        uint32_t flags;
        const char* want;
    } cases[] = {
        {1234.5, 0x8000 | 0x800 | 2, "1,234.5"},
        {1234.5, 0x8000 | 0x800 | 0x80 | 2, "1,234.50"},
        {0.5, 0x800 | 11, ".5"},
        {0.5, 0x800 | 11 | 0x200000, "0.5"},
        {12.0, 0x800 | 2, "12"},
        {12.0, 0x800 | 0x80 | 2, "12.00"},
        {0.0, 0x800 | 2, "0"},
        {0.0, 0, "0"},
        {0.4, 0, "0"},
        {-0.001, 0x800 | 2, "0"},            // no "-" before nothing but zeros
        {-1234567.0, 0x8000, "-1,234,567"},
        {123456.0, 0x8000, "123,456"},
        {1234.5, 0x8000 | 0x800 | 0x200 | 0x1000 | 1, "1.234,5"},
        {7.0, 0x400000 | (3u << 16), "0007"},
        {0.05, 0x800 | 2, ".05"},
        {2.5, 0, "2"},                       // round half to even on the binary value
        {123456789.123, 0x800 | 9, "123456789.123"},   // 15 digits at most
        {1e300, 0, "#"},
        {1.0 / 0.0, 0, "#"},
    };
    for (const Case& c : cases) EXPECT_EQ(num(c.value, c.flags), c.want) << c.value << " " << c.flags;
    char buf[12];
    EXPECT_EQ(std::string(fmtnum_format_int(-42, 0x8000, buf, sizeof buf)), "-42");
}

TEST_F(Settings, NumberBufferIsBounded) {
    char buf[6];
    std::memset(buf, 'X', sizeof buf);
    // The text needs nine characters and a terminator. It is replaced as a whole, since a number
    // cut short would read as a different number.
    EXPECT_STREQ(fmtnum_format_real(1234567.0, 0x8000, buf, sizeof buf), "#");   // "1,234,567" does not fit
    // Five digits and the terminator fill the six bytes exactly.
    EXPECT_STREQ(fmtnum_format_real(12345.0, 0, buf, sizeof buf), "12345");
    char one[1] = {'X'};
    // With room for the terminator alone, not even "#" fits, and the result is an empty string.
    fmtnum_format_real(1.0, 0, one, 1);
    EXPECT_EQ(one[0], 0);
}

TEST_F(Settings, SeparatorsFromSettings) {
    write("sDecimal=,\nsThousand=.\nsList=;\n");
    EXPECT_EQ(intl_decimal_char(), ',');
    EXPECT_EQ(intl_thousand_char(), '.');
    EXPECT_EQ(intl_list_char(), ';');
    // The accepted characters begin with the one from the settings, followed by the standard one.
    EXPECT_STREQ(intl_decimal_chars(), ",.");
    EXPECT_STREQ(intl_list_chars(), ";,");
    // The flags of the first row in NumberTable, now with the separators of the file.
    EXPECT_EQ(num(1234.5, 0x8000 | 0x800 | 2), "1.234,5");
    write("sDecimal=\"\"\n");   // empty: the standard character
    EXPECT_EQ(intl_decimal_char(), '.');
}

TEST_F(Settings, JapaneseSetsAndDoubleByteSeparator) {
    str_set_code_page(932);
    str_init(0, 7);
    write("sDecimal=\x81\x44\n");
    EXPECT_EQ(intl_decimal_char(), '.');   // a double-byte setting falls back
    // The set keeps the double-byte setting in front although intl_decimal_char cannot return it.
    // It also belongs to the Japanese set, so it appears twice.
    EXPECT_STREQ(intl_decimal_chars(), "\x81\x44.\x81\x42\x81\x44");
    EXPECT_STREQ(intl_sign_chars(), "+-\x81\x7B\x81\x5B");
    // Ten ASCII digits and ten double-byte ones: 10 + 20 bytes.
    EXPECT_EQ(std::strlen(intl_digit_chars()), 30u);
    str_set_code_page(1252);
    str_init(0, 7);
    // The character sets depend on the code page, so they have to be built again after the page
    // changes.
    intl_init();
    EXPECT_STREQ(intl_digit_chars(), "0123456789");
}

TEST_F(Settings, DatePatterns) {
    DateTime d = intl_make_date(5, 3, 2001);   // a Monday
    char buf[64];
    // The number of repeats picks the form: d gives "5", ddd "Mon" and dddd "Monday". Text in
    // either kind of quote is copied without the quotes, and an unclosed quote runs to the end of
    // the pattern.
    struct Case {
        const char* pattern;
        const char* want;
    } cases[] = {
        {"dd'/'MM yy", "05/03 01"},
        {"d/M/yyyy", "5/3/2001"},
        {"ddd MMM", "Mon Mar"},
        {"dddd, MMMM d, yyyy", "Monday, March 5, 2001"},
        {"\"d\"d", "d5"},
        {"yyy", "2001"},
        {"GWn", ""},   // era letters only in the Japanese build
        {"'open", "open"},
    };
    for (const Case& c : cases) {
        intl_format_date(buf, sizeof buf, d, c.pattern);
        EXPECT_STREQ(buf, c.want) << c.pattern;
    }
    // Six bytes hold five characters and the terminator; the result counts the characters stored,
    // not those of the full name.
    EXPECT_EQ(intl_format_date(buf, 6, d, "dddd"), 5);
    EXPECT_STREQ(buf, "Monda");
    intl_format_short_date(buf, sizeof buf, d);
    EXPECT_STREQ(buf, "3/5/01");
    EXPECT_EQ(intl_format_long_date(buf, sizeof buf, d), 21);
    write("sShortDate=yyyy-MM-dd\n");
    intl_format_short_date(buf, sizeof buf, d);
    EXPECT_STREQ(buf, "2001-03-05");
}

TEST_F(Settings, JapaneseBuildLetters) {
    // Any string can serve as the language entry; "January" makes a 'J' build.
    str_init(1184, 0);
    ASSERT_EQ(str_language, 'J');
    char buf[32];
    DateTime d = intl_make_date(5, 3, 1995);
    intl_format_date(buf, sizeof buf, d, "n/nn/yy");
    EXPECT_STREQ(buf, "7/07/95");   // era year: year % 100 - 88
    intl_format_date(buf, sizeof buf, d, "GWWd");   // names this build has no strings for
    EXPECT_STREQ(buf, "5");
    // The fixture does not restore the language, so the test does it here. Outside the Japanese
    // build the era letters give nothing and the slash alone remains.
    str_init(0, 7);
    intl_format_date(buf, sizeof buf, d, "n/nn");
    EXPECT_STREQ(buf, "/");
}

TEST_F(Settings, TimeOfDay) {
    // A DateTime counts seconds, so a time of day is simply added to the value for midnight.
    DateTime d = intl_make_date(1, 1, 2000) + 23 * 3600 + 5 * 60 + 9;
    char buf[32];
    intl_format_time(buf, sizeof buf, d, 1);
    EXPECT_STREQ(buf, "11:05:09 PM");
    intl_format_time(buf, sizeof buf, d, 0);
    EXPECT_STREQ(buf, "11:05 PM");
    write("iTime=1\niTLzero=1\n");
    EXPECT_EQ(intl_format_time(buf, sizeof buf, d, 1), 8);
    EXPECT_STREQ(buf, "23:05:09");
    intl_format_time(buf, sizeof buf, d - 23 * 3600, 0);
    EXPECT_STREQ(buf, "00:05");
    write("sTime=.\ns1159=vorm\n");
    // This write dropped iTime=1, so the 12-hour clock is back: hour 0 prints as 12, with s1159 as
    // its suffix.
    intl_format_time(buf, sizeof buf, d - 23 * 3600, 0);
    EXPECT_STREQ(buf, "12.05 vorm");
}

TEST_F(Settings, DateTimeValues) {
    // Day 0 is 31 December 1899, which makes 1 January 1970 day 25568, and 25568 * 86400 =
    // 2209075200.
    EXPECT_EQ(intl_make_date(1, 1, 1970), 2209075200u);
    EXPECT_EQ(intl_get_date_part(2209075200u, 0), 1);
    EXPECT_EQ(intl_get_date_part(2209075200u, 1), 1);
    EXPECT_EQ(intl_get_date_part(2209075200u, 2), 1970);
    EXPECT_EQ(intl_get_date_part(2209075200u, 3), 0);
    EXPECT_EQ(intl_make_date(31, 12, 1899), 0u);
    EXPECT_EQ(intl_make_date(32, 12, 1969), 2209075200u);   // rolls over
    EXPECT_EQ(intl_make_date(1, 13, 1969), 2209075200u);
    EXPECT_EQ(intl_make_date(6, 2, 2036), 49710u * 86400u);
    // Past the last DateTime (2036-02-06 06:28:15) and before the first.
    EXPECT_EQ(intl_make_date(7, 2, 2036), 0xFFFFFFFFu);
    EXPECT_EQ(intl_make_date(1, 1, 1800), 0u);
    int y, mo, da, h, mi, s;
    ASSERT_EQ(intl_split_date_time(&y, &mo, &da, &h, &mi, &s, 0xFFFFFFFFu), 0);
    // Packing the parts into one decimal number lets one comparison check all three.
    EXPECT_EQ(y * 10000 + mo * 100 + da, 20360206);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 62815);
    // Null is accepted for parts the caller does not want.
    EXPECT_EQ(intl_split_date_time(nullptr, nullptr, &da, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(da, 31);
    char name[16];
    // The third argument is a DateTime and the last selects the name: value 0 is 31 December 1899,
    // a Sunday, hence "Sunday" here and "December" below.
    EXPECT_STREQ(intl_get_date_name(name, sizeof name, 0, 0), "Sunday");
    EXPECT_STREQ(intl_get_date_name(name, sizeof name, 0, 1), "December");
    // An unknown selector returns null and also empties the buffer, so the "December" of the call
    // before does not linger.
    EXPECT_EQ(intl_get_date_name(name, sizeof name, 0, 2), nullptr);
    EXPECT_STREQ(name, "");
    // Now is after 2001 and, until the wrap in 2036, above that day.
    EXPECT_GT(intl_get_now(), intl_make_date(1, 1, 2001));
}

}  // namespace
