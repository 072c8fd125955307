// Open files: disk files in a mixed-case tree, memory files, the slot
// table, trust refusals, file kinds, listings and searches.
#include <cstring>
#include <vector>

#include "filelayer_fixture.h"
#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"

namespace {

using l6test::FileLayer;
using l6test::Spec;

// The spec differs from the tree in the case of both folders and of the file name, so the open
// succeeds only when lookup matches names without regard to case.
TEST_F(FileLayer, DiskFilesOpenWhateverTheLetterCase) {
    make_file("Course/Data/Scores.Txt", "0123456789");
    Spec s("c:\\COURSE\\data\\scores.TXT");
    FsHandle h = fs_open(s, FS_MODE_READ);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_open_kind(h), FS_SLOT_DISK);
    char buf[8] = {};
    // The last two arguments are the seek method and the offset. Method 0 counts from the start,
    // so 4 bytes from offset 3 give "3456" and leave the position at 7. The zeroed buffer supplies
    // the terminator for the string compare.
    EXPECT_EQ(fs_read_at(h, buf, 4, 0, 3), 4);
    EXPECT_STREQ(buf, "3456");
    // Method 1 starts at 7 + 1 = 8. Two of the ten bytes remain, so a read that runs over the end
    // returns a short count instead of failing.
    EXPECT_EQ(fs_read_at(h, buf, 4, 1, 1), 2);   // from the current position, to the end
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(fs_get_open_size(h), 10);
    // Method 2 counts from the end: 10 - 3 = 7.
    EXPECT_EQ(fs_seek(h, -3, 2), 7);
    fs_close(h);
    EXPECT_EQ(fs_get_file_size(s), 10);
    EXPECT_EQ(fs_file_exists(s), 1);
}

TEST_F(FileLayer, RelativeNamesOpenInThePieceFolder) {
    make_file("Piece/Media/Song.wav", "RIFF");
    // Relative specs are looked up below this folder, so it has to be set before the first lookup.
    fsp_set_piece_folder("C:\\Piece\\");
    Spec s("media\\song.WAV");
    EXPECT_EQ(fs_file_exists(s), 1);
    FsHandle h = fs_open(s, FS_MODE_READ);
    ASSERT_NE(h, 0u);
    fs_close(h);
    EXPECT_EQ(fs_kind_by_extension(s), 5);
    // The same spec finds nothing once the piece folder is cleared. The earlier calls therefore
    // resolved the name for themselves and did not write a full path back into the spec.
    fsp_set_piece_folder("");
    EXPECT_EQ(fs_file_exists(s), 0);
}

TEST_F(FileLayer, OpenFailuresFreeTheirSlot) {
    Spec missing("C:\\NoSuch\\File.dat");
    EXPECT_EQ(fs_open(missing, FS_MODE_READ), 0u);
    // 3 is the platform's path-not-found error: the folder itself is missing, not just the file in
    // it.
    EXPECT_EQ(pf::GetLastError(), 3u);
    EXPECT_EQ(fs_open_count(), 0);
    FileSpec* url = nullptr;
    fsp_new_url_from_text("http://host/piece.l6r", &url);
    EXPECT_EQ(fs_open(url, FS_MODE_READ), 0u);   // no host channel
    EXPECT_EQ(fs_take_last_error(), 2);
    // A failed URL open reports through the file layer's own error value. The platform error must
    // read 0 and not still hold the 3 from the disk open above.
    EXPECT_EQ(pf::GetLastError(), 0u);
    fsp_release(url);
    FileSpec* mem = fsp_new_memory();
    EXPECT_EQ(fs_open(mem, FS_MODE_READ), 0u);   // no contents
    EXPECT_EQ(fs_take_last_error(), 2);
    fsp_release(mem);
    EXPECT_EQ(fs_open(nullptr, FS_MODE_READ), 0u);
    // Four opens have failed by now, for a missing folder, a URL, an empty memory spec and a null
    // spec. A slot kept by one of these paths would show up in this count.
    EXPECT_EQ(fs_open_count(), 0);
}

