/*
 * Runs the file calls against real files on the host and checks the returned value, the last error
 * and what is left on disk. The fixture lays out a small C:\Docs with mixed-case names and makes
 * it the current folder, so tests can pass relative names in another letter case and then look up
 * the exact host name. Many tests are tables whose rows run in order on the same files, so a row
 * may rely on what an earlier one left behind. Handles are closed as the tests go, because an open
 * one can refuse later opens, deletes and moves through its share mode.
 */
#include "platform/sys/file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using l6test::SysFolders;
using pf::DWORD;
using pf::HANDLE;
using pf::INVALID_HANDLE_VALUE;

class FileTest : public SysFolders {
protected:
    // Provides a file of ten known bytes, an empty folder that can be removed and a folder with
    // content that cannot. If the current folder cannot be set, the fatal failure makes gtest skip
    // the test body, whose relative names would otherwise point elsewhere.
    void SetUp() override {
        SysFolders::SetUp();
        make_file("data/drive_c/Docs/Old.TXT", "0123456789");
        make_dir("data/drive_c/Docs/Folder");
        make_file("data/drive_c/Docs/Full/inner.txt", "x");
        ASSERT_TRUE(pf::SetCurrentDirectoryA("C:\\Docs"));
    }

    // The default sharing lets other handles read and write but not delete or rename, so a test
    // that wants those passes FILE_SHARE_DELETE itself. The flags argument carries attributes for
    // a new file as well as FILE_FLAG_ values.
    HANDLE open(const char* name, DWORD access, DWORD disposition,
                DWORD share = pf::FILE_SHARE_READ | pf::FILE_SHARE_WRITE, DWORD flags = 0) {
        return pf::CreateFileA(name, access, share, nullptr, disposition, flags, 0);
    }

    // Reads from the handle's current position with a single call of at most 256 bytes, which is
    // enough for the short files here. A failed read is reported but does not end the test.
    std::string read_all(HANDLE h) {
        char buf[256];
        DWORD n = 0;
        EXPECT_TRUE(pf::ReadFile(h, buf, sizeof buf, &n, nullptr));
        return std::string(buf, n);
    }
};

constexpr DWORD RW = pf::GENERIC_READ | pf::GENERIC_WRITE;

