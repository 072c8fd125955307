// Face resolution: the alias table and fallback rules (with a table of
// installed families of the test's own), then the real fontconfig answers
// for the pinned package's faces, and enumeration.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <strings.h>

#include "pinned.h"
#include "platform/gdi/ft/facemap.h"

using namespace pf;

namespace {

// Checks how a LOGFONT's face name becomes font files, in two stages. The FaceChoose tests pass
// face_choose a callback that answers from a fixed set of family names, so their results do not
// depend on the machine. The FaceFiles tests go through fontconfig to real files, and compare
// single lookups with whole lists and the engine's own fontconfig set-up with the library's.
// Several of them read running counters of opens or matches, and call face_forget first so that
// remembered answers do not hide the work.
const std::set<std::string> kTypical = {"Liberation Sans", "Liberation Serif", "Liberation Mono",
                                        "Liberation Sans Narrow", "DejaVu Sans", "DejaVu Serif",
                                        "DejaVu Sans Mono"};
// With no Liberation family present, the first choice for Arial or Courier New is missing and the
// search has to go on to a later candidate.
const std::set<std::string> kDejaVuOnly = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};

// One row of the table: the face, pitch and charset asked for, the families taken as installed,
// and the three parts of the expected choice.
struct ChooseCase {
    const char* face;
    BYTE pitch_family;
    BYTE charset;
    const std::set<std::string>* installed;
    const char* family;      // first installed candidate
    const char* answers_to;  // the face name of the result
    bool alias;
};

// Returns the first candidate that is a plain family name, passing over entries that begin with
// "fc:". The rfind from position 0 matches only at the start of the string. With no plain name
// left the result is empty, which no row expects.
std::string first_family(const FaceChoice& c) {
    for (const std::string& f : c.families)
        if (f.rfind("fc:", 0) != 0) return f;
    return {};
}

}  // namespace