TEST_F(FileLayer, WritesAndSizesOfDiskFiles) {
    make_file("Out/Log.txt", "");
    Spec s("C:\\out\\log.txt");
    FsHandle h = fs_open(s, FS_MODE_READ_WRITE);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_write_at(h, "hello world", 11, 0, 0), 11);
    // Overwrites one byte in the middle, giving "hello World" with the size still 11. Cutting to 5
    // then leaves "hello", the text read back from the host after the close.
    EXPECT_EQ(fs_write_at(h, "W", 1, 0, 6), 1);
    EXPECT_EQ(fs_set_size(h, 5), 5);
    EXPECT_EQ(fs_get_open_size(h), 5);
    EXPECT_EQ(fs_flush(h), 0);
    pf::FILETIME t{0x12345678, 0x01D00000};
    EXPECT_EQ(fs_set_file_time(h, &t), 1);
    pf::FILETIME back;
    EXPECT_EQ(fs_get_file_time(h, &back), 1);
    // Just the high half of the time is compared, so a difference in the low half would go
    // unnoticed.
    EXPECT_EQ(back.dwHighDateTime, t.dwHighDateTime);
    fs_close(h);
    EXPECT_EQ(read_file("Out/Log.txt"), "hello");
}

TEST_F(FileLayer, OnlyNinetyNineFilesOpenAtOnce) {
    FileSpec* mem = fsp_new_memory();
    MemHandle data = mem_alloc_copy("abc", 3);
    // The spec gets 3 bytes of contents with a capacity of 16. It keeps a copy of its own, which
    // is why the source block can be freed straight after.
    ASSERT_EQ(fsp_memory_set(mem, data, 3, 16), 0);
    mem_free(data);
    std::vector<FsHandle> open;
    for (int i = 0; i < 99; ++i) {
        FsHandle h = fs_open(mem, FS_MODE_READ);
        ASSERT_NE(h, 0u) << i;
        // Slots are numbered from 1 to 99. No open file reports slot 0, and 0 as a handle stands
        // for a failed open.
        EXPECT_GE(fs_handle_slot(h), 1u);
        EXPECT_LE(fs_handle_slot(h), 99u);
        open.push_back(h);
    }
    // The hundredth open returns 0 with error 8. Giving back a single slot below is enough for the
    // next open to succeed.
    EXPECT_EQ(fs_open(mem, FS_MODE_READ), 0u);
    EXPECT_EQ(fs_take_last_error(), 8);
    fs_close(open.back());
    open.pop_back();
    FsHandle again = fs_open(mem, FS_MODE_READ);
    EXPECT_NE(again, 0u);
    open.push_back(again);
    for (FsHandle h : open) fs_close(h);
    fsp_release(mem);
}

// Closing a memory file frees its slot; kept slots would make every open
// fail once 99 memory files had been opened.
TEST_F(FileLayer, ClosedMemoryFilesGiveTheirSlotBack) {
    FileSpec* mem = fsp_new_memory();
    MemHandle data = mem_alloc_copy("abc", 3);
    fsp_memory_set(mem, data, 3, 16);
    mem_free(data);
    // The baseline is taken after the spec has its contents and the source block is gone, so a
    // later difference can come only from the opens and closes in the loop.
    int32_t blocks = mem_live_blocks();
    // 250 rounds go through the 99 slots more than twice. If a close kept its slot, the assertion
    // would fail at i = 99.
    for (int i = 0; i < 250; ++i) {
        FsHandle h = fs_open(mem, FS_MODE_READ);
        ASSERT_NE(h, 0u) << i;
        fs_close(h);
    }
    EXPECT_EQ(fs_open_count(), 0);
    EXPECT_EQ(mem_live_blocks(), blocks);   // the copies went with them
    // One more open and close leaves h holding a value that was valid a moment ago, which the read
    // below must reject.
    FsHandle h = fs_open(mem, FS_MODE_READ);
    ASSERT_NE(h, 0u);
    fs_close(h);
    char buf[4];
    EXPECT_EQ(fs_read_at(h, buf, 1, 0, 0), -1);   // a closed handle is unknown
    EXPECT_EQ(fs_take_last_error(), 2);
    fsp_release(mem);
}

