// Opening and closing the running piece: the store, node world and run
// state in order, the user record file in the records folder, resuming, replacing a damaged record file, leaving a busy one
// alone, titles, a program-bound piece, a name without its extension and
// the Open dialog cancelled.
#include "open_fixture.h"

namespace l6test {
namespace {

// The first run must end in end_run, because the state it saves is what the second open resumes
// from. SetUp registers counting_module for the kernel, so g_inits and g_restores tell a fresh
// start from a resumed one.
TEST_F(OpenTest, APieceOpensWithItsRecordFileInTheRecordsFolder) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(open_is_running(), 1);
    EXPECT_EQ(open_current_slot(), OPEN_PIECE_SLOT);
    EXPECT_EQ(ex_state_is_open(), 1);
    EXPECT_EQ(exrec_slot(), RM_SLOT_USER_RECORDS);
    EXPECT_EQ(g_inits, 1) << "a first run starts afresh";
    end_run();
    EXPECT_EQ(open_is_running(), 0);
    EXPECT_EQ(exrec_slot(), 0);
    EXPECT_EQ(ex_state_is_open(), 0);
    // directory_of parses the file on disk with testkit's own reader, after the piece is closed,
    // so it shows what was really written and not what the store still held in memory.
    auto items = directory_of("COURSE.rec");
    ASSERT_FALSE(items.empty()) << "record 1 was saved";
    EXPECT_EQ(items.back().first, EX_STAMP_TAG);

    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(g_restores, 1) << "the second run resumes";
    // The session count goes from 1 to 2 when the saved session record is restored.
    EXPECT_EQ(experm_get_record().count, 2);
}

TEST_F(OpenTest, TheRecordsFolderSettingMovesTheRecordFile) {
    ASSERT_EQ(ini_init(), 1);
    ::mkdir(host("SAVES").c_str(), 0777);
    // SetUp pointed this setting at C:\. It has to change before the open, because opening a piece
    // already creates its record file.
    ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\SAVES"), 0);
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    end_run();
    ini_close();
    EXPECT_TRUE(exists("SAVES/COURSE.rec"));
    EXPECT_FALSE(exists("COURSE.rec"));
}

TEST_F(OpenTest, ADamagedRecordFileIsReplaced) {
    put_piece("COURSE.L6R", {"", true, 0});
    // 500 bytes of 0x77 are no record file, yet the open answers 0 and the run starts with an
    // init. The parse after end_run then finds record 1 in a proper store.
    write_file("COURSE.rec", std::vector<uint8_t>(500, 0x77));
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(g_inits, 1);
    end_run();
    EXPECT_FALSE(directory_of("COURSE.rec").empty());
}

TEST_F(OpenTest, ARecordFileOfAnotherPieceIsReplaced) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    end_run();
    // The file name stays the same, so this piece leads to the same COURSE.rec, which still holds
    // the first piece's run.
    put_piece("COURSE.L6R", {"A changed piece", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_EQ(g_restores, 0);
    // The counters run on over both opens: one init each makes 2. A session count of 1 shows that
    // nothing was carried over from the old file.
    EXPECT_EQ(g_inits, 2);
    EXPECT_EQ(experm_get_record().count, 1);
}

TEST_F(OpenTest, ARecordFileOpenElsewhereIsLeftIntactAndTheReasonShown) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    end_run();
    const std::vector<uint8_t> saved = read_file("COURSE.rec");
    // Another player holds the record file (and not the piece).
    fs_set_other_players_query([](const char* path, int) {
        // The length is tested first, since p.size() - 4 would wrap round for a shorter path.
        // Paths with another ending answer 0, which leaves the piece itself free to open.
        std::string p = path;
        return p.size() > 4 && (p.substr(p.size() - 4) == ".rec" || p.substr(p.size() - 4) == ".REC") ? 1 : 0;
    });
    EXPECT_EQ(open("C:\\COURSE.L6R"), FS_ERR_ACCESS);
    EXPECT_EQ(open_is_running(), 0);
    EXPECT_EQ(exrec_slot(), 0);
    EXPECT_EQ(read_file("COURSE.rec"), saved);
    EXPECT_TRUE(alert_shown("cannot be opened"));
}

// A folder where the record file should be is never the piece's fault:
// the alert names the record file, and nothing in the folder is touched.
TEST_F(OpenTest, APieceThatDoesNotResumeStartsFreshButKeepsItsSessions) {
    put_piece("COURSE.L6R", {"", false, 0});
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    EXPECT_TRUE(exists("COURSE.rec")) << "its record file is on disk";
    ASSERT_EQ(ex_save_state(1), 0);
    close_current_piece(0);
    ASSERT_EQ(open("C:\\COURSE.L6R"), 0);
    // The kernel module is initialised in both runs, but the session count still reaches 2: the
    // record file is kept and its session record read even when the run state is not resumed.
    EXPECT_EQ(g_restores, 0);
    EXPECT_EQ(g_inits, 2);
    EXPECT_EQ(experm_get_record().count, 2);
}

TEST_F(OpenTest, AMissingPieceFailsWithItsAlertAndLeavesNothingOpen) {
    EXPECT_EQ(open("C:\\NOWHERE.L6R"), FS_ERR_NOT_FOUND);
    EXPECT_EQ(open_current_slot(), 0);
    // Flags of 0 show that the failed open left no store in the piece's slot.
    EXPECT_EQ(rm_get_flags(OPEN_PIECE_SLOT), 0);
    EXPECT_TRUE(alert_shown("cannot be opened"));
    EXPECT_FALSE(exists("NOWHERE.rec"));
}

struct TitleCase {
    const char* file;
    std::string piece_title;
    std::string title;
};

// The extensions .L6R and .l6p are dropped from a title made from the file name, while .DAT stays.
// The file title keeps its extension in each case, even when the piece has a title of its own.
TEST_F(OpenTest, ThePieceIsTitledByItsOwnTitleElseItsFileName) {
    const TitleCase cases[] = {
        {"INTRO.L6R", "", "INTRO"},
        {"intro.l6p", "", "intro"},
        {"INTRO.DAT", "", "INTRO.DAT"},
        {"INTRO.L6R", "Learning to Sail", "Learning to Sail"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.file);
        put_piece(c.file, {c.piece_title, false, 0});
        ASSERT_EQ(open(std::string("C:\\") + c.file), 0);
        char title[300];
        EXPECT_EQ(open_get_piece_title(title, sizeof title), 0);
        EXPECT_EQ(std::string(title), c.title);
        EXPECT_EQ(open_get_file_title(title, sizeof title, 1), 0);
        EXPECT_EQ(std::string(title), c.file);
        // INTRO.L6R comes up twice with different titles, so the piece is closed before put_piece
        // writes the file again.
        close_current_piece(0);
    }
}

TEST_F(OpenTest, APieceBoundToAProgramFileOpens) {
    put_piece("COURSE.EXE", {"Bound", true, 4096});
    ASSERT_EQ(open("C:\\COURSE.EXE"), 0);
    char title[300];
    open_get_piece_title(title, sizeof title);
    EXPECT_STREQ(title, "Bound");
    end_run();
    // The record file takes .rec in place of .EXE, just as it does for .L6R.
    EXPECT_FALSE(directory_of("COURSE.rec").empty());
}

TEST_F(OpenTest, ANameWithoutItsExtensionFindsThePackagedPiece) {
    put_piece("COURSE.L6R", {"", true, 0});
    ASSERT_EQ(open_start_piece("C:\\COURSE"), 0);
    char name[300];
    ASSERT_EQ(open_get_file_title(name, sizeof name, 1), 0);
    // Seven characters cover "COURSE." and leave open how the extension that was found is spelled.
    EXPECT_EQ(std::string(name).substr(0, 7), "COURSE.");
}

TEST_F(OpenTest, CancellingTheOpenDialogOpensNothing) {
    // SetUp installs no modal hook, so the test gives the dialog no answer. It ends with IDCANCEL,
    // which comes back as OPEN_ERR_CANCELLED.
    EXPECT_EQ(open_start_piece(""), OPEN_ERR_CANCELLED);
    EXPECT_EQ(open_current_slot(), 0);
    ASSERT_FALSE(pf::ui_shown().empty());
    EXPECT_EQ(pf::ui_shown().back().result, pf::IDCANCEL);
}

}  // namespace
}  // namespace l6test
