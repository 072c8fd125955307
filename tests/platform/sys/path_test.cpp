/*
 * Tests the translation between Windows paths and host paths in both directions. A Windows path is
 * first made full against the current folder of its drive, then its parts are matched with host
 * names regardless of case. The fixture builds a tree with names that differ only in case,
 * symbolic links, an extra drive and a share. The tests cover the text rules, the host lookup, the
 * way back from the host, and the settings taken from the environment. Those settings matter at
 * different times: drive mappings are taken up after sys_path_reset, while the data folder follows
 * the environment at each call.
 */
#include "platform/sys/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using l6test::SysFolders;
using pf::DWORD;

class PathTest : public SysFolders {
protected:
    // Folders come first, then the mappings on them, and last the current folder, since setting it
    // fails for a folder that does not exist. Tests with relative names start from C:\Work\Sub.
    void SetUp() override {
        SysFolders::SetUp();
        make_dir("data/drive_c/Work/Sub");
        make_file("data/drive_c/Work/Sub/ReadMe.TXT", "hello");
        // These three names differ only in case, so the host's file system must tell case apart
        // for the fixture to hold three files.
        make_file("data/drive_c/Work/Case/dup.txt");
        make_file("data/drive_c/Work/Case/DUP.txt");
        make_file("data/drive_c/Work/Case/Dup.Txt");
        make_file("d/Mixed/File.Dat");
        make_dir("d/Deep");
        make_dir("share/Docs");
        // Links: to a folder, to a file, and to nothing.
        ASSERT_EQ(::symlink("Sub", host("data/drive_c/Work/Linked").c_str()), 0);
        ASSERT_EQ(::symlink("Sub/ReadMe.TXT", host("data/drive_c/Work/FileLink").c_str()), 0);
        ASSERT_EQ(::symlink("Gone", host("data/drive_c/Work/Dangling").c_str()), 0);
        pf::sys_map_drive('d', host("d"));
        // The mixed case is deliberate input: the way back from the host must spell the share as
        // it was mapped, \\Srv\Share.
        pf::sys_map_share("\\\\Srv\\Share", host("share"));
        ASSERT_TRUE(pf::SetCurrentDirectoryA("C:\\Work\\Sub"));
    }

    // Puts the result or the failure into one string, so a table can hold both: an empty path
    // gives "error 3". A return of 0 means failure; otherwise it is the length without the NUL.
    std::string full(const char* p) {
        char buf[1024];
        DWORD n = pf::GetFullPathNameA(p, sizeof buf, buf, nullptr);
        return n ? std::string(buf, n) : "error " + std::to_string(pf::GetLastError());
    }
};

TEST_F(PathTest, FullPathsResolveAgainstTheCurrentFolders) {
    // D is visited first and C last. C is then the current drive, yet D keeps Deep as its own
    // folder, which is why D:file becomes D:\Deep\file.
    ASSERT_TRUE(pf::SetCurrentDirectoryA("D:\\Deep"));
    ASSERT_TRUE(pf::SetCurrentDirectoryA("c:\\Work\\Sub"));
    // Most of these names do not exist, because making a path full is work on text alone. Extra
    // ".." parts are dropped at the root: four of them from C:\Work\Sub still give C:\a.txt. On a
    // network path the root is the server with its share, so a path lacking the share is an error.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.txt", "C:\\Work\\Sub\\a.txt"},
        {"..\\a.txt", "C:\\Work\\a.txt"},
        {"..\\..\\..\\..\\a.txt", "C:\\a.txt"},          // ".." stops at the root
        {"C:\\..\\..\\Windows", "C:\\Windows"},
        {"\\x\\y", "C:\\x\\y"},                          // root of the current drive
        {"C:/x//y/./z", "C:\\x\\y\\z"},                   // forward slashes, empty parts
        {"c:\\x\\..\\..", "C:\\"},
        {"dir\\", "C:\\Work\\Sub\\dir\\"},
        {"name.  ", "C:\\Work\\Sub\\name"},               // trailing dots and blanks go
        {"D:file", "D:\\Deep\\file"},                    // per-drive current folder
        {"d:..\\up", "D:\\up"},
        {"C:file", "C:\\Work\\Sub\\file"},
        {"E:file", "E:\\file"},                          // a drive never visited: its root
        {"\\\\srv\\share\\..\\..\\x", "\\\\srv\\share\\x"},   // clamped at the share
        {"//srv/share", "\\\\srv\\share"},
        {"", "error 3"},
        {"\\\\srv", "error 161"},
        {"\\\\srv\\", "error 161"},
    };
    for (const Case& c : cases) EXPECT_EQ(full(c.in), c.out) << c.in;
}