TEST_F(FileLayer, MemoryFilesReadWriteAndSeek) {
    FileSpec* mem = fsp_new_memory();
    // A new memory spec has no contents and cannot be opened. Creating the file first is what lets
    // the open below succeed.
    ASSERT_EQ(fs_create_file(mem), 0);   // empty contents of its capacity
    FsHandle h = fs_open(mem, FS_MODE_READ_WRITE);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_open_kind(h), FS_SLOT_MEMORY);
    EXPECT_EQ(fs_write_at(h, "0123456789", 10, 0, 0), 10);
    EXPECT_EQ(fs_get_open_size(h), 10);
    // The size is 10, so a write starting at 11 would leave a gap. It fails with 160 instead of
    // filling the gap; a write starting exactly at the end is accepted further down.
    EXPECT_EQ(fs_write_at(h, "x", 1, 0, 11), -1);   // past the end
    EXPECT_EQ(fs_take_last_error(), 160);
    // The rows run in order on one handle, and the relative ones depend on the position left
    // before them. With size 10, -4 from the end gives 6 and 2 more gives 8; 3 more would be 11,
    // past the end, so it fails. Seeking to 10 itself is allowed. Method 7 does not exist and
    // fails too.
    struct SeekCase {
        int32_t offset;
        int method;
        int32_t want;
    } seeks[] = {{10, 0, 10}, {11, 0, -1}, {-1, 0, -1}, {-4, 2, 6}, {2, 1, 8}, {3, 1, -1}, {0, 7, -1}};
    for (const SeekCase& c : seeks) EXPECT_EQ(fs_seek(h, c.offset, c.method), c.want) << c.offset << "/" << c.method;
    char buf[16] = {};
    // Asks for 16 bytes from offset 4, but 10 - 4 = 6 are left, so 6 is returned. The rest of the
    // zeroed buffer ends the string.
    EXPECT_EQ(fs_read_at(h, buf, 16, 0, 4), 6);
    EXPECT_STREQ(buf, "456789");
    EXPECT_EQ(fs_write_at(h, "AB", 2, 2, 0), 2);   // appends at the end
    EXPECT_EQ(fs_get_open_size(h), 12);
    // Shrinking to 3 and growing to 5 brings offsets 3 and 4 back into the file. They held '3' and
    // '4' before and must not reappear.
    EXPECT_EQ(fs_set_size(h, 3), 3);
    EXPECT_EQ(fs_set_size(h, 5), 5);
    // The buffer is filled with 'z' so that the two zero bytes checked below can come only from
    // the read.
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(fs_read_at(h, buf, 16, 0, 0), 5);
    EXPECT_EQ(std::memcmp(buf, "012\0\0", 5), 0);   // regrown bytes read as zero
    // Questions that make sense for a volume still get plain answers for a memory file: no free
    // space, and 0 for a file time that cannot be given. A range reaching beyond the 5 bytes
    // counts as ready.
    EXPECT_EQ(fs_get_open_free_space(h), 0);
    pf::FILETIME t;
    EXPECT_EQ(fs_get_file_time(h, &t), 0);
    EXPECT_EQ(fs_range_ready(h, 0, 100), 1);
    EXPECT_EQ(fs_prefetch(h, 0, 100), 0);
    fs_close(h);
    // Asked through the spec, the size of a memory file is -1, although the open handle had just
    // been set to 5 bytes. Its size has to be asked through a handle.
    EXPECT_EQ(fs_get_file_size(mem), -1);
    fsp_release(mem);
}

