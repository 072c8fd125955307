// The Windows settings file reader behind the regional settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/sys/profile.h"

namespace {

// Checks how string and integer settings are read from an INI-style file, and what comes back when
// a key, a section or the file is absent. The fixture writes a file with mixed line endings, a
// line without "=", and iTime in two sections, then points the reader at it. The path is shared by
// the process, so it is cleared before the file is removed.
class Profile : public ::testing::Test {
protected:
    std::string path_;
    void SetUp() override {
        path_ = ::testing::TempDir() + "l6_win_" + std::to_string(::getpid()) + ".ini";
        std::ofstream(path_) << "; comment\n"
                                "[Windows]\n"
                                "device = HP LaserJet,winspool,LPT1:  \n"
                                "[intl]\r\n"
                                "sDecimal=,\r\n"
                                "iTime=1\n"
                                "iBad=x1\n"
                                "iNeg=-12z\n"
                                "s1159=\"  am \"\n"
                                "novalue\n"
                                "[other]\n"
                                "iTime=7\n";
        pf::profile_set_file(path_);
    }
    void TearDown() override {
        pf::profile_set_file("");
        std::remove(path_.c_str());
    }
    // The reader is told size and not the length of buf, so size must not go above 64.
    static std::string get(const char* sec, const char* key, const char* def, uint32_t size = 64) {
        char buf[64];
        pf::GetProfileStringA(sec, key, def, buf, size);
        return buf;
    }
};

TEST_F(Profile, StringsTable) {
    EXPECT_EQ(get("windows", "DEVICE", ""), "HP LaserJet,winspool,LPT1:");   // names ignore case
    EXPECT_EQ(get("intl", "sDecimal", "."), ",");
    // The quotes are removed and the blanks inside them stay, while the unquoted device line loses
    // its trailing blanks.
    EXPECT_EQ(get("intl", "s1159", "AM"), "  am ");                          // quotes keep blanks
    EXPECT_EQ(get("intl", "sThousand", ","), ",");                           // default
    EXPECT_EQ(get("nosuch", "x", "dflt"), "dflt");
    EXPECT_EQ(get("windows", "device", "", 5), "HP L");                      // cut to the size
    char one[1] = {'X'};
    // One byte holds just the terminator, so the count is 0 and the old 'X' is overwritten.
    EXPECT_EQ(pf::GetProfileStringA("intl", "sDecimal", "", one, 1), 0u);
    EXPECT_EQ(one[0], 0);
}

TEST_F(Profile, Integers) {
    EXPECT_EQ(pf::GetProfileIntA("intl", "iTime", 0), 1u);   // the first section that matches
    // A key that is present but not numeric gives 0; the default is for a missing key.
    EXPECT_EQ(pf::GetProfileIntA("intl", "iBad", 5), 0u);
    // Digits are read up to the first other character, and the sign survives in the unsigned
    // result as its 32-bit pattern.
    EXPECT_EQ(static_cast<int32_t>(pf::GetProfileIntA("intl", "iNeg", 5)), -12);
    EXPECT_EQ(pf::GetProfileIntA("intl", "iMissing", 9), 9u);
}

TEST_F(Profile, ChangesAreSeenAndNoFileGivesDefaults) {
    // The file is rewritten without a new profile_set_file, so the reader must notice the change
    // itself. The 0 differs from both the old 1 and the default 3.
    std::ofstream(path_) << "[intl]\niTime=0\n";
    EXPECT_EQ(pf::GetProfileIntA("intl", "iTime", 3), 0u);
    pf::profile_set_file("");
    EXPECT_EQ(pf::GetProfileIntA("intl", "iTime", 3), 3u);
    // A path to a file that does not exist acts like no file at all.
    pf::profile_set_file(path_ + ".missing");
    EXPECT_EQ(get("intl", "sDecimal", "."), ".");
}

}  // namespace
