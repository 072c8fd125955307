// Windows paths in the system code page over host names in UTF-8: names
// convert at the host boundary both ways, in 1252 and in Shift-JIS (932).
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "platform/sys/args.h"
#include "platform/sys/codepage.h"
#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using pf::DWORD;
using pf::HANDLE;

// UTF-8 host names and their 1252 and 932 spellings.
#define E_ACUTE_U "\xC3\xA9"
#define E_ACUTE_CAP_U "\xC3\x89"
#define C_CEDILLA_U "\xC3\xA7"
#define DOM_U "\xD0\x94\xD0\xBE\xD0\xBC"                        // Cyrillic, not in 1252
#define HYOJI_U "\xE8\xA1\xA8\xE7\xA4\xBA"                      // "display"
#define HYOJI_J "\x95\x5C\x8E\xA6"
#define SOFUTO_U "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"         // "soft"
#define SOFUTO_J "\x83\x5C\x83\x74\x83\x67"
#define KATA_A_U "\xE3\x82\xA2"
#define KATA_A_J "\x83\x41"

// An alias as the rules make it: the kept characters, '~', eight hex
// digits in capitals, the extension.
bool alias_shaped(const std::string& alias, const std::string& stem, const std::string& ext) {
    if (alias.size() != stem.size() + 9 + ext.size()) return false;
    if (alias.compare(0, stem.size(), stem) != 0 || alias[stem.size()] != '~') return false;
    for (size_t i = stem.size() + 1; i < stem.size() + 9; i++) {
        if (!std::isxdigit(static_cast<unsigned char>(alias[i])) || std::islower(static_cast<unsigned char>(alias[i])))
            return false;
    }
    return alias.compare(stem.size() + 9, std::string::npos, ext) == 0;
}

class PathCodePage : public l6test::SysFolders {
protected:
    void TearDown() override {
        pf::codepage_set_system(0);
        l6test::SysFolders::TearDown();
    }

    void use_page(uint32_t page) {
        ASSERT_EQ(pf::codepage_set_system(page), 1);
    }

    std::string read_engine(const std::string& name) {
        HANDLE h = pf::CreateFileA(name.c_str(), pf::GENERIC_READ, pf::FILE_SHARE_READ, nullptr,
                                   pf::OPEN_EXISTING, 0, 0);
        if (h == pf::INVALID_HANDLE_VALUE) return "error " + std::to_string(pf::GetLastError());
        char buf[64];
        DWORD n = 0;
        pf::ReadFile(h, buf, sizeof buf, &n, nullptr);
        pf::CloseHandle(h);
        return std::string(buf, n);
    }

    bool write_engine(const std::string& name, const std::string& content) {
        HANDLE h = pf::CreateFileA(name.c_str(), pf::GENERIC_WRITE, 0, nullptr, pf::CREATE_NEW, 0, 0);
        if (h == pf::INVALID_HANDLE_VALUE) return false;
        DWORD n = 0;
        bool ok = pf::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
        return pf::CloseHandle(h) && ok;
    }

    std::vector<std::string> find_all(const std::string& pattern) {
        std::vector<std::string> names;
        pf::WIN32_FIND_DATAA fd;
        HANDLE h = pf::FindFirstFileA(pattern.c_str(), &fd);
        if (h == pf::INVALID_HANDLE_VALUE) return names;
        do names.push_back(fd.cFileName);
        while (pf::FindNextFileA(h, &fd));
        pf::FindClose(h);
        return names;
    }

    std::string current() {
        char buf[1024];
        DWORD n = pf::GetCurrentDirectoryA(sizeof buf, buf);
        return std::string(buf, n);
    }
};

TEST_F(PathCodePage, Cp1252NamesOpenHostFilesNamedInUtf8) {
    use_page(1252);
    make_file("data/drive_c/" E_ACUTE_U ".txt", "accent");
    make_file("data/drive_c/" E_ACUTE_CAP_U "T" E_ACUTE_CAP_U "/Le" C_CEDILLA_U "on.l6r", "lesson");
    struct Case {
        const char* engine;
        const char* content;
    } cases[] = {
        {"C:\\\xE9.txt", "accent"},
        {"C:\\\xE9.TXT", "accent"},                          // ASCII letters in any case
        {"c:/\xC9T\xC9\\Le\xE7on.l6r", "lesson"},
        {"C:\\\xC9t\xC9\\LE\xE7ON.L6R", "lesson"},
        {"C:\\\xC3\xA9.txt", "error 2"},                      // the UTF-8 bytes name another file
        {"C:\\\xC9.TXT", "accent"},                           // accented letters in any case
    };
    for (const auto& c : cases) EXPECT_EQ(read_engine(c.engine), c.content) << c.engine;
}