TEST_F(FileLayer, UnknownHandles) {
    char buf[4];
    // 0 is the failed-open value, 1 and 99 are slot numbers with nothing open, and 100 is one
    // above the last slot. The final value has 1 in its low 32 bits and another bit above them, so
    // it would look like 1 if the handle were cut to 32 bits.
    const FsHandle bad[] = {0, 1, 99, 100, 0xFFFFFFFFu, (1ull << 32) | 1};
    for (FsHandle h : bad) {
        SCOPED_TRACE(h);
        EXPECT_EQ(fs_seek(h, 0, 0), -1);
        EXPECT_EQ(fs_take_last_error(), 2);
        EXPECT_EQ(fs_read_at(h, buf, 1, 0, 0), -1);
        EXPECT_EQ(fs_write_at(h, buf, 1, 0, 0), -1);
        EXPECT_EQ(fs_set_size(h, 0), -1);
        EXPECT_EQ(fs_get_open_size(h), -1);
        EXPECT_EQ(fs_get_open_free_space(h), -1);
        // Unlike the calls above, this one has no failure answer: an unknown handle counts as
        // ready, so a caller waiting for the range does not wait for ever.
        EXPECT_EQ(fs_range_ready(h, 0, 1), 1);
        // Closing returns nothing to check; it has to come back quietly for a handle that was
        // never open.
        fs_close(h);
    }
}

// Non-trusting mode refuses every way of writing a disk file with 8020,
// including read-write mode 3 and changing the size of a file opened
// before; reading and memory files pass.
TEST_F(FileLayer, UntrustedRunsCannotWriteDiskFiles) {
    make_file("Keep/Data.bin", "precious");
    make_dir("Keep/Empty");
    Spec s("C:\\Keep\\Data.bin");
    // Opened for writing while that is still allowed. It must come before the mode change, because
    // the same open is refused afterwards.
    FsHandle before = fs_open(s, FS_MODE_READ_WRITE);
    ASSERT_NE(before, 0u);
    inet_test_set_trust_mode(1);

    for (int mode : {FS_MODE_WRITE, FS_MODE_READ_WRITE, FS_MODE_READ_WRITE_3}) {
        EXPECT_EQ(fs_open(s, mode), 0u) << mode;
        EXPECT_EQ(fs_take_last_error(), 8020) << mode;
    }
    // The right to write is checked at each write and size change, not just at the open, so the
    // earlier handle is refused as well.
    EXPECT_EQ(fs_write_at(before, "x", 1, 0, 0), -1);
    EXPECT_EQ(fs_take_last_error(), 8020);
    EXPECT_EQ(fs_set_size(before, 0), -1);
    EXPECT_EQ(fs_take_last_error(), 8020);

    Spec other("C:\\Keep\\Other.bin");
    Spec deep("C:\\Keep\\New\\Deeper\\X.bin");
    Spec folder("C:\\Keep\\Empty");
    // The calls run while the table is being built, in the order written, and the loop below only
    // compares their results. These functions return 8020 directly, where the opens and writes
    // return 0 or -1 and leave the code to be taken.
    struct Case {
        const char* what;
        int got;
    } cases[] = {
        {"create_file", fs_create_file(other)},
        {"create_folders", fs_create_folders(deep)},
        {"delete", fs_delete(s)},
        {"delete folder", fs_delete(folder)},
        {"rename", fs_rename(s, other)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, 8020) << c.what;
    EXPECT_EQ(fs_is_write_protected(s), 1);
    EXPECT_EQ(fs_take_last_error(), 8020);

    // Reading still works, and memory files are not disk files.
    fs_close(before);
    FsHandle r = fs_open(s, FS_MODE_READ);
    EXPECT_NE(r, 0u);
    // FS_MODE_WRITE alone was refused above. Together with the read flag it passes, because the
    // flag turns the open into a read.
    FsHandle r8 = fs_open(s, FS_MODE_READ_FLAG | FS_MODE_WRITE);
    EXPECT_NE(r8, 0u);
    FileSpec* mem = fsp_new_memory();
    EXPECT_EQ(fs_create_file(mem), 0);
    FsHandle m = fs_open(mem, FS_MODE_WRITE);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(fs_write_at(m, "ok", 2, 0, 0), 2);
    EXPECT_EQ(fs_set_size(m, 1), 1);
    // Deleting a memory spec gives 0 even in this mode and while a handle to it is still open.
    EXPECT_EQ(fs_delete(mem), 0);
    fs_close(m);
    fs_close(r);
    fs_close(r8);
    fsp_release(mem);

    // Error codes alone would not prove that nothing happened, so the host tree is checked:
    // contents unchanged, no new file or folder, and the empty folder still there.
    EXPECT_EQ(read_file("Keep/Data.bin"), "precious");
    EXPECT_FALSE(host_exists("Keep/Other.bin"));
    EXPECT_FALSE(host_exists("Keep/New"));
    EXPECT_TRUE(host_exists("Keep/Empty"));
}

TEST_F(FileLayer, ReadModeWithBit8IgnoresTheWriteBits) {
    make_file("Bound.exe", "piece");
    Spec s("C:\\Bound.exe");
    FsHandle h = fs_open(s, FS_MODE_READ_FLAG | FS_MODE_READ_WRITE);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_write_at(h, "x", 1, 0, 0), -1);   // opened for reading only
    // The refusal comes from the platform, because the underlying file was opened without write
    // access. The trust check, which answers 8020, plays no part.
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    fs_close(h);
    EXPECT_EQ(read_file("Bound.exe"), "piece");
}