TEST(FaceChoose, AliasesAndFallbacks) {
    const ChooseCase cases[] = {
        {"Arial", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Arial", true},
        {"aRIAL", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Arial", true},
        {"  Helv ", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Helv", true},
        {"Helvetica", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Helvetica", true},
        {"MS Sans Serif", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "MS Sans Serif", true},
        {"System", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "System", true},
        {"Small Fonts", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Small Fonts", true},
        {"Arial Narrow", 0, ANSI_CHARSET, &kTypical, "Liberation Sans Narrow", "Arial Narrow", true},
        {"Times New Roman", 0, ANSI_CHARSET, &kTypical, "Liberation Serif", "Times New Roman", true},
        {"Times", 0, ANSI_CHARSET, &kTypical, "Liberation Serif", "Times", true},
        {"Tms Rmn", 0, ANSI_CHARSET, &kTypical, "Liberation Serif", "Tms Rmn", true},
        {"MS Serif", 0, ANSI_CHARSET, &kTypical, "Liberation Serif", "MS Serif", true},
        {"Courier New", 0, ANSI_CHARSET, &kTypical, "Liberation Mono", "Courier New", true},
        {"Courier", 0, ANSI_CHARSET, &kTypical, "Liberation Mono", "Courier", true},
        {"Fixedsys", 0, ANSI_CHARSET, &kTypical, "Liberation Mono", "Fixedsys", true},
        {"Terminal", 0, ANSI_CHARSET, &kTypical, "Liberation Mono", "Terminal", true},
        {"Tahoma", 0, ANSI_CHARSET, &kTypical, "DejaVu Sans", "Tahoma", true},
        {"Verdana", 0, ANSI_CHARSET, &kTypical, "DejaVu Sans", "Verdana", true},
        {"Georgia", 0, ANSI_CHARSET, &kTypical, "DejaVu Serif", "Georgia", true},
        {"Comic Sans MS", 0, ANSI_CHARSET, &kTypical, "DejaVu Sans", "Comic Sans MS", true},
        {"Symbol", 0, SYMBOL_CHARSET, &kTypical, "Liberation Sans", "Symbol", true},
        {"MS Gothic", 0, SHIFTJIS_CHARSET, &kTypical, "Liberation Sans", "MS Gothic", true},
        {"@MS Mincho", 0, SHIFTJIS_CHARSET, &kTypical, "Liberation Serif", "MS Mincho", true},
        // Metric-compatible faces missing: the next candidate of the same kind.
        {"Arial", 0, ANSI_CHARSET, &kDejaVuOnly, "DejaVu Sans", "Arial", true},
        {"Courier New", 0, ANSI_CHARSET, &kDejaVuOnly, "DejaVu Sans Mono", "Courier New", true},
        // A face installed under its own name is used directly.
        {"DejaVu Sans Mono", 0, ANSI_CHARSET, &kTypical, "DejaVu Sans Mono", "DejaVu Sans Mono", false},
        {"liberation serif", FF_SWISS, ANSI_CHARSET, &kTypical, "liberation serif", "liberation serif", false},
        // Unknown faces: family and pitch decide.
        {"No Such Face", VARIABLE_PITCH | FF_ROMAN, ANSI_CHARSET, &kTypical, "Liberation Serif", "Liberation Serif", false},
        {"No Such Face", FF_MODERN, ANSI_CHARSET, &kTypical, "Liberation Mono", "Liberation Mono", false},
        {"No Such Face", FIXED_PITCH, ANSI_CHARSET, &kTypical, "Liberation Mono", "Liberation Mono", false},
        {"No Such Face", VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET, &kTypical, "Liberation Sans", "Liberation Sans", false},
        {"No Such Face", FF_DECORATIVE, ANSI_CHARSET, &kTypical, "Liberation Sans", "Liberation Sans", false},
        {"", 0, ANSI_CHARSET, &kTypical, "Liberation Sans", "Liberation Sans", false},
        {"", FF_ROMAN, ANSI_CHARSET, &kDejaVuOnly, "DejaVu Serif", "DejaVu Serif", false},
    };
    for (const ChooseCase& c : cases) {
        LOGFONTA lf = ftt::make_lf(-16, c.face);
        lf.lfPitchAndFamily = c.pitch_family;
        lf.lfCharSet = c.charset;
        const auto* set = c.installed;
        // Compares without case, so "liberation serif" counts as installed although the set spells
        // it with capitals.
        FaceChoice ch = face_choose(lf, [set](const std::string& n) {
            for (const std::string& s : *set)
                if (strcasecmp(s.c_str(), n.c_str()) == 0) return true;
            return false;
        });
        EXPECT_EQ(first_family(ch), c.family) << "face \"" << c.face << "\"";
        EXPECT_EQ(ch.face, c.answers_to) << "face \"" << c.face << "\"";
        EXPECT_EQ(ch.alias, c.alias) << "face \"" << c.face << "\"";
    }
}

TEST(FaceChoose, AliasesCarryTheirPitchFamilyAndCharset) {
    struct Case { const char* face; BYTE pitch_family; BYTE charset; };
    const Case cases[] = {
        {"Arial", VARIABLE_PITCH | FF_SWISS, ANSI_CHARSET},
        {"Times New Roman", VARIABLE_PITCH | FF_ROMAN, ANSI_CHARSET},
        {"Courier New", FIXED_PITCH | FF_MODERN, ANSI_CHARSET},
        {"Symbol", VARIABLE_PITCH | FF_DECORATIVE, SYMBOL_CHARSET},
        {"Wingdings", VARIABLE_PITCH | FF_DECORATIVE, SYMBOL_CHARSET},
        {"MS Gothic", FIXED_PITCH | FF_MODERN, SHIFTJIS_CHARSET},
        {"Terminal", FIXED_PITCH | FF_MODERN, OEM_CHARSET},
    };
    for (const Case& c : cases) {
        // Nothing counts as installed here, so the pitch, family and charset can only come from
        // the alias itself and not from a font file.
        FaceChoice ch = face_choose(ftt::make_lf(-16, c.face), [](const std::string&) { return false; });
        EXPECT_EQ(ch.pitch_family, c.pitch_family) << c.face;
        EXPECT_EQ(ch.charset, c.charset) << c.face;
    }
}

TEST(FaceChoose, WeightsRoundToThePlatformSteps) {
    // Zero and below mean normal, 400. Other weights go to the nearest hundred with halves going
    // up, then are held between 100 and 900: 149 gives 100, 150 gives 200, 1 would round to 0 but
    // is raised to 100, and 1000 is lowered to 900.
    const std::pair<LONG, LONG> cases[] = {{0, 400}, {-5, 400}, {1, 100}, {149, 100}, {150, 200}, {400, 400},
                                           {549, 500}, {550, 600}, {700, 700}, {900, 900}, {1000, 900}, {99999, 900}};
    for (auto [in, out] : cases) EXPECT_EQ(face_round_weight(in), out) << in;
}

// Through fontconfig, on the pinned package's files.
class FaceFiles : public ftt::PinnedFont {};

TEST_F(FaceFiles, ResolveToThePinnedPackagesFiles) {
    struct Case { const char* face; int weight; bool italic; const char* file; bool synth_bold; bool synth_italic; };
    // The family has real bold and italic files, so no row expects a synthesised style. In-between
    // weights settle on one of the two: FW_MEDIUM takes the regular weight and FW_SEMIBOLD the
    // bold.
    const Case cases[] = {
        {"Arial", FW_NORMAL, false, "LiberationSans-Regular.ttf", false, false},
        {"arial", FW_DONTCARE, false, "LiberationSans-Regular.ttf", false, false},
        {"Arial", FW_BOLD, false, "LiberationSans-Bold.ttf", false, false},
        {"Arial", FW_SEMIBOLD, true, "LiberationSans-BoldItalic.ttf", false, false},
        {"Arial", FW_HEAVY, false, "LiberationSans-Bold.ttf", false, false},
        {"Arial", FW_MEDIUM, true, "LiberationSans-Italic.ttf", false, false},
        {"Times New Roman", FW_NORMAL, false, "LiberationSerif-Regular.ttf", false, false},
        {"Courier New", FW_BOLD, true, "LiberationMono-BoldItalic.ttf", false, false},
        {"Arial Narrow", FW_NORMAL, false, "LiberationSansNarrow-Regular.ttf", false, false},
        {"Liberation Sans", FW_NORMAL, false, "LiberationSans-Regular.ttf", false, false},
    };
    for (const Case& c : cases) {
        std::vector<FaceFile> files = face_files(ftt::make_lf(-16, c.face, c.weight, c.italic));
        // Stops before files[0] is read from an empty list.
        ASSERT_FALSE(files.empty()) << c.face;
        // The directory and the file name are joined with nothing between them, so kPinnedDir has
        // to end with its own slash.
        EXPECT_EQ(files[0].path, std::string(ftt::kPinnedDir) + c.file) << c.face << " " << c.weight;
        EXPECT_EQ(files[0].synth_bold, c.synth_bold) << c.face;
        EXPECT_EQ(files[0].synth_italic, c.synth_italic) << c.face;
    }
}

TEST_F(FaceFiles, FontsAnswerToTheAliasNameAndUseTheStandIn) {
    FontId id = acquire_resolved(ftt::make_lf(-16, "Arial"));
    // The font reports the name the program asked for as its face, while its family and path tell
    // which font really stands in.
    EXPECT_EQ(ft_font_face(id), "Arial");
    EXPECT_EQ(ft_font_family(id), "Liberation Sans");
    EXPECT_EQ(ft_font_path(id), ftt::kPinnedFont);
    EXPECT_FALSE(ft_font_is_fallback(id));
}

TEST_F(FaceFiles, ExistenceAndEnumeration) {
    for (const char* yes : {"Arial", "ARIAL", "Times New Roman", "Courier", "Liberation Sans", "liberation mono"})
        EXPECT_TRUE(face_exists(yes)) << yes;
    for (const char* no : {"No Such Face", "", "   ", "Arial Black Extended"}) EXPECT_FALSE(face_exists(no)) << no;
    EXPECT_FALSE(face_exists(nullptr));

    std::vector<FaceInfo> one;
    ASSERT_EQ(face_enum("times new roman", &one), 1);
    EXPECT_EQ(one[0].name, "Times New Roman");
    EXPECT_EQ(one[0].charset, ANSI_CHARSET);
    EXPECT_EQ(one[0].pitch_family, VARIABLE_PITCH | FF_ROMAN);
    EXPECT_EQ(one[0].font_type, TRUETYPE_FONTTYPE);
    // The vector still holds the Times New Roman entry from above. Reading the new answer at index
    // 0 relies on face_enum replacing the contents and not appending to them.
    ASSERT_EQ(face_enum("Liberation Mono", &one), 1);
    EXPECT_EQ(one[0].pitch_family, FIXED_PITCH | FF_MODERN) << "pitch and family read from the face itself";

    std::vector<FaceInfo> all;
    // A null name asks for every face, aliases and installed families together.
    ASSERT_GT(face_enum(nullptr, &all), 0);
    std::set<std::string> seen;
    for (const FaceInfo& f : all) {
        std::string lower = f.name;
        // Lower case makes two spellings of one name collide in the set. The cast to unsigned char
        // is needed because tolower is undefined for negative values, which a plain char can hold.
        for (char& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(seen.insert(lower).second) << "listed twice: " << f.name;
    }
    // The first two are alias names and the last two installed families, so both sources must have
    // reached the list.
    for (const char* must : {"arial", "courier new", "liberation sans", "liberation serif"})
        EXPECT_TRUE(seen.count(must)) << must;
}

// A face asked for by name answers as it does in the whole enumeration,
// and asking opens the file of that family alone, not of every family.
TEST_F(FaceFiles, OneFaceAnswersAsInTheWholeEnumerationAndOpensOneFile) {
    struct Case { const char* face; BYTE charset; BYTE pitch_family; };
    const Case cases[] = {
        {"Arial", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {"Times New Roman", ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
        {"Courier New", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
        {"Liberation Sans", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {"liberation serif", ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
        {"Liberation Mono", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
        {"Liberation Sans Narrow", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
    };
    // Starts the whole enumeration cold, so that it does not build on answers remembered from
    // earlier tests.
    face_forget();
    std::vector<FaceInfo> all;
    ASSERT_GT(face_enum(nullptr, &all), 0);
    for (const Case& c : cases) {
        face_forget();
        // The counter keeps running across calls, so the cost of one lookup is the difference from
        // this reading. The face_forget before it matters: an answer left from the whole
        // enumeration would cost no open and hide a lookup that opens too many.
        const int opens = face_test_info_opens();
        std::vector<FaceInfo> one;
        ASSERT_EQ(face_enum(c.face, &one), 1) << c.face;
        EXPECT_LE(face_test_info_opens() - opens, 1) << c.face << ": one family's file at most";
        EXPECT_EQ(one[0].charset, c.charset) << c.face;
        EXPECT_EQ(one[0].pitch_family, c.pitch_family) << c.face;
        EXPECT_EQ(one[0].font_type, static_cast<UINT>(TRUETYPE_FONTTYPE)) << c.face;
        // Some cases ask in lower case, so the entry is looked up without regard to case.
        auto same = std::find_if(all.begin(), all.end(),
                                 [&](const FaceInfo& f) { return strcasecmp(f.name.c_str(), c.face) == 0; });
        ASSERT_NE(same, all.end()) << c.face;
        // Compared with the enumerated entry and not with the spelling asked for, so "liberation
        // serif" must come back spelled as the whole list has it.
        EXPECT_EQ(same->name, one[0].name);
        EXPECT_EQ(same->charset, one[0].charset) << c.face;
        EXPECT_EQ(same->pitch_family, one[0].pitch_family) << c.face;
        EXPECT_EQ(same->font_type, one[0].font_type) << c.face;
    }
}

namespace {

// Takes over the list and closes it, copying each string first because the strings belong to the
// list. A null list gives an empty result. Sorting makes the comparison between two configurations
// independent of their order.
std::vector<std::string> fc_strings(FcStrList* list) {
    std::vector<std::string> out;
    if (!list) return out;
    while (FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
    std::sort(out.begin(), out.end());
    return out;
}

// Names a font as path and index, for example "/dir/a.ttc#1", since one collection file can hold
// several faces. The string fontconfig hands back belongs to the pattern, so it is copied here and
// callers may destroy the pattern afterwards.
std::string fc_file_of(FcPattern* p) {
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(p, FC_FILE, 0, &file);
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    return std::string(file ? reinterpret_cast<const char*>(file) : "") + "#" + std::to_string(index);
}

// Every file fontconfig lists for a family pattern ("" for all), sorted.
std::vector<std::string> fc_listed(FcConfig* config, const char* pattern) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    // Only the file and the index are asked for, which is all fc_file_of reads. The trailing
    // nullptr ends the argument list.
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(config, pat, os);
    std::vector<std::string> out;
    // The test of set comes first in the condition, so a null result is an empty list and is never
    // read.
    for (int i = 0; set && i < set->nfont; ++i) out.push_back(fc_file_of(set->fonts[i]));
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the best match for a pattern as fc_file_of writes it, or "(none)". The configuration's
// substitutions and then the defaults are applied before matching, because FcFontMatch expects a
// pattern prepared that way; without them a generic name such as "serif" would not be led to a
// real family.
std::string fc_best(FcConfig* config, const char* pattern) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(config, pat, &res);
    std::string out = m ? fc_file_of(m) : "(none)";
    // The match is a pattern of its own and is destroyed apart from the one that was parsed.
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return out;
}

}  // namespace

// The engine sets fontconfig up itself (without the library's whole
// start-up); what it set up must answer as the library's own start-up
// does: the same directories, the same files for each family the tests
// use, the same best match for the generic patterns the fallbacks ask.
TEST_F(FaceFiles, FontconfigSetUpAnswersAsTheLibrarysOwnStartUp) {
    // This lookup makes the engine set fontconfig up. It has to come before FcConfigGetCurrent,
    // which would otherwise run the library's own start-up when there is no current configuration,
    // and the test would compare the library with itself.
    ASSERT_TRUE(face_family_installed("Liberation Sans"));
    FcConfig* ours = FcConfigGetCurrent();
    // Builds a second configuration without making it the current one. It belongs to this test and
    // is destroyed at the end, while ours is only borrowed and must be left alone.
    FcConfig* theirs = FcInitLoadConfigAndFonts();
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(fc_strings(FcConfigGetFontDirs(ours)), fc_strings(FcConfigGetFontDirs(theirs)));
    EXPECT_EQ(fc_strings(FcConfigGetCacheDirs(ours)), fc_strings(FcConfigGetCacheDirs(theirs)));
    EXPECT_EQ(FcConfigGetRescanInterval(ours), FcConfigGetRescanInterval(theirs));
    const char* families[] = {"",
                              "Liberation Sans",
                              "Liberation Serif",
                              "Liberation Mono",
                              "Liberation Sans Narrow",
                              "DejaVu Sans",
                              "DejaVu Serif",
                              "DejaVu Sans Mono",
                              "Liberation Sans:scalable=true:outline=true"};
    for (const char* f : families) {
        std::vector<std::string> listed = fc_listed(ours, f);
        // Two empty lists would compare equal, so each family has to list at least one file. The
        // DejaVu and Liberation families must therefore be installed where this runs.
        EXPECT_FALSE(listed.empty()) << f;
        EXPECT_EQ(listed, fc_listed(theirs, f)) << f;
    }
    const char* patterns[] = {"sans-serif",         "serif",         "monospace",       "sans-serif:lang=ja",
                              "serif:lang=ja",      "Arial",         "Times New Roman", "Courier New",
                              "sans-serif:weight=200:slant=100",    "No Such Face"};
    // Each pattern has one best file on either side. "No Such Face" is among them so that the
    // answer for an unknown name is compared as well.
    for (const char* p : patterns) EXPECT_EQ(fc_best(ours, p), fc_best(theirs, p)) << p;
    FcConfigDestroy(theirs);
}

// Files handed out one at a time come in face_files' order, and stop at
// the first one taken.
TEST_F(FaceFiles, FilesOfferedOneByOneComeInTheListsOrderAndStopAtTheTakenOne) {
    struct Case { const char* face; BYTE charset; BYTE pitch_family; int weight; bool italic; };
    const Case cases[] = {
        {"Arial", ANSI_CHARSET, 0, FW_NORMAL, false},
        {"Times New Roman", ANSI_CHARSET, 0, FW_BOLD, true},
        {"Courier New", ANSI_CHARSET, 0, FW_NORMAL, false},
        {"MS Sans Serif", ANSI_CHARSET, 0, FW_NORMAL, false},
        {"Liberation Sans", ANSI_CHARSET, 0, FW_NORMAL, false},
        {"No Such Face", ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN, FW_NORMAL, false},
        {"No Such Face", ANSI_CHARSET, FIXED_PITCH | FF_MODERN, FW_BOLD, false},
        {"MS Mincho", SHIFTJIS_CHARSET, 0, FW_NORMAL, false},
        {"", DEFAULT_CHARSET, 0, FW_NORMAL, true},
    };
    for (const Case& c : cases) {
        LOGFONTA lf = ftt::make_lf(-16, c.face, c.weight, c.italic);
        lf.lfCharSet = c.charset;
        lf.lfPitchAndFamily = c.pitch_family;
        FaceChoice choice;
        // Fills choice along with the list, and face_take_file below is given that same choice, so
        // both walk the same candidates.
        const std::vector<FaceFile> all = face_files(lf, &choice);
        // Compares the synthesised styles as well as the file, because one file offered with and
        // without made-up bold is two different answers.
        auto same = [](const FaceFile& a, const FaceFile& b) {
            return a.path == b.path && a.index == b.index && a.family == b.family &&
                   a.synth_bold == b.synth_bold && a.synth_italic == b.synth_italic;
        };
        // Runs one step past the last file on purpose. With three files, stop 0 takes the first,
        // stop 2 takes the third, and stop 3 takes none, so all three are offered and the call
        // returns false.
        for (size_t stop = 0; stop <= all.size(); ++stop) {
            std::vector<FaceFile> offered;
            bool taken = face_take_file(lf, choice, [&](const FaceFile& f) {
                offered.push_back(f);
                // Returning true takes the file and ends the offers. The size already counts the
                // current file, hence stop + 1.
                return offered.size() == stop + 1;
            });
            EXPECT_EQ(taken, stop < all.size()) << c.face << " stop " << stop;
            // A file offered after the taken one would make this too long. The check is fatal
            // because the loop below indexes all by positions in offered.
            ASSERT_EQ(offered.size(), std::min(stop + 1, all.size())) << c.face << " stop " << stop;
            for (size_t i = 0; i < offered.size(); ++i) EXPECT_TRUE(same(offered[i], all[i])) << c.face << " " << i;
        }
    }
}

// A font whose first candidate file loads is made without matching the
// further candidates' fontconfig patterns; the whole list does match them.
TEST_F(FaceFiles, AFontWhoseFirstFileLoadsMatchesNoFurtherPattern) {
    struct Case { const char* face; int weight; bool italic; const char* file; };
    const Case cases[] = {
        {"Arial", FW_NORMAL, false, "LiberationSans-Regular.ttf"},
        {"Times New Roman", FW_BOLD, false, "LiberationSerif-Bold.ttf"},
        {"Courier New", FW_NORMAL, true, "LiberationMono-Italic.ttf"},
        {"MS Sans Serif", FW_NORMAL, false, "LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        // Answers remembered from earlier lookups would cost no match and let the equality below
        // hold for the wrong reason.
        face_forget();
        const int before = face_test_fc_matches();
        FontId id = acquire_resolved(ftt::make_lf(-13, c.face, c.weight, c.italic));
        EXPECT_EQ(ft_font_path(id), std::string(ftt::kPinnedDir) + c.file) << c.face;
        // A fallback font would also leave the match count untouched, so the path and this check
        // make sure that a real candidate file was loaded.
        EXPECT_FALSE(ft_font_is_fallback(id)) << c.face;
        EXPECT_EQ(face_test_fc_matches(), before) << c.face;
        // The same request as a whole list has to move the counter. This shows that further
        // patterns existed to be matched and that the unchanged count above means they were
        // skipped.
        face_files(ftt::make_lf(-13, c.face, c.weight, c.italic));
        EXPECT_GT(face_test_fc_matches(), before) << c.face << ": the whole list matches its patterns";
    }
}
