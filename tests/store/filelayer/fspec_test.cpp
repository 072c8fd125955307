// File specs: parsing, folders and names, shortening, relative and absolute
// paths, comparison, display texts, the pool and memory specs.
#include <cstring>

#include "filelayer_fixture.h"
#include "platform/sys/file.h"
#include "store/fsp.h"

namespace {

using l6test::FileLayer;
using l6test::Spec;

// Expected result of parsing one path. parts adds up 1 for a drive, 2 for a folder, 4 for a name
// and 8 for a dot in the name. folder_length includes the drive and the trailing separator, so
// "C:\A\" counts 5.
struct ParseCase {
    const char* path;
    int parts, drive_length, folder_length, name_offset, name_length;
};

TEST_F(FileLayer, ParsingSplitsDriveFolderAndName) {
    // In "C:B" the name starts at 2 although the folder length is 0, so the offset cannot be taken
    // from the folder length. A network root counts as folder without the drive bit: "\\srv\vol\"
    // is 10 characters. Forward slashes separate too, and several dots still set a single bit.
    const ParseCase cases[] = {
        {"C:\\A\\B.TXT", 1 + 2 + 4 + 8, 2, 5, 5, 5},
        {"C:B", 1 + 4, 2, 0, 2, 1},
        {"\\\\srv\\vol\\x", 2 + 4, 0, 10, 10, 1},
        {"NAME", 4, 0, 0, 0, 4},
        {"a/b/c.d.e", 2 + 4 + 8, 0, 4, 4, 5},
        {"C:\\", 1 + 2, 2, 3, 0, 0},
        {"", 0, 0, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        Spec s(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(s.disk()->parts, c.parts);
        EXPECT_EQ(s.disk()->drive_length, c.drive_length);
        EXPECT_EQ(s.disk()->folder_length, c.folder_length);
        EXPECT_EQ(s.disk()->name_offset, c.name_offset);
        EXPECT_EQ(s.disk()->name_length, c.name_length);
        // Parsing only measures the text; the path itself stays as given, forward slashes
        // included.
        EXPECT_EQ(s.path(), c.path);
    }
}

TEST_F(FileLayer, SetFolderReplacesDriveAndFolderKeepingTheName) {
    // A missing trailing backslash is added and counted, so "D:\X" and "D:\X\" both give length 5.
    // An empty folder takes the old drive away along with the old folder, and "C:B" loses its
    // drive to the new one.
    struct Case {
        const char* path;
        const char* folder;
        const char* want;
        int folder_length;
    } cases[] = {
        {"C:\\A\\B.TXT", "D:\\X", "D:\\X\\B.TXT", 5},
        {"C:\\A\\B.TXT", "D:\\X\\", "D:\\X\\B.TXT", 5},
        {"B.TXT", "C:\\LONGER\\FOLDER", "C:\\LONGER\\FOLDER\\B.TXT", 17},
        {"C:\\A\\B.TXT", "", "B.TXT", 0},
        {"C:B", "E:\\Q", "E:\\Q\\B", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::string(" + ") + c.folder);
        Spec s(c.path);
        ASSERT_EQ(fsp_set_folder(s, c.folder), 0);
        EXPECT_EQ(s.path(), c.want);
        EXPECT_EQ(s.disk()->folder_length, c.folder_length);
        char name[64];
        fsp_get_name(s, name, sizeof name);
        // The expected name is whatever follows the last backslash, or the whole text when there
        // is none.
        EXPECT_STREQ(name, std::strrchr(c.want, '\\') ? std::strrchr(c.want, '\\') + 1 : c.want);
        // After setting a folder the name starts right where the folder ends, which did not hold
        // for "C:B" before.
        EXPECT_EQ(s.disk()->name_offset, c.folder_length);
    }
}

TEST_F(FileLayer, GettersReportMissingPartsWithError2AndEmptyText) {
    Spec bare("NAME");
    // The buffer starts with junk so that an empty string afterwards proves the getter wrote to it
    // even though it failed.
    char buf[32] = "junk";
    EXPECT_EQ(fsp_get_folder(bare, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "");
    Spec folder("C:\\A\\");
    std::strcpy(buf, "junk");
    EXPECT_EQ(fsp_get_name(folder, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fsp_get_extension(folder, buf, sizeof buf), 2);
    Spec empty("");
    EXPECT_EQ(fsp_get_path(empty, buf, sizeof buf), 2);
}

TEST_F(FileLayer, NamesAndExtensions) {
    // Only the text after the last dot is replaced, so "a.b.c" becomes "a.b.x". An empty extension
    // removes the dot as well, and a spec without a name ends up with a name that is just ".TXT".
    struct Case {
        const char* path;
        const char* ext;
        const char* want;
    } cases[] = {
        {"README", "TXT", "README.TXT"},
        {"C:\\D\\DATA.BIN", "TXT", "C:\\D\\DATA.TXT"},
        {"DATA.BIN", "", "DATA"},
        {"C:\\D\\", "TXT", "C:\\D\\.TXT"},
        {"a.b.c", "x", "a.b.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Spec s(c.path);
        ASSERT_EQ(fsp_set_extension(s, c.ext), 0);
        EXPECT_EQ(s.path(), c.want);
        // The dot bit has to follow the new text: set when the name now contains a dot, cleared
        // when it no longer does. Dots in the folder part do not count, hence the search from
        // name_offset.
        EXPECT_EQ((s.disk()->parts & FSP_PART_DOT) != 0, std::strchr(s.path().c_str() + s.disk()->name_offset, '.') != nullptr);
    }
    Spec s("C:\\A\\LONGNAME.EXT");
    char buf[8];
    // A name that does not fit is cut and still reported as success, so the return value does not
    // tell a caller that text was lost.
    EXPECT_EQ(fsp_get_name(s, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "LONGNAM");   // cut to size - 1
    char base[32], ext[32];
    fsp_get_base_name(s, base, sizeof base);
    fsp_get_extension(s, ext, sizeof ext);
    EXPECT_STREQ(base, "LONGNAME");
    EXPECT_STREQ(ext, "EXT");
    ASSERT_EQ(fsp_set_name(s, "Z:\\ELSE\\OTHER"), 0);   // only the name is taken
    EXPECT_EQ(s.path(), "C:\\A\\OTHER");
    EXPECT_EQ(s.disk()->parts & FSP_PART_DOT, 0);
    // An empty name removes the name and its bit while the folder stays.
    ASSERT_EQ(fsp_set_name(s, ""), 0);
    EXPECT_EQ(s.path(), "C:\\A\\");
    EXPECT_EQ(s.disk()->parts & FSP_PART_NAME, 0);
}

TEST_F(FileLayer, ExtensionThatLeavesNoRoomIsDropped) {
    Spec s("NAME.OLD");
    // The extension takes up all the room by itself, so it is left out and the old one is removed
    // too.
    std::string ext(259, 'E');
    ASSERT_EQ(fsp_set_extension(s, ext.c_str()), 0);
    EXPECT_EQ(s.path(), "NAME");
    // In this case the extension is kept and the name gives way: 258 characters are cut to 256 to
    // make room for ".TXT".
    std::string name(258, 'N');
    Spec t(name.c_str());
    ASSERT_EQ(fsp_set_extension(t, "TXT"), 0);
    EXPECT_EQ(t.path(), std::string(256, 'N') + ".TXT");   // cut so the name stays within 259
}

TEST_F(FileLayer, ShortenPathKeepsNameRootAndFoldersAlternately) {
    // size counts the terminator. The full path is 26 characters and just fits 27. At 21 the root,
    // the dots and the last folder make 3 + 4 + 5 + 8 = 20, which fits; at 20 they do not, so CCCC
    // goes. In the last row E5, A1 and D4 are kept, giving 20 of 21 characters, and one more
    // folder would make 23.
    struct Case {
        const char* path;
        int size;
        const char* want;
    } cases[] = {
        {"C:\\AAAA\\BBBB\\CCCC\\NAME.EXT", 27, "C:\\AAAA\\BBBB\\CCCC\\NAME.EXT"},
        {"C:\\AAAA\\BBBB\\CCCC\\NAME.EXT", 21, "C:\\...\\CCCC\\NAME.EXT"},
        {"C:\\AAAA\\BBBB\\CCCC\\NAME.EXT", 20, "C:\\...\\NAME.EXT"},
        {"C:\\AAAA\\BBBB\\CCCC\\NAME.EXT", 12, "NAME.EXT"},
        {"C:\\AAAA\\BBBB\\CCCC\\NAME.EXT", 5, "NAME"},
        {"\\\\server\\share\\F1\\F2\\F3\\N.X", 26, "\\\\server\\share\\...\\F3\\N.X"},
        {"C:\\A1\\B2\\C3\\D4\\E5\\NAME", 22, "C:\\A1\\...\\D4\\E5\\NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " to " + std::to_string(c.size));
        char buf[64];
        // The path is shortened in place, so it has to be copied out of the literal first.
        std::strcpy(buf, c.path);
        ASSERT_EQ(fsp_shorten_path(buf, c.size), 0);
        EXPECT_STREQ(buf, c.want);
        EXPECT_LE(static_cast<int>(std::strlen(buf)), c.size - 1);
    }
}

TEST_F(FileLayer, RelativeAndAbsoluteFolders) {
    // Making a path relative puts ".\" in place of the base folder, compared without regard to
    // case; a path outside the base is kept. Making it absolute gives "\B\X.TXT" only the base's
    // drive, so a network base, which has none, changes nothing. A bare name has no folder to
    // complete and stays as it is.
    struct Case {
        const char* path;
        const char* base;
        bool absolute;   // make_absolute, else make_relative
        const char* want;
    } cases[] = {
        {"C:\\A\\B\\X.TXT", "C:\\A\\", false, ".\\B\\X.TXT"},
        {"C:\\A\\B\\X.TXT", "c:\\a\\", false, ".\\B\\X.TXT"},
        {"C:\\A\\B\\X.TXT", "D:\\", false, "C:\\A\\B\\X.TXT"},
        {".\\B\\X.TXT", "C:\\A\\", false, ".\\B\\X.TXT"},
        {".\\B\\X.TXT", "C:\\A\\", true, "C:\\A\\B\\X.TXT"},
        {"B\\X.TXT", "C:\\A\\", true, "C:\\A\\B\\X.TXT"},
        {"\\B\\X.TXT", "C:\\A\\", true, "C:\\B\\X.TXT"},
        {"\\B\\X.TXT", "\\\\s\\v\\", true, "\\B\\X.TXT"},
        {"D:\\Q\\X.TXT", "C:\\A\\", true, "D:\\Q\\X.TXT"},
        {"\\\\s\\v\\X.TXT", "C:\\A\\", true, "\\\\s\\v\\X.TXT"},
        {"X.TXT", "C:\\A\\", true, "X.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.absolute ? " abs " : " rel ") + c.base);
        Spec s(c.path);
        Spec base(c.base);
        int err = c.absolute ? fsp_make_absolute(s, base) : fsp_make_relative(s, base);
        // The result is 0 even for rows where the path is left alone, so success does not mean
        // that the path changed.
        EXPECT_EQ(err, 0);
        EXPECT_EQ(s.path(), c.want);
    }
    Spec s("C:\\A\\X");
    EXPECT_EQ(fsp_make_relative(s, nullptr), 8006);
}

TEST_F(FileLayer, EqualityIgnoresCaseButSameFolderDoesNot) {
    Spec a("C:\\Dir\\File.Txt");
    Spec b("c:\\DIR\\FILE.TXT");
    EXPECT_EQ(fsp_equal(a, b), 1);
    // The folders "C:\Dir\" and "c:\DIR\" differ only in case, yet this answers 0, unlike the
    // other three comparisons of the same pair. It can miss a match when the spellings differ.
    EXPECT_EQ(fsp_same_folder(a, b), 0);
    EXPECT_EQ(fsp_same_name(a, b), 1);
    EXPECT_EQ(fsp_same_ext(a, b), 1);
    Spec c("C:\\Dir\\File.Doc");
    EXPECT_EQ(fsp_equal(a, c), 0);
    EXPECT_EQ(fsp_same_folder(a, c), 1);
    EXPECT_EQ(fsp_same_ext(a, c), 0);
    // A null other: true only for a spec lacking that part.
    Spec bare("NAME");
    // The bare name has no folder and no extension, so a null other matches it on both. Specs that
    // do have the part asked for give 0.
    EXPECT_EQ(fsp_same_folder(bare, nullptr), 1);
    EXPECT_EQ(fsp_same_folder(a, nullptr), 0);
    EXPECT_EQ(fsp_same_ext(bare, nullptr), 1);
    EXPECT_EQ(fsp_same_name(a, nullptr), 0);
    // Kinds never compare equal across, even when they name the same text.
    FileSpec* url = nullptr;
    // A URL spec takes any text, which allows two specs of different kinds with identical text.
    // Both orders are tried, since each side could decide the answer.
    ASSERT_EQ(fsp_new_url_from_text("C:\\Dir\\File.Txt", &url), 0);
    EXPECT_EQ(fsp_equal(url, a), 0);
    EXPECT_EQ(fsp_equal(a, url), 0);
    fsp_release(url);
}

TEST_F(FileLayer, DisplayTextForms) {
    Spec s("C:\\Tom & Jerry\\AAAA\\BBBB\\Cartoon.L6R");
    char buf[64];
    // Form 0 is the name, form 1 the path shortened to fit with each & doubled, form 2 the path as
    // it is, and form 4 the path simply cut at the end. For form 1 at size 24 the root, the dots,
    // BBBB and the name make 3 + 4 + 5 + 11 = 23 characters.
    struct Case {
        int form, size;
        const char* want;
    } cases[] = {
        {0, 64, "Cartoon.L6R"},
        {0, 8, "Cartoon"},   // the name alone, cut to size
        {1, 64, "C:\\Tom && Jerry\\AAAA\\BBBB\\Cartoon.L6R"},
        {1, 24, "C:\\...\\BBBB\\Cartoon.L6R"},
        {2, 64, "C:\\Tom & Jerry\\AAAA\\BBBB\\Cartoon.L6R"},
        {4, 8, "C:\\Tom "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Clearing the buffer keeps the text of one row from passing for the result of the next.
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(fsp_get_display_name(s, buf, c.size, c.form), 0);
        EXPECT_STREQ(buf, c.want);
    }
    std::strcpy(buf, "kept");
    // An unknown form does not touch the buffer, so a caller would go on showing whatever was
    // there before.
    fsp_get_display_name(s, buf, sizeof buf, 5);
    EXPECT_STREQ(buf, "kept");
    Spec empty("");
    // The empty spec shows how the forms differ without a path: form 1 gives a placeholder word,
    // form 3 an empty text.
    fsp_get_display_name(empty, buf, sizeof buf, 1);
    EXPECT_STREQ(buf, "Unknown");
    fsp_get_display_name(empty, buf, sizeof buf, 3);
    EXPECT_STREQ(buf, "");
    FileSpec* mem = fsp_new_memory();
    fsp_get_display_name(mem, buf, sizeof buf, 0);
    EXPECT_STREQ(buf, "Memory Based File");
    fsp_release(mem);
}

TEST_F(FileLayer, ExtensionCodes) {
    char buf[4];
    // The code packs the characters with the first in the lowest byte: 'A' is 0x41 and 'B' 0x42,
    // giving 0x4241. No more than three characters are taken, so the fourth byte stays zero and
    // ends the text.
    EXPECT_EQ(fsp_make_ext_code(buf, "AB"), 0x4241u);
    EXPECT_EQ(std::memcmp(buf, "AB\0\0", 4), 0);
    EXPECT_EQ(fsp_make_ext_code(buf, "ABCDE"), 0x434241u);
    EXPECT_EQ(std::memcmp(buf, "ABC\0", 4), 0);
    Spec s("C:\\X\\FILE.L6R");
    char ext[4];
    EXPECT_EQ(fsp_get_ext_code(s, ext), 0);
    EXPECT_STREQ(ext, "L6R");
    // The packed code goes back in as an extension, so making and setting a code are inverse steps
    // for up to three characters.
    ASSERT_EQ(fsp_set_ext_code(s, fsp_make_ext_code(buf, "REC")), 0);
    EXPECT_EQ(s.path(), "C:\\X\\FILE.REC");
    // Setting a type code is accepted and has no effect on the path.
    EXPECT_EQ(fsp_set_type_code(s, 0x53524350), 0);
    EXPECT_EQ(s.path(), "C:\\X\\FILE.REC");
}

// Null specs: setters and getters answer 8004, predicates and counts 0,
// path getters 2.
TEST_F(FileLayer, NullSpecRules) {
    char buf[16];
    MemHandle block = 0;
    int size = 0;
    // All the calls run while the table is built, so a null pointer being followed would stop the
    // test there, before the first comparison. The third column separates the groups described
    // above.
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"set_path", fsp_set_path(nullptr, "X"), 8004},
        {"set_folder", fsp_set_folder(nullptr, "C:\\"), 8004},
        {"set_folder_block", fsp_set_folder_block(nullptr, 0), 8004},
        {"get_folder", fsp_get_folder(nullptr, buf, sizeof buf), 8004},
        {"get_folder_block", fsp_get_folder_block(nullptr, &block, &size), 8004},
        {"get_volume_root", fsp_get_volume_root(nullptr, buf, sizeof buf), 8004},
        {"set_name", fsp_set_name(nullptr, "X"), 8004},
        {"get_name", fsp_get_name(nullptr, buf, sizeof buf), 8004},
        {"get_base_name", fsp_get_base_name(nullptr, buf, sizeof buf), 8004},
        {"set_extension", fsp_set_extension(nullptr, "X"), 8004},
        {"get_extension", fsp_get_extension(nullptr, buf, sizeof buf), 8004},
        {"get_display_name", fsp_get_display_name(nullptr, buf, sizeof buf, 0), 8004},
        {"make_absolute", fsp_make_absolute(nullptr, nullptr), 8004},
        {"resolve_to_piece_folder", fsp_resolve_to_piece_folder(nullptr), 8004},
        {"memory_set", fsp_memory_set(nullptr, 0, 0, 0), 8004},
        {"copy", fsp_copy(nullptr, nullptr), 8004},
        {"get_path", fsp_get_path(nullptr, buf, sizeof buf), 2},
        {"get_full_path", fsp_get_full_path(nullptr, buf, sizeof buf), 2},
        {"get_short_path", fsp_get_short_path(nullptr, buf, sizeof buf), 2},
        {"has_drive", fsp_has_drive(nullptr), 0},
        {"unc_root_length", fsp_unc_root_length(nullptr), 0},
        {"get_free_space", fsp_get_free_space(nullptr), 0},
        {"get_cluster_size", fsp_get_cluster_size(nullptr), 0},
        {"check_name", fsp_check_name(nullptr), 0},
        {"get_kind", fsp_get_kind(nullptr), 0},
        {"is_url", fsp_is_url(nullptr), 0},
        {"is_memory", fsp_is_memory(nullptr), 0},
        {"equal", fsp_equal(nullptr, nullptr), 0},
        {"same_folder", fsp_same_folder(nullptr, nullptr), 0},
        {"same_name", fsp_same_name(nullptr, nullptr), 0},
        {"same_ext", fsp_same_ext(nullptr, nullptr), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(fsp_dup(nullptr), nullptr);
    // Neither call returns anything to compare; getting past them is the check.
    fsp_release(nullptr);
    fsp_normalize(nullptr);
}

TEST_F(FileLayer, PoolHandsOutFiftyThenAllocates) {
    FileSpec* specs[51];
    for (int i = 0; i < 50; ++i) specs[i] = fsp_new();
    EXPECT_EQ(fsp_pool_in_use(), 50);
    specs[50] = fsp_new();
    ASSERT_NE(specs[50], nullptr);
    // The count stays at 50 because the 51st spec comes from outside the pool and is not counted
    // in it.
    EXPECT_EQ(fsp_pool_in_use(), 50);
    // Gives the spec a path first, so that the checks after reuse can tell a reset spec from one
    // that was merely handed back.
    ASSERT_EQ(fsp_set_path(specs[10], "C:\\X\\Y"), 0);
    fsp_release(specs[10]);   // back to the pool, reset
    EXPECT_EQ(fsp_pool_in_use(), 49);
    FileSpec* again = fsp_new();
    // With 49 in use there is a single free place, so the new spec must be the one just released.
    // Its path is empty again and map_drives is back at 1.
    EXPECT_EQ(again, specs[10]);
    char buf[16];
    EXPECT_EQ(fsp_get_path(again, buf, sizeof buf), 2);
    EXPECT_EQ(static_cast<DiskFileSpec*>(again)->map_drives, 1u);
    specs[10] = again;
    for (FileSpec* s : specs) fsp_release(s);   // the 51st is destroyed (ASan checks)
    EXPECT_EQ(fsp_pool_in_use(), 0);
}

TEST_F(FileLayer, DupAndCopyFollowTheirKinds) {
    Spec disk("C:\\A\\B.C");
    Spec dup(fsp_dup(disk));
    EXPECT_EQ(fsp_get_kind(dup), 5);
    EXPECT_EQ(fsp_equal(dup, disk), 1);
    // The duplicate is equal in content but a separate object, so the two can be changed and
    // released independently.
    EXPECT_NE(dup.s, disk.s);

    Spec mem(fsp_new_memory());
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MemHandle h = mem_alloc_copy(bytes, 5);
    ASSERT_EQ(fsp_memory_set(mem, h, 5, 64), 0);
    mem_free(h);   // the spec keeps its own copy
    // Copying a disk spec into a memory spec returns 0 and does nothing. The contents read back
    // below confirm that the 5 bytes and the capacity of 64 survived.
    EXPECT_EQ(fsp_copy(mem, disk), 0);   // ignored
    MemHandle got = 0;
    uint32_t size = 0, cap = 0;
    // The handle received is the caller's to free. The memory spec is duplicated after it has been
    // freed, so the two cannot share one block.
    ASSERT_EQ(fsp_memory_get(mem, &got, &size, &cap), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(cap, 64u);
    ASSERT_NE(got, 0u);
    // The block has to be locked to be read and unlocked again before it is freed.
    EXPECT_EQ(std::memcmp(mem_lock(got), bytes, 5), 0);
    mem_unlock(got);
    mem_free(got);

    Spec mdup(fsp_dup(mem));
    EXPECT_EQ(fsp_get_kind(mdup), 2);
    // The duplicate owns a different contents block, so changing or releasing one spec leaves the
    // other's data alone.
    EXPECT_NE(static_cast<MemoryFileSpec*>(mdup.s)->contents, static_cast<MemoryFileSpec*>(mem.s)->contents);
    Spec disk2("Q");
    EXPECT_EQ(fsp_copy(disk2, mem), 0);   // a memory source leaves a disk spec alone
    EXPECT_EQ(disk2.path(), "Q");
    EXPECT_EQ(fsp_is_memory(mem), 1);
    EXPECT_EQ(fsp_same_name(mem, disk), 0);
}

TEST_F(FileLayer, PathsMadeFullAgainstThePieceFolder) {
    make_dir("Course/Sub");
    fsp_set_piece_folder("C:\\Course\\");
    Spec rel("Sub\\Intro.l6r");
    char buf[128];
    ASSERT_EQ(fsp_get_full_path(rel, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "C:\\Course\\Sub\\Intro.l6r");
    char cur[128];
    pf::GetCurrentDirectoryA(sizeof cur, cur);
    // Making the path full must leave the process's current folder as it was, since other relative
    // lookups depend on it.
    EXPECT_STREQ(cur, "C:\\");   // restored
    // Unlike the getter, which fills a buffer, this call stores the full path in the spec.
    ASSERT_EQ(fsp_resolve_to_piece_folder(rel), 0);
    EXPECT_EQ(rel.path(), "C:\\Course\\Sub\\Intro.l6r");
}

// A remote piece (served from a URL with no local folder) has no folder
// for relative paths: the folder the process was started in is not its.
TEST_F(FileLayer, ARemotePieceTakesNoRelativePathAgainstTheCurrentFolder) {
    fsp_set_piece_folder("");
    // An empty piece folder alone lets the current folder serve, as the end of this test shows.
    // The remote flag is what blocks that, so both have to be set up.
    fsp_set_piece_remote(1);
    Spec rel("EVIL.UCD");
    EXPECT_NE(fsp_resolve_to_piece_folder(rel), 0);
    EXPECT_EQ(rel.path(), "EVIL.UCD") << "left as it was";
    // Clearing the flag is the only change before the same call succeeds, which shows that the
    // flag caused the refusal.
    fsp_set_piece_remote(0);
    EXPECT_EQ(fsp_resolve_to_piece_folder(rel), 0) << "without a piece the current folder serves";
}

TEST_F(FileLayer, VolumeRootsAndNetworkRoots) {
    // A network root counts only when a backslash follows the share: "\\srv\share\" is 2 + 3 + 1 +
    // 5 + 1 = 12 characters, while "\\srv\share" alone gives no root and length 0. has_drive is 1
    // only for a drive letter.
    struct Case {
        const char* path;
        const char* root;
        int unc;
        int has_drive;
    } cases[] = {
        {"C:\\A\\B", "C:\\", 0, 1},
        {"\\\\srv\\share\\A\\B", "\\\\srv\\share\\", 12, 0},
        {"\\\\srv\\share", "", 0, 0},
        {"A\\B", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Spec s(c.path);
        char buf[64];
        fsp_get_volume_root(s, buf, sizeof buf);
        EXPECT_STREQ(buf, c.root);
        EXPECT_EQ(fsp_unc_root_length(s), c.unc);
        EXPECT_EQ(fsp_has_drive(s), c.has_drive);
    }
}

TEST_F(FileLayer, FreeSpaceSplitsLargeCountsWithin31Bits) {
    // In each row clusters * spc * bps equals bytes: 6000 is 375 * 16 and 3 << 30 is 3145728 *
    // 1024. Factors of two move into bps up to 1024 and then into spc, as 1 << 42 shows. An odd
    // count such as 0x7FFFFFFF cannot be split. The byte count given to callers stops at
    // 0x7FFFFFFD.
    struct Case {
        uint64_t bytes;
        uint32_t clusters, spc, bps;
        int32_t free_bytes;
    } cases[] = {
        {3ull << 30, 3145728, 1, 1024, 2147483645},
        {6000, 375, 1, 16, 6000},
        {4096, 4, 1, 1024, 4096},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 0x7FFFFFFD},
        {1ull << 42, 4194304, 1024, 1024, 2147483645},
    };
    make_dir("X");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        pf::sys_set_drive_free_bytes('C', c.bytes);
        Spec s("C:\\X\\Y.DAT");
        uint32_t clusters = 0, spc = 0, bps = 0;
        ASSERT_EQ(static_cast<PathFileSpec*>(s.s)->get_free_space(&clusters, &spc, &bps), 0);
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(spc, c.spc);
        EXPECT_EQ(bps, c.bps);
        EXPECT_EQ(fsp_get_free_space(s), c.free_bytes);
        EXPECT_EQ(fsp_get_cluster_size(s), static_cast<int32_t>(c.spc * c.bps));
    }
    Spec nowhere("Q:\\X");
    // A volume that cannot be asked gives -1 for free space, which keeps it apart from a full disk
    // at 0. The cluster size gives 0, so a caller must check it before dividing by it.
    EXPECT_EQ(fsp_get_free_space(nowhere), -1);
    EXPECT_EQ(fsp_get_cluster_size(nowhere), 0);
}

TEST_F(FileLayer, NormalizeSpellsNamesAsStoredWhileLongAndShortKeepCase) {
    make_file("MixedCase/SubDir/ReadMe.Txt", "x");
    Spec s("c:\\mixedcase\\SUBDIR\\readme.txt");
    fsp_disk_to_long_path(s.disk());
    EXPECT_EQ(s.path(), "c:\\mixedcase\\SUBDIR\\readme.txt");   // only case differs: kept
    // Each folder and the name take the spelling found on disk; the drive letter stays as the
    // caller wrote it.
    fsp_normalize(s);
    EXPECT_EQ(s.path(), "c:\\MixedCase\\SubDir\\ReadMe.Txt");
    Spec missing("c:\\mixedcase\\nothere\\readme.txt");
    // One missing folder leaves the whole path alone, even the leading "mixedcase", which does
    // exist under another spelling.
    fsp_normalize(missing);
    EXPECT_EQ(missing.path(), "c:\\mixedcase\\nothere\\readme.txt");
    char buf[64];
    ASSERT_EQ(fsp_get_short_path(s, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "c:\\MixedCase\\SubDir\\ReadMe.Txt");
}

TEST_F(FileLayer, NameCheckAgainstTheVolume) {
    Spec ok("C:\\A\\SHORT.TXT");
    EXPECT_EQ(fsp_check_name(ok), 1);
    std::string long_name = "C:\\A\\" + std::string(300, 'n');
    Spec too_long(long_name.c_str());
    EXPECT_EQ(fsp_check_name(too_long), 0);
    // The name rules belong to the volume, so a name on an unmapped drive fails. With no name to
    // check, the same drive passes below.
    Spec unmapped("Q:\\A\\X.TXT");
    EXPECT_EQ(fsp_check_name(unmapped), 0);
    Spec folder_only("Q:\\A\\");
    EXPECT_EQ(fsp_check_name(folder_only), 1);
    FileSpec* url = nullptr;
    // For a URL the text itself is judged: the space makes it fail, and the same address without
    // one passes.
    fsp_new_url_from_text("http://host/a b.l6r", &url);
    EXPECT_EQ(fsp_check_name(url), 0);
    fsp_set_path(url, "http://host/ab.l6r");
    EXPECT_EQ(fsp_check_name(url), 1);
    fsp_release(url);
}

TEST_F(FileLayer, TempNameIsANewFileInTheTemporaryFolder) {
    Spec s("C:\\OLD\\NAME");
    // Both the old folder and the old name are replaced, and the new file is created on disk, so
    // whoever asks for a temporary name has a file to delete afterwards.
    ASSERT_EQ(fsp_make_temp_name(s), 0);
    char name[64];
    fsp_get_name(s, name, sizeof name);
    EXPECT_EQ(std::string(name).substr(0, 3), "unt");
    char tmp[FSP_PATH_BUFFER];
    pf::GetTempPathA(sizeof tmp, tmp);
    char folder[FSP_PATH_BUFFER];
    fsp_get_folder(s, folder, sizeof folder);
    // GetTempPathA ends its result with a backslash, the same form in which a spec holds its
    // folder, so the two can be compared directly.
    EXPECT_STREQ(folder, tmp);
    EXPECT_EQ(fs_file_exists(s), 1);
}

TEST_F(FileLayer, ShortcutsResolveOnlyWithLowerCaseExtension) {
    make_file("Target/Piece.l6r", "p");
    ASSERT_EQ(::symlink(c_host("Target/Piece.l6r").c_str(), c_host("go.lnk").c_str()), 0);
    // Both links lead to the same target and differ in the case of the extension, so a different
    // outcome can come only from that.
    ASSERT_EQ(::symlink(c_host("Target/Piece.l6r").c_str(), c_host("GO2.LNK").c_str()), 0);
    Spec lower("C:\\go.lnk");
    EXPECT_EQ(fsp_resolve_shortcut(lower), 0);
    EXPECT_EQ(lower.path(), "C:\\Target\\Piece.l6r");
    Spec upper("C:\\GO2.LNK");
    // An extension in capitals is not taken for a shortcut: the call returns 0 and leaves the
    // path, so 0 does not mean that a target was found.
    EXPECT_EQ(fsp_resolve_shortcut(upper), 0);
    EXPECT_EQ(upper.path(), "C:\\GO2.LNK");
    make_file("plain.lnk", "not a link");
    Spec plain("C:\\plain.lnk");
    // The extension says shortcut but the file is not a link, and that is reported as 8006.
    EXPECT_EQ(fsp_resolve_shortcut(plain), 8006);
}

TEST_F(FileLayer, NetworkTableIsEmptySoPathsKeepTheirForm) {
    // A walk over the connections is a begin, then next until it returns null, then an end.
    ASSERT_EQ(fsp_connections_begin(), 0);
    EXPECT_EQ(fsp_connections_next(), nullptr);
    fsp_connections_end();
    // Invalidating marks the drive map as stale, and the flag is still set when it is read here.
    fsp_invalidate_drive_map();
    EXPECT_EQ(fsp_registry()->stale, 1u);
    Spec s("C:\\A\\B.TXT");
    EXPECT_EQ(s.path(), "C:\\A\\B.TXT");
    // Without a connection holding a network path, only the name is kept.
    Spec unc("\\\\srv\\share\\A\\B.TXT");
    // No drive stands for this share, so both the network root and the folder A are lost.
    // map_drives drops to 0, where a new spec starts with 1.
    fsp_disk_map_to_drive(unc.disk());
    EXPECT_EQ(unc.path(), "B.TXT");
    EXPECT_EQ(unc.disk()->map_drives, 0u);
}

}  // namespace