TEST_F(FileLayer, CreateFoldersAndFilesDeleteAndRename) {
    Spec deep("C:\\A\\B\\C\\X.TXT");
    // The last part, X.TXT, counts as a file name, so folders are made down to C and no further.
    ASSERT_EQ(fs_create_folders(deep), 0);
    EXPECT_TRUE(host_exists("A/B/C"));
    EXPECT_FALSE(host_exists("A/B/C/X.TXT"));
    make_file("x/y/Y.TXT", "old");   // existing folders in another case are reused
    Spec y("C:\\X\\Y\\y.txt");
    // Creating over an existing file empties it. Had the lookup missed the lower-case folders, the
    // file would have been made elsewhere and the old one would still read "old".
    ASSERT_EQ(fs_create_file(y), 0);
    EXPECT_EQ(read_file("x/y/Y.TXT"), "");
    Spec made("C:\\New\\Sub\\Made.txt");
    // Neither New nor Sub exists yet; creating a file makes its missing folders first.
    ASSERT_EQ(fs_create_file(made), 0);
    EXPECT_TRUE(host_exists("New/Sub/Made.txt"));
    Spec renamed("C:\\New\\Sub\\Renamed.txt");
    ASSERT_EQ(fs_rename(made, renamed), 0);
    EXPECT_TRUE(host_exists("New/Sub/Renamed.txt"));
    EXPECT_EQ(fs_delete(renamed), 0);
    EXPECT_FALSE(host_exists("New/Sub/Renamed.txt"));
    // Without a trailing backslash Sub is parsed as the name, so the delete is aimed at the folder
    // itself.
    Spec empty_folder("C:\\New\\Sub");
    EXPECT_EQ(fs_delete(empty_folder), 0);   // an empty folder is removed
    EXPECT_FALSE(host_exists("New/Sub"));
    Spec gone("C:\\New\\Nothing.txt");
    EXPECT_EQ(fs_delete(gone), 2);
    FileSpec* url = nullptr;
    fsp_new_url_from_text("http://h/x", &url);
    // URLs cannot be changed through this layer, but the code depends on the call: 5 for delete
    // and create, 108 for rename. The protection query simply answers 1.
    EXPECT_EQ(fs_delete(url), 5);
    EXPECT_EQ(fs_create_file(url), 5);
    EXPECT_EQ(fs_rename(url, made), 108);
    EXPECT_EQ(fs_is_write_protected(url), 1);
    fsp_release(url);
}

