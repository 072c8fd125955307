// The character map and the font map read from "FONTMAP.TXT" text.
#include <string>

#include "present/cmap.h"
#include "present/fmap.h"
#include "present/font.h"
#include "textfix.h"

namespace {

// Runs byte strings through cmap_translate_str and font names through fmap_map_font, and compares
// what comes back. The tables are filled either pair by pair with cmap_set_char or by handing map
// text to fmap_read_text, which feeds both the font lists and the character tables. DisplayTest
// starts and shuts down both maps around each test, so no pair or line carries over. In the calls,
// 2 stands for the Mac side and 1 for the Windows side.
class CharMapTest : public textfix::DisplayTest {};

// cmap_translate_str writes into the buffer it is given, so the string is taken by value: the
// caller's text, often a literal, stays unchanged and the translated copy is returned.
std::string tr(std::string s, int from, int to) {
    cmap_translate_str(s.data(), from, to);
    return s;
}

TEST_F(CharMapTest, TranslatesOnlyUpperCodesOfTheListedPairs) {
    EXPECT_EQ(cmap_needs_mapping("plain ASCII"), 0);
    EXPECT_EQ(tr("plain ASCII", 2, 1), "plain ASCII");
    EXPECT_EQ(cmap_needs_mapping("caf\x8E"), 1);
    cmap_set_char(2, 1, 0x8E, 0xE9);
    cmap_set_char(2, 1, 'a', 'b');   // below 128: no effect
    cmap_set_char(1, 2, 0xE9, 0x8E);
    EXPECT_EQ(tr("caf\x8E", 2, 1), "caf\xE9");
    EXPECT_EQ(tr("caf\xE9", 1, 2), "caf\x8E");
    EXPECT_EQ(tr("caf\x8E", 1, 1), "caf\x8E");
    EXPECT_EQ(cmap_translate_str(nullptr, 2, 1), 0);
    std::string s = "caf\x8E";
    EXPECT_EQ(cmap_translate_str(s.data(), 1, 1), 0) << "(1, 1) has no table";
    EXPECT_EQ(cmap_translate_str(s.data(), 2, 3), 0);
    EXPECT_EQ(cmap_reset(), 0);
    EXPECT_EQ(tr("caf\x8E", 2, 1), "caf\x8E") << "reset is the identity";
}

TEST_F(CharMapTest, DoubleByteCharactersAreKept) {
    textfix::use_code_page(932);
    cmap_set_char(2, 1, 0xA0, 'X');   // a trail byte here
    cmap_set_char(2, 1, 0xB1, 'Y');   // a half-width katakana: a character of its own
    // In code page 932, 0x82 leads a two-byte character, so the 0xA0 after it is kept although it
    // has a pair of its own. 0xB1 then stands alone and becomes Y.
    EXPECT_EQ(tr("\x82\xA0\xB1", 2, 1), "\x82\xA0Y");
    EXPECT_EQ(cmap_needs_mapping("\x82\xA0"), 0);
    EXPECT_EQ(cmap_needs_mapping("\x82\xA0\xB1"), 1);
}

TEST_F(CharMapTest, OptionsDefaultByCodePage) {
    EXPECT_EQ(cmap_options(), CMAP_DEFAULT_OPTIONS);
    EXPECT_EQ(cmap_text_flag(), 1);
    EXPECT_EQ(cmap_string_flag(), 1);
    EXPECT_EQ(cmap_script_flag(), 1);
    EXPECT_EQ(cmap_record_flag(), 1);
    textfix::use_code_page(932);
    // The default options are looked at after a fresh shutdown and init under the new code page: 0
    // here, where the set-up's init gave CMAP_DEFAULT_OPTIONS.
    cmap_shutdown();
    ASSERT_EQ(cmap_init(), 0);
    EXPECT_EQ(cmap_options(), 0u);
}

TEST_F(CharMapTest, CharacterLinesOfTheFileFillTheTables) {
    // The codes are decimal: 142 is 0x8E and 233 is 0xE9. The pair 65 => 66 is below 128, so the A
    // in the next check must stay an A.
    const char text[] = "Mac: => Win: 142 => 233 65 => 66\nWin:=>Mac: 233 => 142\nMac: => Mac: 200 => 201\n";
    fmap_read_text(text, sizeof text - 1);
    // The literal is split because A is a hexadecimal digit: written together, it would be read as
    // part of the \x8E escape.
    EXPECT_EQ(tr("caf\x8E" "A", 2, 1), "caf\xE9" "A");
    EXPECT_EQ(tr("caf\xE9", 1, 2), "caf\x8E");
    EXPECT_EQ(fmap_text_had_error(), 1) << "the Mac => Mac line";
}

// ---- the font map ----

class FontMapTest : public textfix::DisplayTest {
protected:
    void read(const std::string& text) { fmap_read_text(text.data(), static_cast<int32_t>(text.size())); }
};

// One lookup and its expected outcome. charmap defaults to 1, so only the Map None row has to give
// it.
struct MapCase {
    const char* what;
    int from, to;
    const char* source;
    int size;
    const char* name;
    int mapped_size;
    int answer;
    int charmap = 1;
};

// The lines end in \n, \r\n, \r and \n\r on purpose, so each style of line end has to separate
// lines. Order matters too: Geneva is listed twice, and its second line is used because the first
// target is not installed.
const char kFile[] =
    "; a font map\n"
    "Mac: Helvetica => Win: Arial 12 => 10 14 => 11\r\n"
    "Mac: Helvetica => Win: Arial 12 => 9\r"          // the pair is listed: skipped
    "Mac: Geneva => Win: \"Nowhere Sans\"\n\r"        // not installed here
    "Mac: Geneva => Win: 'Arial'\n"
    "Mac: _Default_ => Win: \"Times New Roman\"\n"
    "Win: Arial => Mac: Nowhere\n"
    "Mac: Courier => Mac: Monaco\n"                    // one platform: skipped
    "Mac: Chicago => Win: Arial ; comment => Win: Geneva\n"
    "Mac: Monaco => Win: \"Courier New\" -- comment\n"
    ";$!$: Mac: Palatino => Win: Arial\n"
    "mac : Symbol => win : Arial map none\n"
    "Mac: Bogus => Win: Arial 12 =>\n";

TEST_F(FontMapTest, LinesMapNamesAndSizes) {
    // The _Default_ rows expect this face, so its presence is settled before any lookup is judged.
    ASSERT_EQ(font_face_exists("Times New Roman"), 1);
    read(kFile);
    // For Helvetica, size 12 gives 10 from the first line, not 9 from the repeated one, and 13 has
    // no pair and stays 13.
    const MapCase cases[] = {
        {"size pair", 2, 1, "Helvetica", 12, "Arial", 10, FMAP_OWN_LINE},
        {"no pair for 13", 2, 1, "Helvetica", 13, "Arial", 13, FMAP_OWN_LINE},
        {"second pair", 2, 1, "HELVETICA", 14, "Arial", 11, FMAP_OWN_LINE},
        {"uninstalled first target", 2, 1, "Geneva", 12, "Arial", 12, FMAP_OWN_LINE},
        {"_Default_", 2, 1, "Unlisted", 12, "Times New Roman", 12, FMAP_BY_DEFAULT},
        {"no check towards Mac", 1, 2, "Arial", 10, "Nowhere", 10, FMAP_FIRST},
        {"Mac => Mac skipped", 2, 1, "Courier", 12, "Times New Roman", 12, FMAP_BY_DEFAULT},
        {"comment", 2, 1, "Chicago", 12, "Arial", 12, FMAP_OWN_LINE},
        {"dash comment", 2, 1, "Monaco", 12, "Courier New", 12, FMAP_OWN_LINE},
        {";$!$: skipped", 2, 1, "Palatino", 12, "Arial", 12, FMAP_OWN_LINE},
        {"Map None", 2, 1, "Symbol", 12, "Arial", 12, FMAP_OWN_LINE, 0},
        {"a line in error", 2, 1, "Bogus", 12, "Times New Roman", 12, FMAP_BY_DEFAULT},
        {"no list towards itself", 1, 1, "Arial", 12, "Arial", 12, FMAP_NONE},
        {"unlisted towards Mac", 1, 2, "Verdana", 9, "Verdana", 9, FMAP_NONE},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        char name[32];
        // No row expects -1, so a result that was never written shows up as a mismatch.
        int size = -1, charmap = -1;
        EXPECT_EQ(fmap_map_font(name, sizeof name, &size, &charmap, c.to, c.source, c.size, c.from), c.answer);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(size, c.mapped_size);
        EXPECT_EQ(charmap, c.charmap);
    }
    EXPECT_EQ(fmap_text_had_error(), 1);
}

// The installation check runs once per load: a target found missing stays
// missing until the map is reset.
TEST_F(FontMapTest, TargetsAreCheckedOncePerLoad) {
    read("Mac: Geneva => Win: Arial\n");
    char name[32];
    EXPECT_EQ(fmap_map_font(name, sizeof name, nullptr, nullptr, FMAP_WIN, "Geneva", 0, FMAP_MAC), FMAP_OWN_LINE);
    EXPECT_EQ(fmap_map_font(name, sizeof name, nullptr, nullptr, FMAP_WIN, "Geneva", 0, FMAP_MAC), FMAP_OWN_LINE);
    // The reset drops the loaded line, so the same lookup now answers FMAP_NONE and hands back the
    // source name.
    fmap_reset();
    EXPECT_EQ(fmap_map_font(name, sizeof name, nullptr, nullptr, FMAP_WIN, "Geneva", 0, FMAP_MAC), FMAP_NONE);
    EXPECT_STREQ(name, "Geneva");
}

TEST_F(FontMapTest, LongNamesAreRefused) {
    // The 40-letter target is longer than the 32-byte name buffer used here, and its line gives
    // Geneva no mapping. The 200-letter source is cut instead, so a lookup with 127 letters finds
    // it.
    read("Mac: Geneva => Win: \"" + std::string(40, 'a') + "\"\nMac: " + std::string(200, 'b') + " => Win: Arial\n");
    char name[32];
    EXPECT_EQ(fmap_map_font(name, sizeof name, nullptr, nullptr, FMAP_WIN, "Geneva", 0, FMAP_MAC), FMAP_NONE);
    EXPECT_EQ(fmap_map_font(name, sizeof name, nullptr, nullptr, FMAP_WIN, std::string(127, 'b').c_str(), 0, FMAP_MAC),
              FMAP_OWN_LINE)
        << "a word keeps its first 127 bytes";
}

}  // namespace
