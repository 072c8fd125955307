// The date functions: the day-number rules of DateToNum, texts and parts
// of day numbers held to the range a DateTime carries, and the same day
// coming back in zones with and without daylight saving.
#include <cstdio>
#include <fstream>

#include "platform/sys/profile.h"
#include "tests/script/netdate/netfix.h"

namespace sfnd {
namespace {

constexpr int kDate = 31033, kFullDate = 31034, kDay = 31035, kMonth = 31036, kYear = 31037;
constexpr int kDayName = 31038, kMonthName = 31039, kDateToNum = 31040;

class SfDate : public NetDateFixture {
protected:
    void SetUp() override {
        NetDateFixture::SetUp();
        use_zone("UTC0");
    }
    static std::string text(int id, int32_t day) { return run(id, {day}).text; }
    static int32_t num(int32_t d, int32_t m, int32_t y) { return std::stoi(run(kDateToNum, {d, m, y}).text); }
};

struct NumCase {
    int32_t d, m, y, expect;
};

// Day numbers count days since 1899-12-31 (worked out by hand from the
// calendar); years 70-99 are 1970-1999, and everything outside 1970-01-01
// .. 2036-02-05 is held to its ends.
TEST_F(SfDate, DateToNumRules) {
    const NumCase cases[] = {
        {2, 1, 70, 25569},     {2, 1, 1970, 25569},  {31, 12, 1899, 25568}, {1, 1, 1970, 25568},
        {31, 2, 2001, 36952},  // rolls over into 3 March
        {1, 3, 2036, 49709},   {5, 2, 2036, 49709},  {4, 2, 2036, 49708},   {1, 1, 69, 25568},
        {1, 1, 100, 25568},    {1, 1, 1969, 25568},  {1, 1, 2037, 49709},   {29, 2, 2000, 36584},
        {31, 13, 2001, 37255}, {0, 1, 2001, 36891},  {-5, -5, 2001, 36891},
    };
    for (const NumCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.d) + "." + std::to_string(c.m) + "." + std::to_string(c.y));
        EXPECT_EQ(num(c.d, c.m, c.y), c.expect);
    }
}

TEST_F(SfDate, TextsAndPartsOfDayNumbers) {
    EXPECT_EQ(text(kDate, 0), "1/1/70");   // clamped up to 1970-01-01
    EXPECT_EQ(text(kYear, 60000), "2036");  // clamped down to 2036-02-05
    EXPECT_EQ(text(kDate, 60000), "2/5/36");
    EXPECT_EQ(text(kFullDate, 25568), "Thursday, January 1, 1970");
    EXPECT_EQ(text(kDayName, 25569), "Friday");
    EXPECT_EQ(text(kMonthName, 37072), "July");
    EXPECT_EQ(text(kDay, 36952), "3");
    EXPECT_EQ(text(kMonth, 36952), "3");
    EXPECT_EQ(text(kYear, 36952), "2001");
    EXPECT_EQ(run(kDay, {25569}).type, EV_INT);
    EXPECT_EQ(run(kDate, {25569}).type, EV_STRING);
}

// A long-date pattern longer than 63 characters keeps 63.
TEST_F(SfDate, TextsKeepSixtyThreeCharacters) {
    std::string ini = ::testing::TempDir() + "sfdate_win.ini";
    std::ofstream(ini) << "[intl]\nsLongDate=dddd, MMMM d, yyyy '" << std::string(70, 'x') << "'\n";
    std::string old = pf::profile_get_file();
    pf::profile_set_file(ini);
    std::string t = text(kFullDate, 25568);
    pf::profile_set_file(old);
    std::remove(ini.c_str());
    EXPECT_EQ(t.size(), 63u);
    EXPECT_EQ(t.substr(0, 26), "Thursday, January 1, 1970 ");
}

// Local midnight under daylight saving is the evening before in standard
// time: the day must still come back as itself, in summer and winter, in
// a zone with summer time and in one whose saving runs in winter.
TEST_F(SfDate, SameDayBackInEveryZone) {
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "IST-1GMT0,M10.5.0,M3.5.0/1"};
    struct Day {
        int32_t d, m, y, number;
        const char* text;
    } days[] = {{1, 7, 2001, 37072, "7/1/01"}, {1, 1, 2001, 36891, "1/1/01"}};
    for (const char* zone : zones) {
        use_zone(zone);
        for (const Day& day : days) {
            SCOPED_TRACE(std::string(zone) + " " + day.text);
            int32_t n = num(day.d, day.m, day.y);
            EXPECT_EQ(n, day.number);
            EXPECT_EQ(text(kDate, n), day.text);
            EXPECT_EQ(text(kDay, n), "1");
        }
    }
}

}  // namespace
}  // namespace sfnd