TEST_F(PathTest, FullPathBufferAndFilePart) {
    char buf[64];
    char* part = nullptr;
    DWORD n = pf::GetFullPathNameA("x\\name.ext", sizeof buf, buf, &part);
    ASSERT_EQ(n, std::strlen("C:\\Work\\Sub\\x\\name.ext"));
    // part points into buf, at the start of the last name, so it is valid only as long as buf is.
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "name.ext");
    EXPECT_EQ(pf::GetFullPathNameA("dir\\", sizeof buf, buf, &part), 16u);
    // A path that ends in a separator has no file part, so the old pointer must be replaced by
    // null.
    EXPECT_EQ(part, nullptr);
    // Too small: the size needed with the NUL, buffer untouched.
    std::strcpy(buf, "keep");
    // C:\Work\Sub\abc has 15 characters, so the size needed is 16, while a success would return
    // 15.
    EXPECT_EQ(pf::GetFullPathNameA("abc", 5, buf, &part), std::strlen("C:\\Work\\Sub\\abc") + 1);
    EXPECT_STREQ(buf, "keep");
}

// Parts found on the host take the host's spelling, and parts not found stay as typed:
// C:\work\sub\New.txt gives Work/Sub/New.txt. A missing file or folder is no error, since callers
// may want to create it; the flags tell what is there. For DUP.TXT no exact name exists, and
// DUP.txt wins over Dup.Txt and dup.txt because 'U' sorts before 'u'.
TEST_F(PathTest, MapsOntoHostFoldersIgnoringCase) {
    // An empty folder removes the mapping, so the Z row below fails like the drive Q that was
    // never mapped.
    pf::sys_map_drive('Z', "");
    struct Case {
        const char* win;
        const char* host;      // relative to the test folder; "" when it fails
        uint32_t error;
        // A link counts as existing even when its target is missing, as with Dangling.
        bool exists;
        // True only if the part above is a folder, directly or through a link. ReadMe.TXT\x has a
        // file above it, so it is false there.
        bool parent_exists;
    } cases[] = {
        {"C:\\Work\\Sub\\ReadMe.TXT", "data/drive_c/Work/Sub/ReadMe.TXT", 0, true, true},
        {"c:/WORK/sub/readme.txt", "data/drive_c/Work/Sub/ReadMe.TXT", 0, true, true},
        {"ReadMe.txt", "data/drive_c/Work/Sub/ReadMe.TXT", 0, true, true},
        {"..\\SUB\\.\\README.TXT", "data/drive_c/Work/Sub/ReadMe.TXT", 0, true, true},
        {"C:\\work\\sub\\New.txt", "data/drive_c/Work/Sub/New.txt", 0, false, true},
        {"C:\\Nope\\New.txt", "data/drive_c/Nope/New.txt", 0, false, false},
        {"C:\\Work\\Sub\\ReadMe.TXT\\x", "data/drive_c/Work/Sub/ReadMe.TXT/x", 0, false, false},
        // Exact spelling first; else the lowest in byte order.
        {"C:\\Work\\Case\\dup.txt", "data/drive_c/Work/Case/dup.txt", 0, true, true},
        {"C:\\Work\\Case\\Dup.Txt", "data/drive_c/Work/Case/Dup.Txt", 0, true, true},
        {"C:\\Work\\Case\\DUP.TXT", "data/drive_c/Work/Case/DUP.txt", 0, true, true},
        {"C:\\..\\..\\..\\etc\\passwd", "data/drive_c/etc/passwd", 0, false, false},
        {"C:\\", "data/drive_c", 0, true, true},
        {"C:\\Work\\Linked\\ReadMe.TXT", "data/drive_c/Work/Linked/ReadMe.TXT", 0, true, true},
        {"C:\\Work\\linked\\readme.txt", "data/drive_c/Work/Linked/ReadMe.TXT", 0, true, true},
        {"C:\\Work\\Linked\\New.txt", "data/drive_c/Work/Linked/New.txt", 0, false, true},
        {"C:\\Work\\Sub\\readme.txt", "data/drive_c/Work/Sub/ReadMe.TXT", 0, true, true},
        {"C:\\Work\\Case\\DUP.TXT\\x", "data/drive_c/Work/Case/DUP.txt/x", 0, false, false},
        {"C:\\Work\\FileLink", "data/drive_c/Work/FileLink", 0, true, true},
        {"C:\\Work\\FileLink\\x", "data/drive_c/Work/FileLink/x", 0, false, false},
        {"C:\\Work\\Dangling", "data/drive_c/Work/Dangling", 0, true, true},
        {"C:\\Work\\DANGLING", "data/drive_c/Work/Dangling", 0, true, true},
        {"C:\\Work\\Dangling\\x", "data/drive_c/Work/Dangling/x", 0, false, false},
        {"d:\\mixed\\FILE.DAT", "d/Mixed/File.Dat", 0, true, true},
        {"D:FILE.DAT", "d/FILE.DAT", 0, false, true},
        {"\\\\SRV\\share\\docs", "share/Docs", 0, true, true},
        {"//srv/SHARE/Docs/x.txt", "share/Docs/x.txt", 0, false, true},
        {"Q:\\x.txt", "", pf::ERROR_PATH_NOT_FOUND, false, false},
        {"Z:\\etc", "", pf::ERROR_PATH_NOT_FOUND, false, false},
        {"\\\\srv\\other\\x", "", pf::ERROR_BAD_NET_NAME, false, false},
        {"\\\\nobody\\share\\x", "", pf::ERROR_BAD_NETPATH, false, false},
        {"C:\\a<b", "", pf::ERROR_INVALID_NAME, false, false},
        {"C:\\a*b\\c", "", pf::ERROR_INVALID_NAME, false, false},
        {"C:\\x:y", "", pf::ERROR_INVALID_NAME, false, false},
    };
    for (const Case& c : cases) {
        pf::HostPath hp;
        // Cleared so that a success can be seen to leave the last error at 0, not at the value of
        // an earlier row.
        pf::SetLastError(0);
        uint32_t err = pf::path_to_host(c.win, hp);
        EXPECT_EQ(err, c.error) << c.win;
        EXPECT_EQ(pf::GetLastError(), c.error) << c.win;
        // After a failure hp is not looked at; only the error code counts.
        if (err) continue;
        EXPECT_EQ(hp.host, host(c.host)) << c.win;
        EXPECT_EQ(hp.exists, c.exists) << c.win;
        EXPECT_EQ(hp.parent_exists, c.parent_exists) << c.win;
    }
}