// The rows share files, so their order matters: plain.txt holds "abc" until the TRUNCATE_EXISTING
// row empties it, and the rows after that expect "". Old.TXT is read-only on the host, so it opens
// for reading but refuses write access, and even CREATE_ALWAYS must leave its ten bytes in place.
TEST_F(FileTest, CreateFileDispositions) {
    ::chmod(host("data/drive_c/Docs/Old.TXT").c_str(), 0444);
    make_file("data/drive_c/Docs/Plain.txt", "abc");
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        uint32_t error;      // the last error after the call (also on success)
        bool opens;
        const char* after;   // contents afterwards (host), nullptr when absent
    } cases[] = {
        {"new.txt", RW, pf::CREATE_NEW, 0, true, ""},
        {"plain.TXT", RW, pf::CREATE_NEW, pf::ERROR_FILE_EXISTS, false, "abc"},
        {"plain.txt", RW, pf::OPEN_EXISTING, 0, true, "abc"},
        {"plain.txt", RW, pf::OPEN_ALWAYS, pf::ERROR_ALREADY_EXISTS, true, "abc"},
        {"plain.txt", pf::GENERIC_WRITE, pf::TRUNCATE_EXISTING, 0, true, ""},
        {"plain.txt", RW, pf::CREATE_ALWAYS, pf::ERROR_ALREADY_EXISTS, true, ""},
        {"plain.txt", pf::GENERIC_READ, pf::TRUNCATE_EXISTING, pf::ERROR_INVALID_PARAMETER, false, ""},
        {"other.txt", RW, pf::OPEN_ALWAYS, 0, true, ""},
        {"missing.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::ERROR_FILE_NOT_FOUND, false, nullptr},
        {"missing.txt", pf::GENERIC_WRITE, pf::TRUNCATE_EXISTING, pf::ERROR_FILE_NOT_FOUND, false, nullptr},
        {"Nowhere\\x.txt", RW, pf::CREATE_ALWAYS, pf::ERROR_PATH_NOT_FOUND, false, nullptr},
        {"Nowhere\\x.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::ERROR_PATH_NOT_FOUND, false, nullptr},
        {"Folder", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::ERROR_ACCESS_DENIED, false, ""},
        {"C:\\", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::ERROR_ACCESS_DENIED, false, ""},
        {"old.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, 0, true, "0123456789"},
        {"old.txt", RW, pf::OPEN_EXISTING, pf::ERROR_ACCESS_DENIED, false, "0123456789"},
        {"old.txt", pf::GENERIC_WRITE, pf::CREATE_ALWAYS, pf::ERROR_ACCESS_DENIED, false, "0123456789"},
        {"bad?.txt", RW, pf::CREATE_ALWAYS, pf::ERROR_INVALID_NAME, false, nullptr},
        {"plain.txt\\", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::ERROR_INVALID_NAME, false, ""},
        {"plain.txt", RW, 0, pf::ERROR_INVALID_PARAMETER, false, ""},
    };
    for (const Case& c : cases) {
        // None of the rows expects this value, so a successful open has to set the last error to 0
        // itself, and a code left by the row before cannot pass for the right one.
        pf::SetLastError(12345);
        HANDLE h = open(c.name, c.access, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(pf::GetLastError(), c.error) << c.name << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(pf::CloseHandle(h));
        }
        pf::HostPath hp;
        // A name that has no host path leaves nothing on disk to compare.
        if (pf::path_to_host(c.name, hp) != 0) continue;
        EXPECT_EQ(hp.exists, c.after != nullptr) << c.name;
        // For the folder rows "" just says that the entry exists; contents are compared for files
        // alone.
        if (c.after && hp.exists && !pf::sys_host_is_folder(hp.host)) {
            // read_file() takes a path below root, so root and the slash after it are cut off:
            // with root "/tmp/r", "/tmp/r/data/x" becomes "data/x".
            EXPECT_EQ(read_file(hp.host.substr(root.size() + 1)), c.after) << c.name;
        }
    }
    // Refused opens count here too: a failure after the handle was made must not leave it in the
    // table.
    EXPECT_EQ(pf::handle_count(), 0u);
}

TEST_F(FileTest, ReadWriteSeekSizeAndTruncate) {
    HANDLE h = open("data.bin", RW, pf::CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(pf::WriteFile(h, "abcdefghij", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(pf::GetFileSize(h, nullptr), 10u);

    // Each row seeks and then reads one byte through the same handle, so positions carry over.
    // Seeking -2 from the end of ten bytes gives 8, and reading 'i' moves on to 9. The refused
    // seek of -20 must leave that position alone, so 'j' is read next. The row with the unknown
    // method then finds the position at 10, the end of the file, and reads nothing.
    struct Seek {
        pf::LONG distance;
        DWORD method;
        DWORD result;
        uint32_t error;
        char next;   // the byte read there, 0 for none
    } seeks[] = {
        {3, pf::FILE_BEGIN, 3, 0, 'd'},
        {2, pf::FILE_CURRENT, 6, 0, 'g'},          // after reading 'd' the position was 4
        {-2, pf::FILE_END, 8, 0, 'i'},
        {-20, pf::FILE_CURRENT, pf::INVALID_SET_FILE_POINTER, pf::ERROR_NEGATIVE_SEEK, 'j'},
        {0, 7, pf::INVALID_SET_FILE_POINTER, pf::ERROR_INVALID_PARAMETER, 0},
        {15, pf::FILE_BEGIN, 15, 0, 0},           // past the end: reads nothing
    };
    for (const Seek& s : seeks) {
        EXPECT_EQ(pf::SetFilePointer(h, s.distance, nullptr, s.method), s.result) << s.distance;
        // Taken before the read below, so that the code is the seek's own.
        EXPECT_EQ(pf::GetLastError(), s.error) << s.distance;
        char c = 0;
        // Reading at or past the end succeeds with a count of zero; it is not an error.
        ASSERT_TRUE(pf::ReadFile(h, &c, 1, &n, nullptr));
        EXPECT_EQ(n, s.next ? 1u : 0u);
        if (s.next) {
            EXPECT_EQ(c, s.next) << s.distance;
        }
    }
    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(pf::SetFilePointer(h, 12, nullptr, pf::FILE_BEGIN), 12u);
    // The file had 10 bytes, so offsets 10 and 11 are the gap, and the byte at 12 makes the size
    // 13.
    ASSERT_TRUE(pf::WriteFile(h, "Z", 1, &n, nullptr));
    EXPECT_EQ(pf::GetFileSize(h, nullptr), 13u);
    // Truncate at the current position.
    ASSERT_EQ(pf::SetFilePointer(h, 4, nullptr, pf::FILE_BEGIN), 4u);
    // The call takes no length and cuts at the position the seek has just set, so offsets 0 to 3
    // remain, "abcd".
    ASSERT_TRUE(pf::SetEndOfFile(h));
    EXPECT_EQ(pf::GetFileSize(h, nullptr), 4u);
    EXPECT_TRUE(pf::FlushFileBuffers(h));
    ASSERT_TRUE(pf::CloseHandle(h));
    EXPECT_EQ(read_file("data/drive_c/Docs/data.bin"), "abcd");
}

// With a pointer for the high word, the position is a 64-bit number split in two: high 1 and low
// 0x10 stand for 0x100000010. The pointer is both input and output, so it has to be set again
// before the next seek.
TEST_F(FileTest, PositionsBeyondFourGigabytesUseTheHighWord) {
    HANDLE h = open("big.bin", RW, pf::CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    pf::LONG high = 1;
    EXPECT_EQ(pf::SetFilePointer(h, 0x10, &high, pf::FILE_BEGIN), 0x10u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(pf::SetEndOfFile(h));   // a sparse file of 4 GB + 16 bytes
    DWORD size_high = 0;
    EXPECT_EQ(pf::GetFileSize(h, &size_high), 0x10u);
    EXPECT_EQ(size_high, 1u);
    // A move back across the 4 GB line, as a 64-bit negative distance.
    high = -1;
    // High -1 and low -0x20 together are the 64-bit number -32. From 0x100000010 that leads to
    // 0xFFFFFFF0, which fits in the low word, so the high word comes back as 0.
    EXPECT_EQ(pf::SetFilePointer(h, -0x20, &high, pf::FILE_CURRENT), 0xFFFFFFF0u);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(pf::GetLastError(), 0u);   // a valid position that looks like the error value
    ASSERT_TRUE(pf::CloseHandle(h));
}

TEST_F(FileTest, HandleAccessIsChecked) {
    HANDLE r = open("old.txt", pf::GENERIC_READ, pf::OPEN_EXISTING);
    HANDLE w = open("w.txt", pf::GENERIC_WRITE, pf::CREATE_NEW);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    // Starts at a value no call here would store, so the check for 0 below proves that a refused
    // write resets the count.
    DWORD n = 99;
    char buf[4];
    EXPECT_FALSE(pf::WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(pf::ReadFile(w, buf, 1, &n, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(pf::SetEndOfFile(r));
    // The three times are null, so there is nothing to set, and the refusal can come just from the
    // missing write access.
    EXPECT_FALSE(pf::SetFileTime(r, nullptr, nullptr, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(pf::CloseHandle(r));
    EXPECT_TRUE(pf::CloseHandle(w));
    // A closed handle is gone for every call.
    EXPECT_FALSE(pf::ReadFile(r, buf, 1, &n, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    // This call has no success flag, so a dead handle shows as the special size value.
    EXPECT_EQ(pf::GetFileSize(r, nullptr), pf::INVALID_FILE_SIZE);
    EXPECT_FALSE(pf::CloseHandle(r));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
}

// Two handles can be open together when the access of each is allowed by the share mode of the
// other, whichever came first. A newcomer can therefore fail because of its own share mode: in the
// fourth row it shares reading only while a writer is already open.
TEST_F(FileTest, ShareModesBetweenHandlesOfThisProcess) {
    const DWORD R = pf::FILE_SHARE_READ, W = pf::FILE_SHARE_WRITE, D = pf::FILE_SHARE_DELETE;
    struct Case {
        DWORD first_access, first_share, second_access, second_share;
        bool second_opens;
    } cases[] = {
        {pf::GENERIC_READ, R, pf::GENERIC_READ, R, true},
        {pf::GENERIC_READ, R, pf::GENERIC_WRITE, R | W, false},   // the first does not share writing
        {pf::GENERIC_READ, R | W, pf::GENERIC_WRITE, R | W, true},
        {pf::GENERIC_WRITE, R | W, pf::GENERIC_READ, R, false},   // the second does not share writing
        {RW, 0, pf::GENERIC_READ, R | W, false},
        {0, 0, pf::GENERIC_READ, R | W | D, true},                 // no access asked: no clash
    };
    for (const Case& c : cases) {
        HANDLE a = open("old.txt", c.first_access, pf::OPEN_EXISTING, c.first_share);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        // Another spelling of the same name, so the clash must be found by file and not by the
        // text of the path.
        HANDLE b = open("OLD.TXT", c.second_access, pf::OPEN_EXISTING, c.second_share);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second_opens);
        if (b == INVALID_HANDLE_VALUE) EXPECT_EQ(pf::GetLastError(), pf::ERROR_SHARING_VIOLATION);
        else pf::CloseHandle(b);
        // Closed before the next row, which would otherwise be judged against this handle as well.
        pf::CloseHandle(a);
    }
    // Deleting and renaming need FILE_SHARE_DELETE from every holder.
    HANDLE a = open("old.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, R);
    EXPECT_FALSE(pf::DeleteFileA("old.txt"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(pf::MoveFileA("old.txt", "moved.txt"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SHARING_VIOLATION);
    pf::CloseHandle(a);
    // Same file and same access as before, with delete sharing added, so the different outcome
    // comes from the share mode alone.
    a = open("old.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, R | D);
    EXPECT_TRUE(pf::DeleteFileA("old.txt"));
    EXPECT_EQ(read_all(a), "0123456789");   // still readable through the handle
    pf::CloseHandle(a);
}

// The file must be visible on the host while the handle is open and gone once CloseHandle returns,
// with no DeleteFileA call in between.
TEST_F(FileTest, DeleteOnCloseRemovesTheFile) {
    HANDLE h = open("scratch.tmp", RW, pf::CREATE_NEW, pf::FILE_SHARE_READ, pf::FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(pf::WriteFile(h, "temp", 4, &n, nullptr));
    EXPECT_TRUE(host_exists("data/drive_c/Docs/scratch.tmp"));
    ASSERT_TRUE(pf::CloseHandle(h));
    EXPECT_FALSE(host_exists("data/drive_c/Docs/scratch.tmp"));
}

TEST_F(FileTest, FileTimesAreHundredNanosecondsSince1601) {
    // The two epochs lie 11644473600 seconds apart, and at 10,000,000 units a second that is the
    // 116444736000000000 of the first row. In the second row 1 s adds 10000000 units and 500 ns
    // add 5. In the last, 1700000000 + 11644473600 = 13344473600 seconds, and 123456700 ns add
    // 1234567 units.
    struct Case {
        int64_t seconds, nanos;
        uint64_t filetime;
    } cases[] = {
        {0, 0, 116444736000000000ULL},
        {1, 500, 116444736010000005ULL},
        {-11644473600LL, 0, 0},
        {-11644473601LL, 0, 0},   // before 1601: clamped
        {1700000000, 123456700, 133444736001234567ULL},
    };
    for (const Case& c : cases) {
        pf::FILETIME ft = pf::sys_filetime_from_unix(c.seconds, c.nanos);
        uint64_t v = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        EXPECT_EQ(v, c.filetime) << c.seconds;
    }

    HANDLE h = open("old.txt", RW, pf::OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The nanoseconds are a multiple of 100, so the conversion loses nothing and the host's
    // tv_nsec can be compared exactly at the end.
    pf::FILETIME want = pf::sys_filetime_from_unix(1000000000, 123456700);
    ASSERT_TRUE(pf::SetFileTime(h, nullptr, nullptr, &want));
    pf::FILETIME got_write, got_access, got_create;
    ASSERT_TRUE(pf::GetFileTime(h, &got_create, &got_access, &got_write));
    EXPECT_EQ(got_write.dwLowDateTime, want.dwLowDateTime);
    EXPECT_EQ(got_write.dwHighDateTime, want.dwHighDateTime);
    // A zero time leaves the write time alone.
    pf::FILETIME zero;
    ASSERT_TRUE(pf::SetFileTime(h, nullptr, &want, &zero));
    ASSERT_TRUE(pf::GetFileTime(h, nullptr, &got_access, &got_write));
    EXPECT_EQ(got_write.dwLowDateTime, want.dwLowDateTime);
    // The access time is the one the last call was given, so it must now match.
    EXPECT_EQ(got_access.dwLowDateTime, want.dwLowDateTime);
    pf::CloseHandle(h);
    // Asked of the host directly, since SetFileTime and GetFileTime could share a mistake and
    // still agree with each other.
    struct stat st;
    ASSERT_EQ(::stat(host("data/drive_c/Docs/Old.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
}

TEST_F(FileTest, DeleteAndFolderErrors) {
    make_file("data/drive_c/Docs/ro.txt", "r");
    ::chmod(host("data/drive_c/Docs/ro.txt").c_str(), 0444);
    // DeleteFileA and RemoveDirectoryA have the same signature, so one table can drive both
    // through a function pointer. Each refuses the other's kind of entry with its own code:
    // ERROR_ACCESS_DENIED for deleting a folder, ERROR_DIRECTORY for removing a file as a folder.
    struct Case {
        const char* what;
        pf::BOOL (*op)(const char*);
        const char* name;
        uint32_t error;   // 0: succeeds
    } cases[] = {
        {"delete", pf::DeleteFileA, "missing.txt", pf::ERROR_FILE_NOT_FOUND},
        {"delete", pf::DeleteFileA, "Nowhere\\x.txt", pf::ERROR_PATH_NOT_FOUND},
        {"delete", pf::DeleteFileA, "folder", pf::ERROR_ACCESS_DENIED},
        {"delete", pf::DeleteFileA, "ro.txt", pf::ERROR_ACCESS_DENIED},
        {"delete", pf::DeleteFileA, "OLD.txt", 0},
        {"rmdir", pf::RemoveDirectoryA, "full", pf::ERROR_DIR_NOT_EMPTY},
        {"rmdir", pf::RemoveDirectoryA, "ro.txt", pf::ERROR_DIRECTORY},
        {"rmdir", pf::RemoveDirectoryA, "gone", pf::ERROR_FILE_NOT_FOUND},
        {"rmdir", pf::RemoveDirectoryA, "FOLDER", 0},
        {"rmdir", pf::RemoveDirectoryA, "C:\\", pf::ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Rows that succeed expect 0, so the code of the failing row before them has to be cleared
        // first.
        pf::SetLastError(0);
        EXPECT_EQ(c.op(c.name) != 0, c.error == 0) << c.what << " " << c.name;
        EXPECT_EQ(pf::GetLastError(), c.error) << c.what << " " << c.name;
    }
    // The table asked for these as "OLD.txt" and "FOLDER", so their absence shows that the host
    // entries were found whatever the letter case.
    EXPECT_FALSE(host_exists("data/drive_c/Docs/Old.TXT"));
    EXPECT_FALSE(host_exists("data/drive_c/Docs/Folder"));

    // A trailing backslash is accepted on a folder name, while CreateFileDispositions expects it
    // to be refused after a file name.
    EXPECT_TRUE(pf::CreateDirectoryA("New\\", nullptr));
    EXPECT_TRUE(host_exists("data/drive_c/Docs/New"));
    EXPECT_FALSE(pf::CreateDirectoryA("NEW", nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ALREADY_EXISTS);
    // Just the last folder of a path is created: A does not exist, so the call fails instead of
    // making both.
    EXPECT_FALSE(pf::CreateDirectoryA("A\\B", nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, AttributesAndTheReadOnlyBit) {
    EXPECT_EQ(pf::GetFileAttributesA("folder"), pf::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(pf::GetFileAttributesA("c:\\"), pf::FILE_ATTRIBUTE_DIRECTORY);
    // FILE_ATTRIBUTE_NORMAL is reported when no other attribute applies. It is not combined with
    // the directory or read-only bit, which is why these checks compare whole values instead of
    // testing bits.
    EXPECT_EQ(pf::GetFileAttributesA("old.txt"), pf::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(pf::GetFileAttributesA("missing"), pf::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf::GetFileAttributesA("Nowhere\\missing"), pf::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(pf::SetFileAttributesA("old.txt", pf::FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(pf::GetFileAttributesA("old.txt"), pf::FILE_ATTRIBUTE_READONLY);
    // The open fails, so there is no handle to close here.
    EXPECT_EQ(open("old.txt", pf::GENERIC_WRITE, pf::OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    ASSERT_TRUE(pf::SetFileAttributesA("old.txt", pf::FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(pf::GetFileAttributesA("old.txt"), pf::FILE_ATTRIBUTE_NORMAL);
    HANDLE h = open("old.txt", pf::GENERIC_WRITE, pf::OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    pf::CloseHandle(h);
    // New files made read-only.
    h = open("made-ro.txt", pf::GENERIC_WRITE, pf::CREATE_NEW, 0, pf::FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(pf::WriteFile(h, "ok", 2, &n, nullptr));   // the creating handle may write
    pf::CloseHandle(h);
    // The attribute given at creation stays on the file after the handle that was allowed to write
    // has gone.
    EXPECT_EQ(pf::GetFileAttributesA("made-ro.txt"), pf::FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileTest, MoveAndCopy) {
    make_file("data/drive_c/Docs/b.txt", "bee");
    make_file("d/Dest/keep.txt", "");
    pf::sys_map_drive('D', host("d"));

    // "B.TXT" names the existing b.txt, so an existing target is recognised in any letter case.
    EXPECT_FALSE(pf::MoveFileA("old.txt", "B.TXT"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(pf::MoveFileA("missing.txt", "x.txt"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(pf::MoveFileA("old.txt", "Nowhere\\x.txt"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);

    // Another letter case of the same file renames it.
    ASSERT_TRUE(pf::MoveFileA("old.txt", "old.txt"));
    // The target name finds the source itself, since the file was called Old.TXT. That match must
    // not be taken for an existing target, or changing just the letter case of a name would be
    // impossible.
    EXPECT_TRUE(host_exists("data/drive_c/Docs/old.txt"));
    EXPECT_FALSE(host_exists("data/drive_c/Docs/Old.TXT"));

    // The folder is matched without regard to case, so "dest" leads to Dest, while the new file
    // name keeps the spelling it was given.
    ASSERT_TRUE(pf::MoveFileA("old.txt", "D:\\dest\\Moved.txt"));
    EXPECT_EQ(read_file("d/Dest/Moved.txt"), "0123456789");
    ASSERT_TRUE(pf::MoveFileA("Full", "Renamed"));   // folders move too
    EXPECT_TRUE(host_exists("data/drive_c/Docs/Renamed/inner.txt"));

    // The last argument is nonzero to fail when the target exists. The first copy therefore makes
    // c.txt, the second is refused, and the later copy with 0 overwrites it.
    ASSERT_TRUE(pf::CopyFileA("b.txt", "c.txt", 1));
    EXPECT_EQ(read_file("data/drive_c/Docs/c.txt"), "bee");
    EXPECT_FALSE(pf::CopyFileA("b.txt", "C.TXT", 1));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_FILE_EXISTS);
    // New contents, so that the overwriting copy can be told apart from the first one.
    make_file("data/drive_c/Docs/b.txt", "second");
    ASSERT_TRUE(pf::CopyFileA("B.txt", "C.TXT", 0));
    // The copy was asked for as "C.TXT" and must land in the existing c.txt, not in a second host
    // file beside it.
    EXPECT_EQ(read_file("data/drive_c/Docs/c.txt"), "second");
    EXPECT_FALSE(pf::CopyFileA("missing.txt", "y.txt", 0));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(pf::CopyFileA("b.txt", "b.txt", 0));   // onto itself
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    // A copy that emptied its target before noticing that it is also the source would lose the
    // contents, so the file must still be whole after the refusal.
    EXPECT_EQ(read_file("data/drive_c/Docs/b.txt"), "second");
    // The read-only attribute travels with the copy and protects the target.
    ASSERT_TRUE(pf::SetFileAttributesA("b.txt", pf::FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(pf::CopyFileA("b.txt", "ro-copy.txt", 1));
    EXPECT_EQ(pf::GetFileAttributesA("ro-copy.txt"), pf::FILE_ATTRIBUTE_READONLY);
    // Here c.txt can be written, so the refusal comes from the read-only target.
    EXPECT_FALSE(pf::CopyFileA("c.txt", "ro-copy.txt", 0));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, MoveReplacingAnExistingFile) {
    make_file("data/drive_c/Docs/new.tmp", "new");
    make_file("data/drive_c/Docs/target.txt", "old");
    ASSERT_TRUE(pf::MoveFileExA("new.tmp", "TARGET.TXT", pf::MOVEFILE_REPLACE_EXISTING));
    // Read under the lower-case name: the move to "TARGET.TXT" replaced the existing entry instead
    // of adding one with another spelling.
    EXPECT_EQ(read_file("data/drive_c/Docs/target.txt"), "new");
    EXPECT_FALSE(host_exists("data/drive_c/Docs/new.tmp"));
    // Without the flag an existing target stays, as with MoveFileA.
    make_file("data/drive_c/Docs/new.tmp", "newer");
    EXPECT_FALSE(pf::MoveFileExA("new.tmp", "target.txt", 0));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ALREADY_EXISTS);
    // A missing target is made; folders and read-only targets are refused.
    ASSERT_TRUE(pf::MoveFileExA("new.tmp", "fresh.txt", pf::MOVEFILE_REPLACE_EXISTING));
    // From here on fresh.txt is the source or target of several refused moves, and its contents
    // are checked again after them.
    EXPECT_EQ(read_file("data/drive_c/Docs/fresh.txt"), "newer");
    EXPECT_FALSE(pf::MoveFileExA("fresh.txt", "Folder", pf::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    EXPECT_FALSE(pf::MoveFileExA("Full", "fresh.txt", pf::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    ASSERT_TRUE(pf::SetFileAttributesA("target.txt", pf::FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(pf::MoveFileExA("fresh.txt", "target.txt", pf::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    // A refused replacement must cost neither side its contents, so both the target and the source
    // are read back.
    EXPECT_EQ(read_file("data/drive_c/Docs/target.txt"), "new");
    EXPECT_EQ(read_file("data/drive_c/Docs/fresh.txt"), "newer");
    // A file held without delete sharing is neither replaced nor moved.
    ASSERT_TRUE(pf::SetFileAttributesA("target.txt", pf::FILE_ATTRIBUTE_NORMAL));
    // The read-only bit was cleared just before, which leaves the share mode as the one reason to
    // refuse.
    HANDLE h = open("target.txt", pf::GENERIC_READ, pf::OPEN_EXISTING, pf::FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pf::MoveFileExA("fresh.txt", "target.txt", pf::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_SHARING_VIOLATION);
    pf::CloseHandle(h);
}

TEST_F(FileTest, HostErrorsBecomePlatformErrors) {
    // The mapping goes by the host error number alone, without knowing which call failed. EEXIST
    // becomes ERROR_FILE_EXISTS here, although CreateDirectoryA and MoveFileA report
    // ERROR_ALREADY_EXISTS, and ENOENT becomes ERROR_FILE_NOT_FOUND, although a missing folder on
    // the way is ERROR_PATH_NOT_FOUND. Those calls need more than this table to choose their code.
    struct Case {
        int err;
        uint32_t error;
    } cases[] = {
        {ENOENT, pf::ERROR_FILE_NOT_FOUND}, {ENOTDIR, pf::ERROR_PATH_NOT_FOUND},
        {EACCES, pf::ERROR_ACCESS_DENIED},  {EPERM, pf::ERROR_ACCESS_DENIED},
        {EEXIST, pf::ERROR_FILE_EXISTS},    {ENOTEMPTY, pf::ERROR_DIR_NOT_EMPTY},
        {ENOSPC, pf::ERROR_DISK_FULL},      {EDQUOT, pf::ERROR_DISK_FULL},
        {EROFS, pf::ERROR_WRITE_PROTECT},   {EMFILE, pf::ERROR_TOO_MANY_OPEN_FILES},
        {ENOMEM, pf::ERROR_NOT_ENOUGH_MEMORY}, {EBADF, pf::ERROR_INVALID_HANDLE},
        {EINVAL, pf::ERROR_INVALID_PARAMETER}, {EXDEV, pf::ERROR_NOT_SAME_DEVICE},
        {ENAMETOOLONG, pf::ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::sys_error_from_errno(c.err), c.error) << c.err;

    // A write the host refuses for lack of room: the file-size limit stands in for a full disk (devices such as
    // /dev/full are refused as files). A write that starts at the limit stores nothing; one that crosses it stores
    // the part below it, and both report the disk-full error.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing at the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that can be checked.
    void (*saved_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    struct rlimit cap = saved;
    cap.rlim_cur = 12;   // "Old.TXT" holds 10 bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0);
    HANDLE h = open("Old.TXT", pf::GENERIC_WRITE, pf::OPEN_EXISTING);
    // An EXPECT, as are the checks that follow it: an ASSERT would return before the limit and the
    // signal handler are put back, and later tests in this process would run with both.
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 7;
    EXPECT_EQ(pf::SetFilePointer(h, 0, nullptr, pf::FILE_END), 10u);
    // The write starts at 10 and the limit is 12, so "da" is stored and "ta" is not. The call
    // reports failure, yet n tells the caller that 2 bytes went in.
    EXPECT_FALSE(pf::WriteFile(h, "data", 4, &n, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_DISK_FULL);
    EXPECT_EQ(n, 2u);
    n = 7;
    // The position is now 12, right at the limit, so nothing fits and the count must go from 7 to
    // 0.
    EXPECT_FALSE(pf::WriteFile(h, "more", 4, &n, nullptr));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    pf::CloseHandle(h);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(read_file("data/drive_c/Docs/Old.TXT"), "0123456789da");
}

// A host rename cannot cross file systems, so moving a file there means copying it and removing
// the source. A folder is refused instead.
TEST_F(FileTest, MovesBetweenFileSystemsCopyFilesAndRefuseFolders) {
    struct stat tmp_st, shm_st;
    // Different device numbers show that root and /dev/shm are separate file systems. If they were
    // the same, a plain rename would do and the test would prove nothing.
    if (::stat(root.c_str(), &tmp_st) != 0 || ::stat("/dev/shm", &shm_st) != 0 ||
        tmp_st.st_dev == shm_st.st_dev)
        GTEST_SKIP() << "no second file system";
    char tmpl[] = "/dev/shm/l6sysfilesXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so tmpl must be a writable array and
    // holds the real path from here on.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    pf::sys_map_drive('T', tmpl);
    EXPECT_TRUE(pf::MoveFileA("old.txt", "T:\\moved.txt"));
    // Read with a plain stream because read_file() takes paths below root, and this folder lies
    // outside it.
    std::ifstream in(std::string(tmpl) + "/moved.txt");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "0123456789");
    EXPECT_FALSE(host_exists("data/drive_c/Docs/Old.TXT"));
    EXPECT_FALSE(pf::MoveFileA("Full", "T:\\Full"));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(host_exists("data/drive_c/Docs/Full/inner.txt"));
    ::unlink((std::string(tmpl) + "/moved.txt").c_str());
    ::rmdir(tmpl);
}

TEST_F(FileTest, ShortcutsResolveThroughSymbolicLinks) {
    // Target sits beside Docs, so the "../Target" of rel.lnk has to be resolved from the folder
    // that holds the link.
    make_file("data/drive_c/Target/Doc.txt", "t");
    std::string links = host("data/drive_c/Docs/");
    ASSERT_EQ(::symlink(host("data/drive_c/Target/Doc.txt").c_str(), (links + "abs.lnk").c_str()), 0);
    ASSERT_EQ(::symlink("../Target", (links + "rel.lnk").c_str()), 0);
    // This test creates nothing called "outside", so the link's target has to be named without
    // needing to exist.
    ASSERT_EQ(::symlink(host("outside").c_str(), (links + "out.lnk").c_str()), 0);
    make_file("data/drive_c/Docs/plain.lnk", "not a link");
    struct Case {
        const char* path;
        std::string target;
        uint32_t error;
    } cases[] = {
        {"abs.lnk", "C:\\Target\\Doc.txt", 0},
        {"C:\\docs\\REL.LNK", "C:\\Target", 0},
        {"out.lnk", "Z:" + host("outside"), 0},     // outside drive C: the Z: name
        {"plain.lnk", "", pf::ERROR_BAD_FORMAT},
        {"missing.lnk", "", pf::ERROR_FILE_NOT_FOUND},
        {"Nowhere\\x.lnk", "", pf::ERROR_PATH_NOT_FOUND},
    };
    for (Case& c : cases) {
        // host() returns forward slashes while the expected result is a platform path, so
        // "Z:/a/outside" becomes "Z:\a\outside". The other rows have no forward slash and stay as
        // they are.
        for (char& ch : c.target) ch = ch == '/' ? '\\' : ch;
        pf::SetLastError(0);
        EXPECT_EQ(pf::sys_resolve_shortcut(c.path), c.target) << c.path;
        // The code is checked for failures alone; for the rows that resolve, the returned path is
        // the evidence.
        if (c.error) {
            EXPECT_EQ(pf::GetLastError(), c.error) << c.path;
        }
    }
    // A shortcut is an entry of its own, a plain file even when it points
    // at a folder.
    EXPECT_EQ(pf::GetFileAttributesA("rel.lnk"), pf::FILE_ATTRIBUTE_NORMAL);
    // The target lies outside drive C:, so without Z: no drive letter leads to it. The link itself
    // is still there, but the result is empty.
    pf::sys_unmap_drive('Z');
    EXPECT_EQ(pf::sys_resolve_shortcut("out.lnk"), "");
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);
}

}  // namespace

namespace {

// Only regular files open as files: a FIFO (whose open would wait for a
// writer) is refused at once, for reading and for writing; a link to a
// regular file is that file.
TEST_F(FileTest, OnlyRegularFilesOpenAndAFifoNeverBlocks) {
    ASSERT_EQ(::mkfifo(host("data/drive_c/Docs/pipe.l6r").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(host("data/drive_c/Docs/Old.TXT").c_str(), host("data/drive_c/Docs/link.l6r").c_str()), 0);
    // A link to the FIFO has to be refused like the FIFO itself, so the kind that counts is that
    // of the file the link leads to.
    ASSERT_EQ(::symlink(host("data/drive_c/Docs/pipe.l6r").c_str(), host("data/drive_c/Docs/pipelink.l6r").c_str()), 0);
    for (const char* name : {"pipe.l6r", "pipelink.l6r"}) {
        // On the host, opening a FIFO for reading waits for a writer and opening it for writing
        // waits for a reader. Nothing holds the other end here, so an open that blocked would hang
        // the test instead of failing it.
        for (DWORD access : {pf::GENERIC_READ, pf::GENERIC_WRITE, RW}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(access));
            pf::SetLastError(0);
            EXPECT_EQ(open(name, access, pf::OPEN_EXISTING), INVALID_HANDLE_VALUE);
            EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
        }
    }
    HANDLE h = open("link.l6r", pf::GENERIC_READ, pf::OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The first read must deliver the contents, so whatever keeps the open from waiting on a FIFO
    // may not disturb reads from a regular file.
    EXPECT_EQ(read_all(h), "0123456789") << "reads block again as a file's do";
    pf::CloseHandle(h);
}

}  // namespace