TEST_F(FileLayer, WriteProtectionProbeLeavesNothingBehind) {
    make_dir("Open");
    make_dir("Locked");
    Spec open("C:\\Open\\File.dat");
    EXPECT_EQ(fs_is_write_protected(open), 0);
    ::chmod(c_host("Locked").c_str(), 0500);
    Spec locked("C:\\Locked\\File.dat");
    // Root is not held back by permission bits, so the locked folder would look writable to it and
    // the check is skipped.
    if (::geteuid() != 0) {
        EXPECT_EQ(fs_is_write_protected(locked), 1);
    }
    ::chmod(c_host("Locked").c_str(), 0700);
    pf::WIN32_FIND_DATAA fd;
    // "unt" is the prefix that fsp_make_temp_name gives its files. A match here would be a probe
    // file left in the folder.
    EXPECT_EQ(pf::FindFirstFileA("C:\\Open\\unt*", &fd), pf::INVALID_HANDLE_VALUE);
}

TEST_F(FileLayer, FileKindsByExtension) {
    // Extensions are matched in either case. 11 is the answer for a file with no extension and
    // also for ones without a kind of their own, such as .doc; .mpeg falls there too, while .avi
    // gives 6.
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"P.l6p", 2}, {"P.LMW", 2}, {"P.l3m", 2}, {"R.l6r", 3}, {"R.LMP", 3},  {"D.MOD", 4},
        {"D.l5d", 4}, {"SONG.mp3", 5}, {"S.WAV", 5}, {"M.avi", 6}, {"M.mve", 6},  {"C.u32", 8},
        {"C.DLL", 8}, {"T.txt", 9}, {"T.RTF", 9}, {"X.exe", 10}, {"X.pif", 10}, {"O.doc", 11},
        {"MOVIE.mpeg", 11}, {"NOEXT", 11}, {"L.l6l", 12}, {"L.LML", 12}, {"E.l6e", 13}, {"E.LMR", 13},
        {"PHOTO.jpeg", 14}, {"I.png", 14}, {"I.WMF", 14}, {"X.p32", 15}, {"X.P16", 15},
    };
    make_dir("Kinds");
    // The files have to exist on disk, because a missing file answers 0 whatever its extension, as
    // none.mp3 shows below.
    for (const Case& c : cases) make_file(std::string("Kinds/") + c.name, "x");
    for (const Case& c : cases) {
        Spec s(("C:\\kinds\\" + std::string(c.name)).c_str());
        EXPECT_EQ(fs_kind_by_extension(s), c.kind) << c.name;
    }
    Spec folder("C:\\Kinds");
    EXPECT_EQ(fs_kind_by_extension(folder), 1);
    Spec missing("C:\\Kinds\\none.mp3");
    EXPECT_EQ(fs_kind_by_extension(missing), 0);
    Spec root("C:\\");
    EXPECT_EQ(fs_kind_by_extension(root), 0);
    // A drive that is not mapped also answers 0, but leaves 1118 behind, so a caller can tell a
    // bad drive from a missing file.
    Spec unmapped("Q:\\x.mp3");
    EXPECT_EQ(fs_kind_by_extension(unmapped), 0);
    EXPECT_EQ(fs_take_last_error(), 1118);
    FileSpec* url = nullptr;
    fsp_new_url_from_text("http://h/x.l6r", &url);
    // The extension of a URL is not looked at: .l6r gives 3 for a disk file and 11 here.
    EXPECT_EQ(fs_kind_by_extension(url), 11);
    fsp_release(url);
    EXPECT_EQ(fs_kind_from_extension_text(".L6P"), 2);
}