// Each host path is turned into a Windows name and back again, and must end at the same real
// folder or file. Dots are resolved on the way: d/Mixed/../Deep/./ becomes D:\Deep.
TEST_F(PathTest, HostPathsRoundTripThroughWindowsNames) {
    make_dir("elsewhere/Deeper");
    struct Case {
        std::string host;
        const char* win;
    } cases[] = {
        {host("data/drive_c/Work/Sub"), "C:\\Work\\Sub"},
        {host("data/drive_c"), "C:\\"},
        {host("d/Mixed/File.Dat"), "D:\\Mixed\\File.Dat"},
        {host("share/Docs"), "\\\\Srv\\Share\\Docs"},
        {host("elsewhere/Deeper"), nullptr},            // Z: plus the host path
        {"/", "Z:\\"},
        {host("d/Mixed/../Deep/./"), "D:\\Deep"},
    };
    for (const Case& c : cases) {
        std::string win;
        ASSERT_EQ(pf::path_from_host(c.host, win), 0u) << c.host;
        // The test folder's place is known only at run time, so the expected name under Z is built
        // here, with its slashes turned into backslashes.
        std::string expect = c.win ? c.win : "Z:" + host("elsewhere/Deeper");
        if (!c.win) for (char& ch : expect) ch = ch == '/' ? '\\' : ch;
        EXPECT_EQ(win, expect) << c.host;
        pf::HostPath hp;
        ASSERT_EQ(pf::path_to_host(win, hp), 0u) << win;
        char real[PATH_MAX];
        ASSERT_NE(::realpath(c.host.c_str(), real), nullptr);
        EXPECT_EQ(hp.host, real) << win;
    }
    // A drive mapped inside another wins by the longer root.
    pf::sys_map_drive('Y', host("data/drive_c/Work"));
    std::string win;
    ASSERT_EQ(pf::path_from_host(host("data/drive_c/Work/Sub"), win), 0u);
    // C:\Work\Sub would name the same folder, but Y maps data/drive_c/Work, which covers more of
    // the path than drive C's root.
    EXPECT_EQ(win, "Y:\\Sub");
    // Without Z: a host path outside every drive has no Windows name.
    pf::sys_unmap_drive('Z');
    EXPECT_EQ(pf::path_from_host(host("elsewhere"), win), pf::ERROR_PATH_NOT_FOUND);
    // A relative host path is refused as a bad argument, unlike an absolute one that no drive
    // reaches.
    EXPECT_EQ(pf::path_from_host("relative/path", win), pf::ERROR_INVALID_PARAMETER);
}

