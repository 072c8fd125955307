// The user record file: creation, records and items, flushing, and open
// errors, which leave every file alone: a damaged one is reported for the
// caller to keep aside.
#include "records_fixture.h"

namespace l6test {
namespace {

using ExrecTest = RecordsTest;

// The first half fills and saves the file and checks its bytes with the test kit's parser, and the
// second opens it again, so a value kept only in memory would be caught.
TEST_F(ExrecTest, CreatesAWstuStoreWithRecordsFromTwoAndKeepsThemAcrossOpens) {
    FileSpec* s = spec("C:\\USER.REC");
    ASSERT_EQ(exrec_open(s, 0), 0);
    EXPECT_EQ(exrec_slot(), RM_SLOT_USER_RECORDS);
    EXPECT_EQ(exrec_is_memory_only(), 0);
    EXPECT_EQ(exrec_new_record(), 2);
    EXPECT_EQ(exrec_new_record(), 3);
    const char text[] = "progress";
    // sizeof text counts the closing NUL, so nine bytes are stored and the loaded block can later
    // be compared as a C string. The block is not freed here after the successful store, while the
    // refused store in the reporter test leaves its block to the caller.
    MemHandle block = mem_alloc_copy(text, sizeof text);
    ASSERT_EQ(exrec_store_record(2, block, sizeof text), 0);
    exrec_release_record(2);
    EXPECT_EQ(exrec_put_item(3, 40, "abc", 3), 0);
    // Item 41 is stored and then deleted before the flush, so that after the reopen it must answer
    // length 0 while its neighbour 40 in the same record keeps its three bytes.
    EXPECT_EQ(exrec_put_item(3, 41, "xy", 2), 0);
    EXPECT_EQ(exrec_put_item(3, 41, nullptr, 0), 0) << "length 0 deletes the item";
    ASSERT_EQ(exrec_flush(), 0);
    exrec_close();
    EXPECT_EQ(exrec_slot(), 0);

    // The parser reads the closed file from disk and answers an empty text when it finds nothing
    // wrong.
    tk::ParsedStore parsed;
    ASSERT_EQ(tk::tk_store_parse(read_file("USER.REC"), &parsed), "");
    EXPECT_EQ(parsed.type_code, "WSTU");
    for (const auto& e : parsed.entries) EXPECT_EQ(e.type, EXREC_TYPE) << "record " << e.number;

    // The same spec serves both opens, so it is released only after the second close.
    ASSERT_EQ(exrec_open(s, 0), 0);
    MemHandle loaded = exrec_load_record(2);
    ASSERT_NE(loaded, 0u);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(loaded)), "progress");
    mem_unlock(loaded);
    exrec_release_record(2);
    // The buffer starts zeroed because the item is stored without a NUL: three bytes arrive and
    // the zero after them ends the string.
    char buffer[8] = {};
    EXPECT_EQ(exrec_get_item(3, 40, buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(exrec_get_item(3, 41, buffer, sizeof buffer), 0u);
    // Records 2 and 3 came back from the file, so the next number is 4. Deleting an item did not
    // free its record.
    EXPECT_EQ(exrec_new_record(), 4) << "the first free number";
    exrec_close();
    fsp_release(s);
}

// No open comes first. The numbers answered are 0, which cannot be mistaken for a record because
// new records start at 2, but for a store, a put or a flush 0 is also the answer of success.
TEST_F(ExrecTest, EveryOperationOfAClosedFileAnswersNothing) {
    // Both outputs start with values other than zero, so the zeros checked below can only have
    // been written by the calls.
    char buffer[4] = {1, 2, 3, 4};
    uint16_t length = 7;
    EXPECT_EQ(exrec_new_record(), 0);
    EXPECT_EQ(exrec_load_record(1), 0u);
    EXPECT_EQ(exrec_store_record(1, 0, 0), 0);
    EXPECT_EQ(exrec_get_item(1, 1, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(exrec_put_item(1, 1, "a", 1), 0);
    EXPECT_EQ(exrec_lock_item(1, 1, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(exrec_flush(), 0);
}

// Open errors: none changes the file; damage is reported as such.
struct OpenCase {
    const char* name;
    std::vector<uint8_t> contents;   // the file before the open (empty: none)
    uint64_t free_bytes;             // UINT64_MAX: the real free space
    bool elsewhere;                  // another player has the file open
    int expected;
    bool kept;                       // the file's bytes are unchanged afterwards
};

// A well-formed store whose type code is not that of a record file, so that the refusal comes from
// the type and not from damage.
std::vector<uint8_t> foreign_store() {
    tk::StoreImage image;
    image.type_code = "PCRS";
    image.objects.push_back({5, 0xFFFE, {1, 2, 3, 4}});
    return tk::tk_store_build(image);
}

// A record file that opens when nothing else stands in the way, used where the cause of the error
// lies outside the contents.
std::vector<uint8_t> saved_records() {
    tk::StoreImage image;
    image.type_code = "WSTU";
    image.objects.push_back({2, 0xFFFE, {9, 9, 9, 9}});
    return tk::tk_store_build(image);
}

TEST_F(ExrecTest, ADamagedFileIsReportedAndLeftAsItIs) {
    // These 300 equal bytes form no store at all, which must be told apart from a sound store of
    // another type.
    const std::vector<uint8_t> garbage(300, 0x5A);
    // The room limit is inclusive: a drive with exactly EXREC_MIN_FREE bytes opens, and one with
    // 10000 does not. The missing file is the one case with nothing to keep, because a successful
    // open creates it.
    const OpenCase cases[] = {
        {"missing", {}, UINT64_MAX, false, 0, false},
        {"garbage", garbage, UINT64_MAX, false, RM_ERR_DAMAGED, true},
        {"another kind of store", foreign_store(), UINT64_MAX, false, RM_ERR_WRONG_TYPE, true},
        {"open in another player", saved_records(), UINT64_MAX, true, FS_ERR_ACCESS, true},
        {"10000 free bytes", saved_records(), 10000, false, FS_ERR_NO_ROOM, true},
        {"exactly enough room", saved_records(), EXREC_MIN_FREE, false, 0, true},
    };
    // The cases share one file name, so the file of the case before is removed first. Otherwise
    // "missing" would depend on its place in the list.
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::remove(host("CASE.REC").c_str());
        if (!c.contents.empty()) write_file("CASE.REC", c.contents);
        pf::sys_set_drive_free_bytes('C', c.free_bytes);
        // Set on each pass, so the answer for the file open in another player does not carry over
        // into the next case.
        fs_set_other_players_query(c.elsewhere ? everybody_has_it : nobody_has_it);
        FileSpec* s = spec("C:\\CASE.REC");
        int rc = exrec_open(s, 0);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(rm_last_error(), c.expected) << "the error is the store's last error";
        EXPECT_EQ(exrec_slot(), rc ? 0 : RM_SLOT_USER_RECORDS);
        // The flush matters for the case with exactly enough room: opening and flushing without a
        // change must leave the bytes identical.
        if (!rc) {
            EXPECT_EQ(exrec_flush(), 0);
            exrec_close();
        }
        if (c.kept) {
            EXPECT_EQ(read_file("CASE.REC"), c.contents);
        } else {
            tk::ParsedStore parsed;
            EXPECT_EQ(tk::tk_store_parse(read_file("CASE.REC"), &parsed), "");
            EXPECT_EQ(parsed.type_code, "WSTU");
        }
        fsp_release(s);
    }
    // The last case leaves drive C at EXREC_MIN_FREE, so the real free space is put back.
    pf::sys_set_drive_free_bytes('C', UINT64_MAX);
}

TEST_F(ExrecTest, UnreadableFreeSpaceIsAnErrorThatIsReportedNotACancel) {
    FileSpec* s = spec("Q:\\NOWHERE\\USER.REC");
    int rc = exrec_open(s, 0);
    EXPECT_NE(rc, 0);
    // 1223 is the Windows code for an operation cancelled by the user.
    EXPECT_NE(rc, 1223) << "a cancel would hide why the piece did not open";
    EXPECT_EQ(exrec_slot(), 0);
    fsp_release(s);
}

TEST_F(ExrecTest, AMemoryOnlyFileFlushesIntoTheSaveFolderUnderItsName) {
    // The name comes from the file last opened; the store has no disk file.
    FileSpec* named = spec("C:\\PIECE.REC");
    // This open is meant to fail. With 100 free bytes no file is created, yet the name PIECE.REC
    // is remembered for the memory-only store opened next.
    pf::sys_set_drive_free_bytes('C', 100);
    EXPECT_EQ(exrec_open(named, 0), FS_ERR_NO_ROOM);
    pf::sys_set_drive_free_bytes('C', UINT64_MAX);
    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    EXPECT_EQ(exrec_is_memory_only(), 1);
    // The new record is number 2, the entry looked for in the saved copy at the end.
    ASSERT_EQ(exrec_put_item(exrec_new_record(), 3, "kept", 4), 0);
    EXPECT_EQ(exrec_flush(), 0) << "without a redirection nothing is written";
    EXPECT_FALSE(exists("PIECE.REC"));

    ::mkdir(host("SAVES").c_str(), 0777);
    FileSpec* folder = nullptr;
    ASSERT_EQ(fsp_new_from_folder("C:\\SAVES", &folder), 0);
    // The test gives up its own reference to the folder before the flush, so the flush must not
    // depend on the caller keeping the spec.
    exrec_set_save_folder(folder);
    fsp_release(folder);
    // The same call that wrote nothing before now writes the store, at the save folder joined with
    // the remembered name.
    ASSERT_EQ(exrec_flush(), 0);
    exrec_close();
    tk::ParsedStore parsed;
    ASSERT_EQ(tk::tk_store_parse(read_file("SAVES/PIECE.REC"), &parsed), "");
    EXPECT_EQ(parsed.type_code, "WSTU");
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].number, 2u);
    fsp_release(named);
}

TEST_F(ExrecTest, ARedirectedCopyIsNotWrittenOverAFileOpenElsewhere) {
    FileSpec* named = spec("C:\\PIECE.REC");
    pf::sys_set_drive_free_bytes('C', 100);
    // Opened only to leave the name behind; the test above checks the error it returns.
    exrec_open(named, 0);
    pf::sys_set_drive_free_bytes('C', UINT64_MAX);
    ASSERT_EQ(exrec_open(nullptr, 0), 0);
    ::mkdir(host("SAVES").c_str(), 0777);
    // Three bytes that are no store stand for the other player's copy, so that any write over them
    // would show.
    write_file("SAVES/PIECE.REC", {1, 2, 3});
    FileSpec* folder = nullptr;
    ASSERT_EQ(fsp_new_from_folder("C:\\SAVES", &folder), 0);
    exrec_set_save_folder(folder);
    fsp_release(folder);
    // Set only after the memory-only open, so the flush is the step that meets the file held
    // elsewhere.
    fs_set_other_players_query(everybody_has_it);
    EXPECT_EQ(exrec_flush(), FS_ERR_ACCESS);
    EXPECT_EQ(read_file("SAVES/PIECE.REC"), (std::vector<uint8_t>{1, 2, 3}));
    fsp_release(named);
}

struct NameCase {
    std::string folder;
    std::string piece;
    int expected;
    std::string name;   // the spec's file name afterwards
};

// The extension of the piece is replaced, or added when there is none, and a piece without a name
// is refused.
TEST_F(ExrecTest, TheRecordFileIsNamedAfterThePieceWithinThePathLimit) {
    // With its closing backslash the folder takes 204 characters. A name of 51 plus ".rec" makes
    // 55 and ends exactly at 259, while one of 52 would reach 260 and is shortened to 42 + 1 + 8 +
    // 4 = 55. In the 255-character folder four characters remain, which ".rec" alone would fill.
    const std::string folder200 = "C:\\" + std::string(200, 'F');
    const NameCase cases[] = {
        {"C:\\COURSES", "Intro.l6r", 0, "Intro.rec"},
        {"C:\\COURSES", "Intro", 0, "Intro.rec"},
        {"C:\\COURSES", "", FS_ERR_BAD_NAME, ""},
        // The folder text "C:\F...F\" is 204 characters: 259 - 3 - 204 = 52,
        // and a name at least that long is shortened: to 259 - 204 = 55
        // characters, "~", the hash of the whole name and ".rec" included.
        {folder200, std::string(80, 'n'), 0, std::string(42, 'n') + "~EAFB2C05.rec"},
        {folder200, std::string(51, 'n'), 0, std::string(51, 'n') + ".rec"},
        {folder200, std::string(52, 'n'), 0, std::string(42, 'n') + "~C4D6B055.rec"},
        // A folder of 255 characters leaves room for nothing.
        {folder200 + "\\" + std::string(50, 'G'), "abc", FS_ERR_BAD_NAME, ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.piece);
        FileSpec* s = nullptr;
        ASSERT_EQ(fsp_new_from_folder(c.folder.c_str(), &s), 0);
        // The spec made from the folder is changed in place and names the record file afterwards.
        // The name is read back only on success.
        EXPECT_EQ(exrec_make_name(s, c.piece.c_str()), c.expected);
        if (!c.expected) {
            char name[300];
            ASSERT_EQ(fsp_get_name(s, name, sizeof name), 0);
            EXPECT_EQ(std::string(name), c.name);
        }
        fsp_release(s);
    }
}

TEST_F(ExrecTest, StoreErrorsOfRecordOperationsReachTheReporter) {
    // A lambda without captures can still reach a static. It is cleared because a static keeps its
    // contents if the test runs again in the same process.
    static std::vector<int> reported;
    reported.clear();
    exrec_set_error_reporter([](int e) { reported.push_back(e); });
    FileSpec* s = spec("C:\\USER.REC");
    ASSERT_EQ(exrec_open(s, 0), 0);
    EXPECT_EQ(exrec_new_record(), 2);
    EXPECT_TRUE(reported.empty());
    // The block holds 4 bytes and the store is asked for 100. After the refusal the block still
    // belongs to the caller, who frees it.
    MemHandle small = mem_alloc(4, MEM_ZEROINIT);
    EXPECT_EQ(exrec_store_record(2, small, 100), RM_ERR_FAILED) << "more bytes than the block holds";
    mem_free(small);
    // One failure gives exactly one report, and the open and the new record before it gave none.
    EXPECT_EQ(reported, std::vector<int>{RM_ERR_FAILED});
    exrec_close();
    fsp_release(s);
}

}  // namespace
}  // namespace l6test