TEST_F(PathCodePage, Cp1252NamesMadeByTheEngineAreUtf8OnDisk) {
    use_page(1252);
    ASSERT_TRUE(pf::CreateDirectoryA("C:\\Caf\xE9", nullptr));
    ASSERT_TRUE(write_engine("C:\\Caf\xE9\\r\xE9sum\xE9.txt", "cv"));
    EXPECT_EQ(read_file("data/drive_c/Caf" E_ACUTE_U "/r" E_ACUTE_U "sum" E_ACUTE_U ".txt"), "cv");
    // A change of letter case renames the entry to the name as typed.
    ASSERT_TRUE(pf::MoveFileA("C:\\Caf\xE9\\r\xE9sum\xE9.txt", "C:\\CAF\xE9\\R\xE9SUM\xE9.TXT"));
    EXPECT_TRUE(host_exists("data/drive_c/Caf" E_ACUTE_U "/R" E_ACUTE_U "SUM" E_ACUTE_U ".TXT"));
    ASSERT_TRUE(pf::CopyFileA("C:\\Caf\xE9\\R\xE9SUM\xE9.TXT", "C:\\Caf\xE9\\\xE9t\xE9.txt", 1));
    EXPECT_EQ(read_file("data/drive_c/Caf" E_ACUTE_U "/" E_ACUTE_U "t" E_ACUTE_U ".txt"), "cv");
    // No host name spells a byte as its UTF-8 value.
    EXPECT_FALSE(host_exists("data/drive_c/Caf\xE9"));
}

TEST_F(PathCodePage, Cp1252ListingsGiveCodePageNames) {
    use_page(1252);
    make_file("data/drive_c/" E_ACUTE_U ".txt");
    make_dir("data/drive_c/" E_ACUTE_CAP_U "T" E_ACUTE_CAP_U);
    make_file("data/drive_c/" DOM_U ".txt");
    make_file("data/drive_c/plain.txt");
    make_file("data/drive_c/bad\xFF.txt");   // not UTF-8 at all
    using Names = std::vector<std::string>;
    // Names the page cannot hold are listed by their aliases.
    const std::string dom = pf::path_host_alias(DOM_U ".txt");
    const std::string bad = pf::path_host_alias("bad\xFF.txt");
    EXPECT_TRUE(alias_shaped(dom, "___", ".txt")) << dom;
    EXPECT_TRUE(alias_shaped(bad, "bad_", ".txt")) << bad;
    // In case-insensitive order by the page's case: "\xE9." before "\xC9T" as "\xE9t".
    EXPECT_EQ(find_all("C:\\*"), (Names{dom, bad, "plain.txt", "\xE9.txt", "\xC9T\xC9"}));
    EXPECT_EQ(find_all("C:\\?.TXT"), (Names{"\xE9.txt"}));    // one character, not two bytes
    EXPECT_EQ(find_all("C:\\\xE9*"), (Names{"\xE9.txt", "\xC9T\xC9"}));   // accented letters in any case
    EXPECT_EQ(find_all("C:\\\xC9t\xC9"), (Names{"\xC9T\xC9"}));
    EXPECT_EQ(find_all("C:\\___~*"), (Names{dom}));
    // The '?' the page shows for what it cannot hold names nothing.
    EXPECT_EQ(pf::GetFileAttributesA("C:\\???.txt"), pf::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_NAME);
}