TEST_F(FileLayer, ListingsGiveEachEntryOnce) {
    make_file("List/Alpha.TXT", "a");
    make_file("List/beta.txt", "b");
    make_file("List/Gamma.dat", "g");
    make_dir("List/SubDir");
    Spec folder("C:\\list\\");
    // Starting a search hands out no entry. Even the first match arrives through fs_find_next, so
    // the loop sees both files.
    ASSERT_EQ(fs_find_first(folder, 0, "*.txt"), 0);
    Spec entry("");
    std::vector<std::string> names;
    int is_folder = -1;
    while (fs_find_next(entry, &is_folder) == 1) {
        char name[64];
        fsp_get_name(entry, name, sizeof name);
        names.push_back(name);
        EXPECT_EQ(is_folder, 0);
        char f[64];
        fsp_get_folder(entry, f, sizeof f);
        // The folder comes back as the caller spelled it, "list", while the names come back as
        // stored on disk.
        EXPECT_STREQ(f, "C:\\list\\");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha.TXT", "beta.txt"}));
    EXPECT_EQ(fs_find_first(folder, 0, "*.none"), 2);
    Spec sub("C:\\List\\SubDir");
    // This variant takes the spec's own name as what to look for. It therefore finds the entry
    // SubDir itself and not what is inside it.
    ASSERT_EQ(fs_find_first_name(sub, 0), 0);
    ASSERT_EQ(fs_find_next(entry, &is_folder), 1);
    EXPECT_EQ(is_folder, 1);
    EXPECT_EQ(fs_find_next(entry, &is_folder), 0);
    // Asking again after the end keeps answering 0.
    EXPECT_EQ(fs_find_next(entry, &is_folder), 0);
}

TEST_F(FileLayer, SearchPathsAndLocating) {
    make_file("Lib1/Other.l6l", "");
    make_file("Lib2/Wanted.L6L", "");
    Spec s("wanted.l6l");
    FileSpec* found = nullptr;
    // Folders are tried in order, with or without a trailing backslash, and one that does not
    // exist is passed over without ending the search.
    ASSERT_EQ(fs_find_on_search_path(s, "C:\\Lib1;C:\\Nowhere;C:\\Lib2\\", &found), 1);
    ASSERT_NE(found, nullptr);
    char path[64];
    fsp_get_path(found, path, sizeof path);
    // The result joins the folder found with the name as the caller wrote it, not as stored on
    // disk.
    EXPECT_STREQ(path, "C:\\Lib2\\wanted.l6l");
    fsp_release(found);
    EXPECT_EQ(fs_find_on_search_path(s, "C:\\Lib1", &found), 0);
    // found still held the released spec from the search before, so a failed search has to set it
    // to null or the caller could use a dead pointer.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(fs_find_on_search_path(s, nullptr, &found), 0);

    make_file("Course/Movie.avi", "");
    // The spec's own folder does not exist. Just its name is carried over to the other places
    // searched, so this one fails until a piece folder holding the movie is set.
    Spec m("D:\\Old\\MOVIE.AVI");
    EXPECT_EQ(fs_locate_file(m, &found), 0);
    fsp_set_piece_folder("C:\\Course\\");
    ASSERT_EQ(fs_locate_file(m, &found), 1);
    fsp_get_path(found, path, sizeof path);
    EXPECT_STREQ(path, "C:\\Course\\MOVIE.AVI");
    fsp_release(found);
    char win[FSP_PATH_BUFFER];
    pf::GetWindowsDirectoryA(win, sizeof win);
    Spec ini("C:\\Else\\L65W.INI");
    fsp_set_piece_folder("");
    // Dropping the first three characters, the drive and root, and turning the backslashes round
    // gives a path below the host tree, which make_file expects.
    std::string win_rel = std::string(win).substr(3);
    for (char& c : win_rel)
        if (c == '\\') c = '/';
    make_file(win_rel + "/L65W.INI", "");
    ASSERT_EQ(fs_locate_file(ini, &found), 1);
    fsp_get_path(found, path, sizeof path);
    EXPECT_EQ(std::string(path), std::string(win) + "\\L65W.INI");
    fsp_release(found);
}

TEST_F(FileLayer, CurrentFolderAndProgramPath) {
    make_dir("Work/Here");
    Spec f("C:\\Work\\Here\\ignored.txt");
    // The folder part of the spec becomes the current folder; the file name in it is ignored and
    // need not exist.
    ASSERT_EQ(fs_set_current_folder(f), 0);
    Spec got("name.txt");
    // The current folder is put in front of the name the spec already has. Drive 0 means the
    // current drive, while a letter asks for that drive's own folder.
    ASSERT_EQ(fs_get_current_folder(0, got), 0);
    EXPECT_EQ(got.path(), "C:\\Work\\Here\\name.txt");
    Spec drive("x");
    ASSERT_EQ(fs_get_current_folder('C', drive), 0);
    EXPECT_EQ(drive.path(), "C:\\Work\\Here\\x");
    Spec program("");
    ASSERT_EQ(fs_get_program_path(program), 0);
    char name[64];
    EXPECT_EQ(fsp_get_name(program, name, sizeof name), 0);
    EXPECT_STREQ(name, "test_store_filelayer");
    ASSERT_EQ(fs_get_program_folder(program), 0);
    // The program folder leaves the spec without a name, so the name getter answers 2.
    EXPECT_EQ(fsp_get_name(program, name, sizeof name), 2);
}

TEST_F(FileLayer, VolumesAndRemovableDrives) {
    make_dir("Disk");
    Spec s("C:\\Disk\\F.dat");
    EXPECT_EQ(fs_volume_reachable(s), 1);
    EXPECT_EQ(fs_get_drive_type(s), pf::DRIVE_FIXED);
    EXPECT_EQ(fs_prepare_removable(s, 1, 1), 0);   // not removable: nothing done
    EXPECT_FALSE(host_exists("Disk/F.dat"));
    // The same call did nothing on a fixed drive. Once the drive counts as removable, it creates
    // both the missing folder and the file.
    pf::sys_set_drive_type('C', pf::DRIVE_REMOVABLE);
    Spec r("C:\\Disk\\Made\\F.dat");
    EXPECT_EQ(fs_prepare_removable(r, 1, 1), 0);
    EXPECT_TRUE(host_exists("Disk/Made/F.dat"));
    Spec q("Q:\\x");
    EXPECT_EQ(fs_volume_reachable(q), 0);
    Spec relative("x");
    EXPECT_EQ(fs_get_drive_type(relative), 0u);
    make_file("Disk/Open.dat", "abc");
    Spec o("C:\\Disk\\Open.dat");
    // The simulated free space is set so that the open handle can be seen to report the space of
    // the volume its file is on.
    pf::sys_set_drive_free_bytes('C', 6000);
    FsHandle h = fs_open(o, FS_MODE_READ);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_get_open_free_space(h), 6000);
    fs_close(h);
}

