// Record-file names: a name that fits keeps it; a longer one, or one
// holding characters no file name may, becomes a prefix cut between whole
// characters and %XX escapes, "~", 8 hex digits of the FNV-1a hash of the
// whole name, and the extension, within 255 bytes and the path limit.  So
// hosted pieces whose long escaped names share a prefix never share a
// record file.
#include "records_fixture.h"

#include "shell/ini.h"
#include "shell/str.h"

namespace l6test {
namespace {

using RecordNamesTest = RecordsTest;

// FNV-1a (32 bits) of the whole name, as 8 capital hex digits.
std::string hash_of(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    char text[12];
    std::snprintf(text, sizeof text, "%08X", h);
    return text;
}

// A text's UTF-8 bytes as a URL carries them (what the host serves).
std::string escaped(const std::string& utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        char e[4];
        std::snprintf(e, sizeof e, "%%%02X", c);
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(e);
    }
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The record file's name and folder that exrec_make_name gives in `folder`;
// "" on an error.
std::string record_name(const std::string& folder, const std::string& piece, std::string* made_folder = nullptr) {
    FileSpec* s = nullptr;
    if (fsp_new_from_folder(folder.c_str(), &s)) return "";
    std::string out;
    if (exrec_make_name(s, piece.c_str()) == 0) out = fsp_path_spec(s)->name_string();
    char text[FSP_PATH_BUFFER] = "";
    fsp_get_folder(s, text, sizeof text);
    if (made_folder) *made_folder = text;
    fsp_release(s);
    return out;
}

// Every '%' of a name begins a whole escape: no cut fell inside one.
bool escapes_whole(const std::string& name) {
    for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 1))
        if (at + 2 >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[at + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(name[at + 2])))
            return false;
    return true;
}

const std::string kFolders[] = {"C:\\", "C:\\SAVES", "C:\\LUMORA\\PLAYER60", "C:\\" + std::string(150, 'F')};

TEST_F(RecordNamesTest, LongNonAsciiNamesSharingAPrefixGetRecordFilesOfTheirOwn) {
    // 45 Cyrillic letters escaped are 540 characters: the two names share
    // far more than any record-file name can hold.
    const std::string shared = escaped(repeat("\xD0\xA3\xD1\x80\xD0\xBE\xD0\xBA", 11) + "\xD0\xB0");
    const std::string a = shared + escaped("\xD0\x90") + ".l6r";
    const std::string b = shared + escaped("\xD0\x91") + ".l6r";
    for (const std::string& folder : kFolders) {
        SCOPED_TRACE(folder);
        std::string in;
        std::string name_a = record_name(folder, a, &in), name_b = record_name(folder, b);
        ASSERT_FALSE(name_a.empty());
        EXPECT_NE(name_a, name_b);
        for (const std::string* name : {&name_a, &name_b}) {
            EXPECT_LE(name->size(), 255u);
            EXPECT_LE(in.size() + name->size(), 259u);
            EXPECT_TRUE(escapes_whole(*name)) << *name;
            size_t tilde = name->rfind('~');
            ASSERT_NE(tilde, std::string::npos);
            EXPECT_EQ(name->substr(0, tilde), shared.substr(0, tilde)) << "it begins as the piece's name";
            // As many whole escapes as fit beside "~", 8 digits and ".rec".
            size_t room = std::min<size_t>(255, 259 - in.size()) - 13;
            EXPECT_EQ(tilde, room / 3 * 3) << "and keeps as much of it as fits";
        }
        EXPECT_EQ(name_a.substr(name_a.rfind('~')), "~" + hash_of(a) + ".rec");
        EXPECT_EQ(name_b.substr(name_b.rfind('~')), "~" + hash_of(b) + ".rec");
    }
}

TEST_F(RecordNamesTest, AHostedPieceIsNamedAfterItsWholeName) {
    // Two URLs whose names differ only past their 300th character.
    const std::string shared = escaped(repeat("\xD0\x9A", 50));
    FileSpec* a = nullptr;
    FileSpec* b = nullptr;
    ASSERT_EQ(fsp_new_url_from_text(("http://courses.test/" + shared + "A.l6r").c_str(), &a), 0);
    ASSERT_EQ(fsp_new_url_from_text(("http://courses.test/" + shared + "B.l6r").c_str(), &b), 0);
    FileSpec* ra = open_records_spec(a);
    FileSpec* rb = open_records_spec(b);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    std::string na = fsp_path_spec(ra)->name_string(), nb = fsp_path_spec(rb)->name_string();
    EXPECT_NE(na, nb);
    EXPECT_EQ(na.substr(na.rfind('~')), "~" + hash_of(shared + "A.l6r") + ".rec");
    for (FileSpec* s : {a, b, ra, rb}) fsp_release(s);
}