TEST_F(PathCodePage, Cp1252HostPathsComeBackInTheCodePage) {
    use_page(1252);
    make_file("data/drive_c/" E_ACUTE_CAP_U "T" E_ACUTE_CAP_U "/Le" C_CEDILLA_U "on.l6r");
    make_dir("data/drive_c/" DOM_U);
    std::string win;
    EXPECT_EQ(pf::path_from_host(c_root() + "/" E_ACUTE_CAP_U "T" E_ACUTE_CAP_U "/Le" C_CEDILLA_U "on.l6r", win), 0u);
    EXPECT_EQ(win, "C:\\\xC9T\xC9\\Le\xE7on.l6r");
    EXPECT_EQ(pf::path_from_host(c_root() + "/" DOM_U, win), 0u);
    EXPECT_EQ(win, "C:\\" + pf::path_host_alias(DOM_U));

    // The current folder from the host's working folder.
    char was[PATH_MAX];
    ASSERT_TRUE(::getcwd(was, sizeof was));
    ASSERT_EQ(::chdir((c_root() + "/" E_ACUTE_CAP_U "T" E_ACUTE_CAP_U).c_str()), 0);
    pf::sys_path_reset();
    std::string from_host = current();
    ASSERT_EQ(::chdir(was), 0);
    EXPECT_EQ(from_host, "C:\\\xC9T\xC9");

    // The temporary folder and a shortcut's target.
    make_dir("tmp/" E_ACUTE_U "t" E_ACUTE_U);
    ::setenv("TMPDIR", host("tmp/" E_ACUTE_U "t" E_ACUTE_U).c_str(), 1);
    char tmp[1024];
    DWORD n = pf::GetTempPathA(sizeof tmp, tmp);
    ASSERT_GT(n, 5u);
    EXPECT_EQ(std::string(tmp + n - 5, 5), "\\\xE9t\xE9\\");
    ASSERT_EQ(::symlink(E_ACUTE_CAP_U "T" E_ACUTE_CAP_U, (c_root() + "/lien.lnk").c_str()), 0);
    EXPECT_EQ(pf::sys_resolve_shortcut("C:\\lien.lnk"), "C:\\\xC9T\xC9");
}

#define DYM_U "\xD0\x94\xD1\x8B\xD0\xBC"                        // differs from DOM_U in one letter

TEST_F(PathCodePage, NamesThePageCannotHoldGoByStableAliases) {
    use_page(1252);
    make_file("data/drive_c/" DOM_U "/" HYOJI_U ".l6r", "cjk");
    make_file("data/drive_c/" DOM_U ".txt", "dom");
    make_file("data/drive_c/" DYM_U ".txt", "dym");
    make_file("data/drive_c/a:b.txt", "colon");
    const std::string host_piece = c_root() + "/" DOM_U "/" HYOJI_U ".l6r";
    std::string win;
    ASSERT_EQ(pf::path_from_host(host_piece, win), 0u);
    const std::string folder = pf::path_host_alias(DOM_U), piece = pf::path_host_alias(HYOJI_U ".l6r");
    EXPECT_TRUE(alias_shaped(folder, "___", "")) << folder;
    EXPECT_TRUE(alias_shaped(piece, "__", ".l6r")) << piece;
    EXPECT_EQ(win, "C:\\" + folder + "\\" + piece);
    // The alias leads back to the file, in any letter case, and is the same
    // in a later run.
    EXPECT_EQ(read_engine(win), "cjk");
    std::string lower = win;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(read_engine(lower), "cjk");
    pf::sys_path_reset();
    std::string again;
    ASSERT_EQ(pf::path_from_host(host_piece, again), 0u);
    EXPECT_EQ(again, win);
    // A host path given to the program becomes the alias path.
    EXPECT_EQ(pf::sys_arg_path(host_piece), win);

    // Names that differ only where the page cannot follow keep apart.
    const std::string dom = pf::path_host_alias(DOM_U ".txt"), dym = pf::path_host_alias(DYM_U ".txt");
    EXPECT_NE(dom, dym);
    EXPECT_EQ(read_engine("C:\\" + dom), "dom");
    EXPECT_EQ(read_engine("C:\\" + dym), "dym");
    // A character no Windows name may hold is aliased alike.
    const std::string colon = pf::path_host_alias("a:b.txt");
    EXPECT_TRUE(alias_shaped(colon, "a_b", ".txt")) << colon;
    EXPECT_EQ(read_engine("C:\\" + colon), "colon");
    // Changes made through an alias reach the real file.
    ASSERT_TRUE(pf::MoveFileA(("C:\\" + dym).c_str(), "C:\\dym.txt"));
    EXPECT_EQ(read_file("data/drive_c/dym.txt"), "dym");
    EXPECT_FALSE(host_exists("data/drive_c/" DYM_U ".txt"));
    // A file really named as an alias is itself.
    make_file("data/drive_c/" + dom, "literal");
    EXPECT_EQ(read_engine("C:\\" + dom), "literal");
}

