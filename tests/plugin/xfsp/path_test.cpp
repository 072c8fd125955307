// Path texts of other systems as Windows paths: colon paths relative to the
// current folder, drive paths with slashes and colons, URLs and other texts
// unchanged; cuts at the buffer's end keep double-byte characters whole;
// script values through the same rules.
#include <gtest/gtest.h>

#include <string>

#include "plugin/xfsp.h"
#include "script/exvar.h"
#include "shell/str.h"

namespace {

std::string normal(const std::string& text, int size = 261) {
    std::string buffer(static_cast<size_t>(size), 'x');
    const int n = xfsp_normalize_path(text.c_str(), buffer.data(), size);
    std::string out = buffer.c_str();
    EXPECT_EQ(n, static_cast<int>(out.size())) << text;
    return out;
}

// A code page whose double-byte characters may end in a backslash or hold
// a colon-like byte is switched on for one test.
struct ShiftJis {
    ShiftJis() {
        str_set_code_page(932);
        str_init(7, 0);
    }
    ~ShiftJis() {
        str_set_code_page(1252);
        str_init(7, 0);
    }
};

TEST(PathNormal, EachFormOfPath) {
    const struct {
        const char* what;
        const char* text;
        int size;
        const char* expected;
    } cases[] = {
        {"two colons go one folder up", "::A:B", 261, "..\\A\\B"},
        {"one colon is the current folder", ":A", 261, ".\\A"},
        {"three colons go two folders up", ":::A", 261, "..\\..\\A"},
        {"a colon path without a further colon keeps its slashes", ":A/B", 261, ".\\A/B"},
        {"a drive path with slashes and a further colon", "C:/A/B:C.TXT", 261, "C:\\A\\B\\C.TXT"},
        {"a drive path without a further colon is unchanged", "C:/A/B.TXT", 261, "C:/A/B.TXT"},
        {"a Windows path is unchanged", "D:\\WORK\\A.TXT", 261, "D:\\WORK\\A.TXT"},
        {"an http URL is unchanged", "http://a.example/x:y/z", 261, "http://a.example/x:y/z"},
        {"an https URL is unchanged", "https://a.example/b:c", 261, "https://a.example/b:c"},
        {"a file URL is unchanged", "file:///C:/A:B", 261, "file:///C:/A:B"},
        {"other texts are unchanged", "A:B/C", 261, "A:B/C"},
        {"a colon without a drive path", "C:A:B", 261, "C:A:B"},
        {"the empty text", "", 261, ""},
        {"a cut drive path", "C:/AB:C", 6, "C:\\AB"},
        {"a colon path cut inside its prefix", "::::::A", 8, "..\\..\\."},
        {"a one-byte buffer", "::A", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normal(c.text, c.size), c.expected) << c.what;
}

TEST(PathNormal, LongRelativePathsStayInTheBuffer) {
    // 400 leading colons ask for 399 folders up: 1197 bytes, cut to 260.
    const std::string up = normal(std::string(400, ':') + "A");
    EXPECT_EQ(up.size(), 260u);
    EXPECT_EQ(up.substr(0, 6), "..\\..\\");
    // The buffer may hold the text itself.
    char same[32] = "::A:B";
    xfsp_normalize_path(same, same, sizeof same);
    EXPECT_STREQ(same, "..\\A\\B");
    EXPECT_EQ(xfsp_normalize_path("A", nullptr, 10), 0);
    EXPECT_EQ(normal(std::string()), "");
}

TEST(PathNormal, DoubleByteCharactersAreNeverSplitNorTakenForSeparators) {
    ShiftJis sjis;
    const std::string so = "\x83\x5C";   // a character whose trail byte is a backslash
    const struct {
        const char* what;
        std::string text;
        int size;
        std::string expected;
    } cases[] = {
        {"a cut inside a double-byte character drops it whole", ":" + so + so, 5, ".\\" + so},
        {"a cut of a drive path", "C:/" + so + ":" + so, 5, "C:\\"},
        {"trail bytes stay as they are", "::" + so + ":B", 261, "..\\" + so + "\\B"},
        {"a double-byte first character is no drive", so + ":/A:B", 261, so + ":/A:B"},
    };
    for (const auto& c : cases) EXPECT_EQ(normal(c.text, c.size), c.expected) << c.what;
}

TEST(PathNormal, ScriptValuesGiveTheirTextNormalised) {
    char buffer[64] = "old";
    ScriptValue v;
    ev_value_set_text(&v, "::DATA:F.TXT");
    EXPECT_EQ(xfsp_value_to_local_path(&v, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "..\\DATA\\F.TXT");
    ev_value_free(&v);
    ev_value_set_int(7, &v);
    EXPECT_EQ(xfsp_value_to_local_path(&v, buffer, sizeof buffer), nullptr) << "a number holds no text";
    EXPECT_EQ(xfsp_value_to_local_path(nullptr, buffer, sizeof buffer), nullptr);
    ev_value_clear(&v);
    EXPECT_EQ(xfsp_value_to_local_path(&v, buffer, 0), nullptr);
    EXPECT_EQ(xfsp_value_to_local_path(&v, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