// Other players are asked through one query; a player that has the file
// open makes it a sharing violation.
TEST_F(FileLayer, FilesOpenInOtherPlayers) {
    Spec s("C:\\Course\\Piece.l6r");
    EXPECT_EQ(fs_is_open_elsewhere(s, 0), 0);
    // The query is a lambda without captures, so what it records has to live in statics.
    static std::string asked;
    static int asked_flag;
    fs_set_other_players_query([](const char* path, int flag) {
        asked = path;
        asked_flag = flag;
        return 1;
    });
    EXPECT_EQ(fs_is_open_elsewhere(s, 1), 32);
    EXPECT_EQ(asked, "C:\\Course\\Piece.l6r");
    EXPECT_EQ(asked_flag, 1);
    Spec bad("Q:\\x.l6r");
    EXPECT_EQ(fs_is_open_elsewhere(bad, 0), 1118);
    FileSpec* url = nullptr;
    fsp_new_url_from_text("http://h/x.l6r", &url);
    // The query is still installed and would answer 1, yet a URL gives 0: the other players'
    // answer does not count for it.
    EXPECT_EQ(fs_is_open_elsewhere(url, 0), 0);
    fsp_release(url);
}

TEST_F(FileLayer, FileErrorValueIsTakenOnce) {
    // Setting an error returns the same value, so a function can set and return it in one step.
    // Taking it clears it.
    EXPECT_EQ(fs_set_error(160), 160);
    EXPECT_EQ(fs_take_last_error(), 160);
    EXPECT_EQ(fs_take_last_error(), 0);
}

}  // namespace
