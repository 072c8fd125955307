/*
 * Checks what the Windows volume calls report about mapped drives and shares: free space, drive
 * types, volume data, the system and temporary folders, temporary file names and the program's own
 * path. The fixture maps a removable drive and a network share onto host folders, and the tests
 * compare the answers with the host or with fixed values. Several tests then change a mapping, a
 * pretended figure or the clock and ask again, so the order of their steps matters. A last test,
 * without the fixture, covers the network enumeration, which has no entries.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "platform/sys/filenet.h"
#include "platform/sys/folders.h"
#include "platform/sys/lasterror.h"
#include "path_test_fixture.h"

namespace {

using l6test::SysFolders;
using pf::DWORD;
using pf::HANDLE;
using pf::MAX_PATH;

class VolumeTest : public SysFolders {
protected:
    // The order counts: the base class prepares the test folder first, the host folders are made
    // before drives are mapped on them, and the current folder comes last. Calls given a null root
    // use that folder's drive, so they answer for C.
    void SetUp() override {
        SysFolders::SetUp();
        make_dir("data/drive_c/Work");
        make_dir("removable");
        pf::sys_map_drive('R', host("removable"));
        pf::sys_set_drive_type('R', pf::DRIVE_REMOVABLE);
        make_dir("share");
        pf::sys_map_share("\\\\srv\\vol", host("share"));
        ASSERT_TRUE(pf::SetCurrentDirectoryA("C:\\Work"));
    }

    // Gives the Windows name of a host path through drive Z, which maps the host's root: /tmp/x
    // becomes Z:\tmp\x. It holds only while Z is mapped and no other drive or share covers the
    // path.
    std::string win_of(const std::string& h) {
        std::string w = "Z:" + h;
        for (char& c : w) c = c == '/' ? '\\' : c;
        return w;
    }
};

TEST_F(VolumeTest, FreeSpaceComesFromTheMappedFolder) {
    struct statvfs vs;
    ASSERT_EQ(::statvfs(c_root().c_str(), &vs), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, so the product is
    // bytes. It is widened first, so that the product is formed in 64 bits.
    uint64_t host_free = uint64_t(vs.f_bavail) * vs.f_frsize;
    uint64_t host_total = uint64_t(vs.f_blocks) * vs.f_frsize;

    uint64_t avail = 0, total = 0, all_free = 0;
    ASSERT_TRUE(pf::GetDiskFreeSpaceExA("C:\\Work", &avail, &total, &all_free));
    EXPECT_EQ(total, host_total);
    // Other programs write meanwhile: allow a little drift.
    EXPECT_NEAR(double(avail), double(host_free), 64.0 * 1024 * 1024);
    // The free total may include blocks reserved for the superuser, which avail leaves out.
    EXPECT_GE(all_free, avail);

    DWORD spc = 0, bps = 0, free_clusters = 0, total_clusters = 0;
    ASSERT_TRUE(pf::GetDiskFreeSpaceA("C:\\", &spc, &bps, &free_clusters, &total_clusters));
    EXPECT_EQ(bps, 512u);
    EXPECT_GE(spc, 1u);
    uint64_t cluster = uint64_t(spc) * bps;
    // The count is capped to fit a DWORD. With 8 sectors of 512 bytes a cluster is 4096 bytes, and
    // the cap is reached at 16 TiB.
    EXPECT_EQ(total_clusters, std::min<uint64_t>(host_total / cluster, 0xFFFFFFFFu));
    EXPECT_TRUE(pf::GetDiskFreeSpaceA(nullptr, &spc, &bps, &free_clusters, &total_clusters));

    // A pretended figure for tests of low space, and back.
    pf::sys_set_drive_free_bytes('c', 10000);
    ASSERT_TRUE(pf::GetDiskFreeSpaceExA(nullptr, &avail, &total, &all_free));
    EXPECT_EQ(avail, 10000u);
    EXPECT_EQ(all_free, 10000u);
    ASSERT_TRUE(pf::GetDiskFreeSpaceA("C:\\", &spc, &bps, &free_clusters, nullptr));
    // Only whole clusters count: with clusters of 4096 bytes, 10000 free bytes give 2.
    EXPECT_EQ(free_clusters, 10000u / (spc * bps));
    // UINT64_MAX drops the pretended figure, and the host's own is reported again. The drive
    // letter may be given in either case.
    pf::sys_set_drive_free_bytes('C', UINT64_MAX);
    ASSERT_TRUE(pf::GetDiskFreeSpaceExA(nullptr, &avail, nullptr, nullptr));
    EXPECT_GT(avail, 10000u);

    struct Case {
        const char* root;
        uint32_t error;
    } bad[] = {
        {"Q:\\", pf::ERROR_PATH_NOT_FOUND},
        {"C:\\Missing\\", pf::ERROR_PATH_NOT_FOUND},
        {"\\\\nobody\\vol\\", pf::ERROR_BAD_NETPATH},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(pf::GetDiskFreeSpaceExA(c.root, &avail, nullptr, nullptr)) << c.root;
        EXPECT_EQ(pf::GetLastError(), c.error) << c.root;
    }
    // Server and share names ignore case, as drive letters do; the share was mapped as \\srv\vol.
    EXPECT_TRUE(pf::GetDiskFreeSpaceExA("\\\\SRV\\VOL\\", &avail, nullptr, nullptr));
}

// Only a root has a type, so C:\Work is refused although the folder exists. Null and "" differ:
// null means the current folder's drive, while "" names no root at all.
TEST_F(VolumeTest, DriveTypesAndTheDriveList) {
    struct Case {
        const char* root;
        pf::UINT type;
    } cases[] = {
        {"C:\\", pf::DRIVE_FIXED},
        {"c:", pf::DRIVE_FIXED},
        {"c:/", pf::DRIVE_FIXED},
        {"R:\\", pf::DRIVE_REMOVABLE},
        {"Z:\\", pf::DRIVE_FIXED},
        {"Q:\\", pf::DRIVE_NO_ROOT_DIR},
        {"C:\\Work", pf::DRIVE_NO_ROOT_DIR},       // not a root
        {"\\\\srv\\vol\\", pf::DRIVE_REMOTE},
        {"\\\\srv\\other\\", pf::DRIVE_NO_ROOT_DIR},
        {nullptr, pf::DRIVE_FIXED},                // the current folder's drive
        {"", pf::DRIVE_NO_ROOT_DIR},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::GetDriveTypeA(c.root), c.type) << (c.root ? c.root : "null");
    // DRIVE_UNKNOWN takes the set type away again, and R falls back to the fixed type of an
    // ordinary mapped folder.
    pf::sys_set_drive_type('R', pf::DRIVE_UNKNOWN);
    EXPECT_EQ(pf::GetDriveTypeA("R:\\"), pf::DRIVE_FIXED);
    // A mapped drive whose folder is missing has no root.
    pf::sys_map_drive('M', host("not-there"));
    EXPECT_EQ(pf::GetDriveTypeA("M:\\"), pf::DRIVE_NO_ROOT_DIR);

    // The list holds every mapped drive, like a drive without a disk.
    EXPECT_EQ(pf::GetLogicalDrives(), (1u << 2) | (1u << ('M' - 'A')) | (1u << ('R' - 'A')) | (1u << 25));
    // Bit 0 stands for drive A, so C is bit 2, R bit 17 and Z bit 25. With M and Z unmapped,
    // 0x20004 remains.
    pf::sys_unmap_drive('M');
    pf::sys_unmap_drive('Z');
    EXPECT_EQ(pf::GetLogicalDrives(), (1u << 2) | (1u << ('R' - 'A')));
}

TEST_F(VolumeTest, VolumeInformation) {
    DWORD serial = 0, max_component = 0, flags = 0;
    // The name starts as "x" so that the empty label below proves the call wrote to the buffer.
    char name[32] = "x", fs[32];
    ASSERT_TRUE(pf::GetVolumeInformationA("C:\\", name, sizeof name, &serial, &max_component, &flags,
                                          fs, sizeof fs));
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(fs, "NTFS");
    EXPECT_GE(max_component, 255u);
    EXPECT_FALSE(pf::GetVolumeInformationA("Q:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);
    // Three bytes cannot hold "NTFS" and its NUL, which need five.
    EXPECT_FALSE(pf::GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, 3));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(VolumeTest, WindowsSystemAndTemporaryFolders) {
    char buf[MAX_PATH];
    // On success the result is the length without the NUL: 10 for C:\WINDOWS, 19 with \SYSTEM32
    // added. On a short buffer it is the size to allocate, so a caller must compare it with the
    // buffer size.
    ASSERT_EQ(pf::GetWindowsDirectoryA(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    EXPECT_TRUE(host_exists("data/drive_c/WINDOWS"));
    ASSERT_EQ(pf::GetSystemDirectoryA(buf, sizeof buf), 19u);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\SYSTEM32");
    EXPECT_TRUE(host_exists("data/drive_c/WINDOWS/SYSTEM32"));
    EXPECT_EQ(pf::GetWindowsDirectoryA(buf, 10), 11u);   // size needed with the NUL

    make_dir("data/drive_c/Win98");
    pf::sys_set_windows_folder("c:\\win98");
    ASSERT_GT(pf::GetWindowsDirectoryA(buf, sizeof buf), 0u);
    // The drive letter is put in upper case, but the rest stays as it was set.
    EXPECT_STREQ(buf, "C:\\win98");
    // This must come before the last step, which expects TEMP under C:\WINDOWS again.
    pf::sys_set_windows_folder("");

    // The temporary folder is $TMPDIR by its Windows name.
    ASSERT_GT(pf::GetTempPathA(sizeof buf, buf), 0u);
    EXPECT_EQ(std::string(buf), win_of(host("tmp")) + "\\");
    // Without a drive that reaches it: the Windows folder's TEMP.
    pf::sys_unmap_drive('Z');
    ASSERT_GT(pf::GetTempPathA(sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "C:\\WINDOWS\\TEMP\\");
    EXPECT_TRUE(host_exists("data/drive_c/WINDOWS/TEMP"));
}

// A name is built from the folder, up to three characters of the prefix, the number in hexadecimal
// and ".TMP". The created files stay in place, because the later steps rely on finding those
// numbers taken.
TEST_F(VolumeTest, TemporaryFileNames) {
    char name[MAX_PATH];
    // Number 0: a free number is found and the file created.
    pf::UINT first = pf::GetTempFileNameA("C:\\Work", "untitled", 0, name);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first, 0x1234u);   // the fake clock's value
    EXPECT_STREQ(name, "C:\\Work\\unt1234.TMP");
    EXPECT_TRUE(host_exists("data/drive_c/Work/unt1234.TMP"));
    // The same clock again: the taken name is skipped.
    pf::UINT second = pf::GetTempFileNameA("C:\\Work\\", "untitled", 0, name);
    EXPECT_EQ(second, 0x1235u);
    // The folder was given with a trailing backslash this time, and the name must not get a second
    // one.
    EXPECT_STREQ(name, "C:\\Work\\unt1235.TMP");
    // A folder that holds the name is skipped too.
    make_dir("data/drive_c/Work/unt1236.TMP");
    EXPECT_EQ(pf::GetTempFileNameA("C:\\Work", "unt", 0, name), 0x1237u);
    // A given number only builds the name.
    EXPECT_EQ(pf::GetTempFileNameA("C:\\Work", "ab", 0x1ABCDu, name), 0xABCDu);
    // Only the low 16 bits of the number are used, so 0x1ABCD becomes ABCD. A prefix shorter than
    // three characters is not padded.
    EXPECT_STREQ(name, "C:\\Work\\abABCD.TMP");
    EXPECT_FALSE(host_exists("data/drive_c/Work/abABCD.TMP"));
    // A missing folder fails.
    EXPECT_EQ(pf::GetTempFileNameA("C:\\Missing", "unt", 0, name), 0u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_PATH_NOT_FOUND);
    // Wrapping past 0xFFFF skips 0.
    pf::clock_set(0xFFFF);
    ASSERT_EQ(pf::GetTempFileNameA("C:\\Work", "w", 0, name), 0xFFFFu);
    // wFFFF.TMP now exists, so the search moves on. The next 16-bit value would be 0, which as a
    // result means failure, so 1 is taken.
    EXPECT_EQ(pf::GetTempFileNameA("C:\\Work", "w", 0, name), 1u);
}

TEST_F(VolumeTest, ProgramPathAndApplicationData) {
    char buf[MAX_PATH * 4];
    DWORD n = pf::GetModuleFileNameA(0, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    char exe[PATH_MAX];
    // readlink writes no NUL, so one byte is held back for the terminator added below.
    ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(len, 0);
    exe[len] = '\0';
    pf::HostPath hp;
    // Mapping the name back to the host allows a comparison with /proc/self/exe without knowing
    // which drive the program was reported under.
    ASSERT_EQ(pf::path_to_host(std::string(buf, n), hp), 0u);
    EXPECT_EQ(hp.host, exe);
    EXPECT_TRUE(hp.exists);
    // Cut to the buffer, still terminated.
    char small[6];
    // A cut name returns the full buffer size, here 6, for five characters and the NUL.
    EXPECT_EQ(pf::GetModuleFileNameA(0, small, sizeof small), 6u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), std::string(buf, 5));
    EXPECT_EQ(pf::GetModuleFileNameA(7, buf, sizeof buf), 0u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_MOD_NOT_FOUND);

    std::string appdata = pf::sys_appdata_folder();
    EXPECT_EQ(appdata, win_of(host("config/runl6w32")));
    EXPECT_TRUE(host_exists("config/runl6w32"));
    // A drive on the settings folder gives it a short name.
    pf::sys_map_drive('U', host("config"));
    // Both Z and U reach this folder; U wins because its host root is the longer one.
    EXPECT_EQ(pf::sys_appdata_folder(), "U:\\runl6w32");
}

TEST(NetEnum, EnumerationIsEmpty) {
    HANDLE h = 0;
    ASSERT_EQ(pf::WNetOpenEnumA(pf::RESOURCE_CONNECTED, pf::RESOURCETYPE_DISK, 0, nullptr, &h),
              pf::NO_ERROR);
    // The count goes in as a request for as many entries as fit and comes back as the number
    // delivered, so it must change to 0.
    DWORD count = 0xFFFFFFFFu;
    DWORD size = 1600;
    char buf[1600];
    EXPECT_EQ(pf::WNetEnumResourceA(h, &count, buf, &size), pf::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pf::WNetCloseEnum(h), pf::NO_ERROR);
    EXPECT_EQ(pf::WNetEnumResourceA(h, &count, buf, &size), pf::ERROR_INVALID_HANDLE);
    EXPECT_EQ(pf::WNetCloseEnum(h), pf::ERROR_INVALID_HANDLE);
    // The scope 9 is not accepted, so no enumeration is opened.
    EXPECT_EQ(pf::WNetOpenEnumA(9, 0, 0, nullptr, &h), pf::ERROR_INVALID_PARAMETER);
}

}  // namespace