TEST_F(PathCodePage, TextShownToAPersonNamesAliasedEntriesByTheirRealNames) {
    use_page(1252);
    make_file("data/drive_c/" DOM_U "/" HYOJI_U ".l6r", "cjk");
    std::string win;
    ASSERT_EQ(pf::path_from_host(c_root() + "/" DOM_U "/" HYOJI_U ".l6r", win), 0u);
    const std::string folder = pf::path_host_alias(DOM_U), piece = pf::path_host_alias(HYOJI_U ".l6r");
    const std::string caf = "caf\xE9";   // 1252 text around the path stays as it reads
    EXPECT_EQ(pf::path_display_text(caf + " " + win + " is damaged."),
              "caf" E_ACUTE_U " C:\\" DOM_U "\\" HYOJI_U ".l6r is damaged.");
    // Text with no alias given out is shown as it is.
    EXPECT_EQ(pf::path_display_text("C:\\plain\\lesson.l6r"), "");
    EXPECT_EQ(pf::path_display_text("___~00000000.txt"), "") << "a mark no alias carries";
    // A mark whose stem does not match is no alias, and a cut alias neither.
    const std::string wrong_stem = "x" + folder.substr(1);
    EXPECT_EQ(pf::path_display_text(wrong_stem), "");
    EXPECT_EQ(pf::path_display_text(piece.substr(0, piece.size() - 1)), "");
    // Two aliases side by side.
    EXPECT_EQ(pf::path_display_text(folder + piece), DOM_U HYOJI_U ".l6r");
}

TEST_F(PathCodePage, ShiftJisNamesMapOntoUtf8HostNames) {
    use_page(932);
    make_file("data/drive_c/" HYOJI_U "/" SOFUTO_U ".txt", "sjis");
    make_file("data/drive_c/" HYOJI_U "/" KATA_A_U ".txt", "a");
    // Trail bytes 0x5C are no separators, and trail bytes that look like
    // letters are not letters.
    EXPECT_EQ(read_engine("C:\\" HYOJI_J "\\" SOFUTO_J ".TXT"), "sjis");
    EXPECT_EQ(read_engine("C:/" HYOJI_J "/" KATA_A_J ".txt"), "a");
    EXPECT_EQ(read_engine("C:\\" HYOJI_J "\\\x83\x61.txt"), "error 2");
    char full[pf::MAX_PATH];
    ASSERT_GT(pf::GetFullPathNameA("C:\\" HYOJI_J "\\" SOFUTO_J "\\..\\x", sizeof full, full, nullptr), 0u);
    EXPECT_STREQ(full, "C:\\" HYOJI_J "\\x");

    using Names = std::vector<std::string>;
    EXPECT_EQ(find_all("C:\\" HYOJI_J "\\*.txt"), (Names{KATA_A_J ".txt", SOFUTO_J ".txt"}));
    EXPECT_EQ(find_all("C:\\" HYOJI_J "\\???.txt"), (Names{KATA_A_J ".txt", SOFUTO_J ".txt"}));
    EXPECT_EQ(find_all("C:\\" HYOJI_J "\\?.txt"), (Names{KATA_A_J ".txt"}));

    ASSERT_TRUE(write_engine("C:\\" HYOJI_J "\\" SOFUTO_J ".dat", "new"));
    EXPECT_EQ(read_file("data/drive_c/" HYOJI_U "/" SOFUTO_U ".dat"), "new");
    ASSERT_TRUE(pf::SetCurrentDirectoryA("c:\\" HYOJI_J));
    EXPECT_EQ(current(), "C:\\" HYOJI_J);
    std::string win;
    EXPECT_EQ(pf::path_from_host(c_root() + "/" HYOJI_U "/" SOFUTO_U ".txt", win), 0u);
    EXPECT_EQ(win, "C:\\" HYOJI_J "\\" SOFUTO_J ".txt");
    // A name whose last character ends in 0x5C still gets its separator, and
    // a prefix is cut by characters.
    char temp[pf::MAX_PATH];
    EXPECT_EQ(pf::GetTempFileNameA("C:\\" HYOJI_J, SOFUTO_J, 0x1A, temp), 0x1Au);
    EXPECT_STREQ(temp, "C:\\" HYOJI_J "\\" SOFUTO_J "1A.TMP");
    EXPECT_EQ(pf::GetTempFileNameA("C:\\\x95\x5C", "\x83\x5C" "AB", 0x1A, temp), 0x1Au);
    EXPECT_STREQ(temp, "C:\\\x95\x5C\\\x83\x5C" "AB1A.TMP");
}

