/*
 * Runs Windows-style file searches over a small host folder tree and checks names, order, error
 * codes and handle lifetime. The wildcard rules are tested first on plain strings, without the
 * disk. The other tests share one tree under drive C, and the listing test drains its searches
 * from FindFirstFileA to FindClose through a common helper. Last error values are read right after
 * the call under test, because a later call may replace them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using l6test::SysFolders;
using pf::HANDLE;

TEST(Wildcards, ThePlatformsMatchRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything.at.all", true},
        {"*.*", "README", true},            // no dot needed
        {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},
        {"*.txt", "notes.TXT", true},       // case ignored
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},
        {"*.", "README", true},             // names without an extension
        {"*.", "read.me", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"abc?", "abc", true},              // '?' matches nothing at the end
        {"a??.txt", "a.txt", true},         // ... and nothing before a dot
        {"a??.txt", "ab.txt", true},
        {"a??.txt", "abcd.txt", false},
        {"????????.???", "LONGNAME.EXT", true},
        {"????????.???", "SHORT", true},
        {"????????.???", "TOOLONGNAME.EXT", false},
        {"DATA.*", "data", true},           // ".*" may match no extension
        {"DATA.*", "data.bin", true},
        {"DATA.*", "database", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"*.l6?", "piece.L6R", true},
        {"*.l6?", "piece.l6", true},
        {"exact.txt", "EXACT.TXT", true},
        {"exact.txt", "exact.txt2", false},
        {"*x", "", false},
        {"**.*a", "b.a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::sys_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    // Many stars stay cheap.
    EXPECT_FALSE(pf::sys_wildcard_match(std::string(60, '*') + "z", std::string(250, 'a')));
}

class FindTest : public SysFolders {
protected:
    void SetUp() override {
        SysFolders::SetUp();
        make_file("data/drive_c/List/beta.TXT", "12345");
        // The capital A and S beside lower-case names fix the sort rule: ignoring case gives
        // Alpha, beta, gamma, Sub, while byte order would put Sub before beta.
        make_file("data/drive_c/List/Alpha.txt", "1");
        make_file("data/drive_c/List/gamma", "");
        // This also creates the folder Sub. The *.txt listing must not show deep.txt, as a search
        // stays in one folder.
        make_file("data/drive_c/List/Sub/deep.txt", "");
        make_file("data/drive_c/top.txt", "");
    }

    // Collects a whole search, adding "/" to folder names so that one string shows name and kind.
    // If the search does not open, the result is empty and error holds the reason; otherwise error
    // is 0.
    std::vector<std::string> names(const char* pattern, uint32_t* error = nullptr) {
        std::vector<std::string> out;
        pf::WIN32_FIND_DATAA fd;
        HANDLE h = pf::FindFirstFileA(pattern, &fd);
        if (error) *error = h == pf::INVALID_HANDLE_VALUE ? pf::GetLastError() : 0;
        if (h == pf::INVALID_HANDLE_VALUE) return out;
        // FindFirstFileA has already filled fd with the first entry, so the body must run once
        // before FindNextFileA overwrites it.
        do {
            std::string n = fd.cFileName;
            if (fd.dwFileAttributes & pf::FILE_ATTRIBUTE_DIRECTORY) n += "/";
            out.push_back(n);
        } while (pf::FindNextFileA(h, &fd));
        // Proves that the loop stopped because the listing ran out, not through some other
        // failure.
        EXPECT_EQ(pf::GetLastError(), pf::ERROR_NO_MORE_FILES);
        EXPECT_TRUE(pf::FindClose(h));
        return out;
    }
};

TEST_F(FindTest, ListingsInOrderWithTheirPatterns) {
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        V names;
        uint32_t error;
    } cases[] = {
        {"C:\\list\\*.*", V{"./", "../", "Alpha.txt", "beta.TXT", "gamma", "Sub/"}, 0},
        {"c:/LIST/*.txt", V{"Alpha.txt", "beta.TXT"}, 0},
        {"C:\\List\\*.", V{"./", "../", "gamma", "Sub/"}, 0},
        {"C:\\List\\BETA.txt", V{"beta.TXT"}, 0},
        {"C:\\List\\sub", V{"Sub/"}, 0},
        {"C:\\*", V{"List/", "top.txt"}, 0},            // no dot entries at a root
        {"C:\\List\\*.none", V{}, pf::ERROR_FILE_NOT_FOUND},
        {"C:\\List\\", V{}, pf::ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\*.*", V{}, pf::ERROR_PATH_NOT_FOUND},
        {"C:\\top.txt\\*", V{}, pf::ERROR_PATH_NOT_FOUND},
        {"Q:\\*", V{}, pf::ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        uint32_t err = 0;
        EXPECT_EQ(names(c.pattern, &err), c.names) << c.pattern;
        EXPECT_EQ(err, c.error) << c.pattern;
    }
    ASSERT_TRUE(pf::SetCurrentDirectoryA("C:\\List"));
    EXPECT_EQ(names("a*"), V{"Alpha.txt"});            // relative to the current folder
    // Without a backslash after the colon the pattern is relative to drive C's current folder,
    // here C:\List.
    EXPECT_EQ(names("C:g*"), V{"gamma"});
    // Failed searches must leave no handle behind either.
    EXPECT_EQ(pf::handle_count(), 0u);
}

TEST_F(FindTest, FindDataDescribesTheEntry) {
    pf::WIN32_FIND_DATAA fd;
    // A pattern without wildcards yields a single entry, so the next FindNextFileA has nothing to
    // return.
    HANDLE h = pf::FindFirstFileA("C:\\List\\beta.txt", &fd);
    ASSERT_NE(h, pf::INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, pf::FILE_ATTRIBUTE_NORMAL);
    // The fixture wrote "12345", five bytes, so the high half of the size stays 0.
    EXPECT_EQ(fd.nFileSizeLow, 5u);
    EXPECT_EQ(fd.nFileSizeHigh, 0u);
    EXPECT_STREQ(fd.cAlternateFileName, "");
    // The write time is the one the file handle reports.
    HANDLE f = pf::CreateFileA("C:\\List\\beta.txt", pf::GENERIC_READ, pf::FILE_SHARE_READ, nullptr,
                               pf::OPEN_EXISTING, 0, 0);
    pf::FILETIME wt;
    ASSERT_TRUE(pf::GetFileTime(f, nullptr, nullptr, &wt));
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, wt.dwLowDateTime);
    EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, wt.dwHighDateTime);
    pf::CloseHandle(f);
    // The listing is taken at the start: later changes do not show.
    make_file("data/drive_c/List/late.txt", "");
    EXPECT_FALSE(pf::FindNextFileA(h, &fd));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_NO_MORE_FILES);
    EXPECT_TRUE(pf::FindClose(h));
    EXPECT_FALSE(pf::FindClose(h));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(pf::FindNextFileA(h, &fd));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, FindCloseRefusesOtherKindsOfHandle) {
    HANDLE f = pf::CreateFileA("C:\\top.txt", pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, 0, 0);
    ASSERT_NE(f, pf::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pf::FindClose(f));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    pf::WIN32_FIND_DATAA fd;
    EXPECT_FALSE(pf::FindNextFileA(f, &fd));
    // The close succeeds only if the refused FindClose left the file handle open.
    EXPECT_TRUE(pf::CloseHandle(f));
}

}  // namespace