TEST_F(PathTest, DrivesComeFromTheEnvironment) {
    make_dir("e/Stuff");
    ::setenv("L6_DRIVE_E", host("e").c_str(), 1);
    ::setenv("L6_DRIVE_Z", "", 1);   // empty: unmapped
    // The reset makes the new variables count; the mappings in use before it came from the
    // fixture.
    pf::sys_path_reset();
    pf::HostPath hp;
    ASSERT_EQ(pf::path_to_host("e:\\stuff", hp), 0u);
    EXPECT_EQ(hp.host, host("e/Stuff"));
    EXPECT_TRUE(hp.exists);
    EXPECT_EQ(pf::path_to_host("Z:\\tmp", hp), pf::ERROR_PATH_NOT_FOUND);
    std::string cur;
    EXPECT_EQ(pf::sys_drive_current_folder('Z', cur), pf::ERROR_INVALID_DRIVE);
    EXPECT_EQ(pf::sys_drive_current_folder('e', cur), 0u);
    // A drive that has not been visited has its root as current folder.
    EXPECT_EQ(cur, "E:\\");
}

TEST_F(PathTest, DataFolderFollowsTheEnvironment) {
    const char* home = std::getenv("HOME");
    // Copied into a string, because the setenv call below may make the pointer from getenv
    // invalid.
    std::string saved_home = home ? home : "";
    ::setenv("HOME", host("home").c_str(), 1);
    // L6_DATA_DIR wins and is used as it is. Next comes XDG_DATA_HOME with runl6w32 added, but
    // only if it is absolute; a relative value is passed over in favour of the folder under HOME.
    struct Case {
        const char* data_dir;
        const char* xdg;
        std::string expect;
    } cases[] = {
        {"/x/data", "/x/xdg", "/x/data"},
        {nullptr, "/x/xdg", "/x/xdg/runl6w32"},
        {nullptr, "relative/xdg", host("home") + "/.local/share/runl6w32"},
        {nullptr, nullptr, host("home") + "/.local/share/runl6w32"},
    };
    for (const Case& c : cases) {
        // Null in the table means unset, which must be done explicitly because the row before may
        // have set the variable.
        c.data_dir ? ::setenv("L6_DATA_DIR", c.data_dir, 1) : ::unsetenv("L6_DATA_DIR");
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(pf::sys_data_folder(), c.expect);
    }
    ::unsetenv("XDG_DATA_HOME");
    saved_home.empty() ? ::unsetenv("HOME") : ::setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(PathTest, DriveCIsCreatedOnFirstUse) {
    // The fixture's tree was made by hand; a fresh data folder shows the rule.
    ::setenv("L6_DATA_DIR", host("fresh").c_str(), 1);
    pf::sys_path_reset();
    // The reset alone creates nothing; it is the path_to_host call below that makes the folder.
    EXPECT_FALSE(host_exists("fresh/drive_c"));
    pf::HostPath hp;
    ASSERT_EQ(pf::path_to_host("C:\\x.txt", hp), 0u);
    // The parent is the root of C itself, so the folder must be created before this flag is worked
    // out.
    EXPECT_TRUE(hp.parent_exists);
    EXPECT_TRUE(host_exists("fresh/drive_c"));
}

TEST_F(PathTest, CurrentFolderIsAWindowsPath) {
    char buf[256];
    DWORD n = pf::GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf, n), "C:\\Work\\Sub");
    // Four bytes cannot hold the 11 characters of C:\Work\Sub, so the result is 12, with the NUL
    // counted.
    EXPECT_EQ(pf::GetCurrentDirectoryA(4, buf), n + 1);   // size needed

    // The host folder is called Case. The lookup ignores case, but the typed spelling CASE is what
    // is kept and reported.
    ASSERT_TRUE(pf::SetCurrentDirectoryA("..\\CASE\\"));
    n = pf::GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf, n), "C:\\Work\\CASE");   // as typed, no trailing separator

    // If only the last part is missing the error is ERROR_FILE_NOT_FOUND; if a part before it is
    // missing, ERROR_PATH_NOT_FOUND. A file in place of a folder gives ERROR_DIRECTORY.
    struct Case {
        const char* path;
        uint32_t error;
    } bad[] = {
        {"C:\\Work\\Missing", pf::ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\Deeper", pf::ERROR_PATH_NOT_FOUND},
        {"C:\\Work\\Sub\\ReadMe.TXT", pf::ERROR_DIRECTORY},
        {"Q:\\", pf::ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(pf::SetCurrentDirectoryA(c.path)) << c.path;
        EXPECT_EQ(pf::GetLastError(), c.error) << c.path;
    }
    n = pf::GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf, n), "C:\\Work\\CASE");   // failures change nothing

    ASSERT_TRUE(pf::SetCurrentDirectoryA("\\\\srv\\share\\docs"));
    EXPECT_EQ(full("\\x"), "\\\\srv\\share\\x");       // root of a network current folder
    // Moving to the share leaves the per-drive folder of C alone, so C:y still resolves under
    // C:\Work\CASE.
    EXPECT_EQ(full("C:y"), "C:\\Work\\CASE\\y");        // drive C keeps its folder
}

// The name comes back in the caller's spelling, neither made full nor changed to the host's case,
// but the file must exist. The result is the length without the NUL, and 0 on failure.
TEST_F(PathTest, ShortAndLongNamesAreTheNameAsGiven) {
    char buf[128];
    EXPECT_EQ(pf::GetShortPathNameA("c:\\work\\SUB\\readme.txt", buf, sizeof buf), 22u);
    EXPECT_STREQ(buf, "c:\\work\\SUB\\readme.txt");
    EXPECT_EQ(pf::GetLongPathNameA("readme.txt", buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "readme.txt");
    EXPECT_EQ(pf::GetShortPathNameA("missing.txt", buf, sizeof buf), 0u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf::GetLongPathNameA("C:\\missing\\x.txt", buf, sizeof buf), 0u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);
}

}  // namespace