TEST_F(PathCodePage, NamesWithNoHostFormAreInvalid) {
    use_page(932);
    // A lead byte at the end, and a pair no character has.
    for (const char* name : {"C:\\ab\x83", "C:\\\x85\x40.txt"}) {
        EXPECT_FALSE(write_engine(name, "x")) << name;
        EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_NAME) << name;
    }
}

// Names on the host match engine names in any letter case by the code
// page's own case rules, as the system's file names do.
class HostName : public PathCodePage {};

#define OE_LIG_U "\xC5\x92"          // 1252 0x8C, lower case 0x9C
#define A_GRAVE_CAP_U "\xC3\x80"     // 1252 0xC0, lower case 0xE0
#define SHARP_S_U "\xC3\x9F"         // 1252 0xDF, no upper case
#define FW_A_CAP_U "\xEF\xBC\xA1"   // 932 0x8260, lower case 0x8281
#define FW_A_CAP_J "\x82\x60"
#define FW_A_J "\x82\x81"

TEST_F(HostName, Cp1252NamesMatchInEitherCase) {
    use_page(1252);
    make_file("data/drive_c/" OE_LIG_U "uvre/" A_GRAVE_CAP_U "BC.txt", "oeuvre");
    make_file("data/drive_c/Stra" SHARP_S_U "e.txt", "strasse");
    struct Case {
        const char* engine;
        const char* content;
    } cases[] = {
        {"C:\\\x8Cuvre\\\xC0" "BC.txt", "oeuvre"},
        {"C:\\\x9CUVRE\\\xE0" "bc.TXT", "oeuvre"},
        {"C:\\STRA\xDF" "E.TXT", "strasse"},
        {"C:\\STRASSE.TXT", "error 2"},        // sharp s is no pair of letters
    };
    for (const auto& c : cases) EXPECT_EQ(read_engine(c.engine), c.content) << c.engine;
    using Names = std::vector<std::string>;
    EXPECT_EQ(find_all("C:\\\x9Cuvre\\\xE0*"), (Names{"\xC0" "BC.txt"}));
    EXPECT_EQ(find_all("C:\\\x8CUVRE\\?B?.TXT"), (Names{"\xC0" "BC.txt"}));
}

TEST_F(HostName, ShiftJisFullWidthLettersMatchInEitherCase) {
    use_page(932);
    make_file("data/drive_c/" HYOJI_U "/" FW_A_CAP_U "b.txt", "full");
    EXPECT_EQ(read_engine("C:\\" HYOJI_J "\\" FW_A_J "B.TXT"), "full");
    EXPECT_EQ(read_engine("C:\\" HYOJI_J "\\" FW_A_CAP_J "b.txt"), "full");
    using Names = std::vector<std::string>;
    EXPECT_EQ(find_all("C:\\" HYOJI_J "\\" FW_A_J "*"), (Names{FW_A_CAP_J "b.txt"}));
    // A new name in another case opens the entry that is there.
    HANDLE h = pf::CreateFileA("C:\\" HYOJI_J "\\" FW_A_J "b.txt", pf::GENERIC_WRITE, 0, nullptr,
                               pf::OPEN_ALWAYS, 0, 0);
    ASSERT_NE(h, pf::INVALID_HANDLE_VALUE);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ALREADY_EXISTS);
    pf::CloseHandle(h);
    EXPECT_EQ(find_all("C:\\" HYOJI_J "\\*.txt"), (Names{FW_A_CAP_J "b.txt"}));
}

}  // namespace