TEST_F(RecordNamesTest, NamesAreCutBetweenWholeEscapesAndCharactersOnly) {
    // Folders one character longer each move the cut through every place
    // of an escape and of a double-byte character.
    const std::string hosted = escaped(repeat("\xD0\x96", 60)) + ".l6r";
    const std::string sjis = repeat("\x82\xA0\x83\x5C", 70) + ".l6r";   // the second ends in the byte '\'
    str_set_code_page(932);
    str_init(7, 0);
    for (int extra = 0; extra < 4; ++extra) {
        std::string folder = "C:\\" + std::string(60 + extra, 'F');
        SCOPED_TRACE(folder);
        std::string name = record_name(folder, hosted);
        EXPECT_TRUE(escapes_whole(name)) << name;
        name = record_name(folder, sjis);
        ASSERT_FALSE(name.empty());
        std::string prefix = name.substr(0, name.rfind('~'));
        const char* p = prefix.c_str();
        while (*p) p = str_next_char(p);
        EXPECT_EQ(p, prefix.c_str() + prefix.size()) << "no character is split";
        EXPECT_EQ(prefix.size() % 2, 0u);
        EXPECT_EQ(name.find('%'), std::string::npos) << "a trail byte is no separator to escape";
    }
    str_set_code_page(0);
    str_init(7, 0);
}

struct KeptNameCase {
    std::string folder;
    std::string piece;
    std::string name;
};

TEST_F(RecordNamesTest, NamesThatFitAreUnchanged) {
    const KeptNameCase cases[] = {
        {"C:\\SAVES", "course.l6r", "course.rec"},
        {"C:\\SAVES", "Intro", "Intro.rec"},
        {"C:\\SAVES", "Lesson 1.2.l6p", "Lesson 1.2.rec"},
        {"C:\\SAVES", escaped("\xD0\xA3\xD1\x80\xD0\xBE\xD0\xBA") + ".l6r", escaped("\xD0\xA3\xD1\x80\xD0\xBE\xD0\xBA") + ".rec"},
        // "C:\SAVES\" is 9 characters: names up to 259 - 3 - 9 - 1 = 246 stand.
        {"C:\\SAVES", std::string(242, 'x') + ".l6r", std::string(242, 'x') + ".rec"},
    };
    for (const KeptNameCase& c : cases) {
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(record_name(c.folder, c.piece), c.name);
    }
}

TEST_F(RecordNamesTest, CharactersNoFileNameMayHoldAreWrittenAsEscapes) {
    const std::string piece = "a:b?c*\\d.l6r";
    EXPECT_EQ(record_name("C:\\SAVES", piece), "a%3Ab%3Fc%2A%5Cd~" + hash_of(piece) + ".rec");
    FileSpec* s = nullptr;
    ASSERT_EQ(fsp_new_from_folder("C:\\SAVES", &s), 0);
    ASSERT_EQ(exrec_make_name(s, piece.c_str()), 0);
    char folder[FSP_PATH_BUFFER];
    ASSERT_EQ(fsp_get_folder(s, folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "C:\\SAVES\\") << "the name stays in the records folder";
    fsp_release(s);
}

// The record file of a hosted piece, named from the piece's URL.
std::string hosted_record_name(const std::string& url) {
    FileSpec* piece = nullptr;
    if (fsp_new_url_from_text(url.c_str(), &piece)) return "";
    FileSpec* records = open_records_spec(piece);
    std::string out = records ? fsp_path_spec(records)->name_string() : "";
    fsp_release(records);
    fsp_release(piece);
    return out;
}

TEST_F(RecordsTest, HostedNamesDifferingOnlyPastAnyCutGetRecordFilesOfTheirOwn) {
    ASSERT_EQ(ini_init(), 1);
    ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\"), 0);
    // Escaped, each pair agrees in its first 540 characters and more.
    const std::pair<std::string, std::pair<int, int>> cases[] = {
        {"\xC3\xBC", {90, 120}},
        {"\xD0\xB4", {91, 92}},
        {"\xC3\xBC", {200, 201}},
    };
    for (const auto& c : cases) {
        std::string a = "http://lumora.test/c/", b = a;
        for (int i = 0; i < c.second.first; ++i) a += escaped(c.first);
        for (int i = 0; i < c.second.second; ++i) b += escaped(c.first);
        SCOPED_TRACE(std::to_string(c.second.first) + " against " + std::to_string(c.second.second));
        const std::string name_a = hosted_record_name(a + ".l6r"), name_b = hosted_record_name(b + ".l6r");
        ASSERT_FALSE(name_a.empty());
        EXPECT_NE(name_a, name_b);
        const std::string whole = a.substr(a.rfind('/') + 1) + ".l6r";
        EXPECT_NE(name_a.find("~" + hash_of(whole) + "."), std::string::npos) << "the hash of the whole name";
    }
    ini_close();
}

}  // namespace
}  // namespace l6test
