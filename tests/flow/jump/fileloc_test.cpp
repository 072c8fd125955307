// The file-location system variables of a running piece: folders in the
// run's form of paths, the options that choose it, the network location
// of a web piece and the refusals of a non-trusting run.
#include "jumpfix.h"

#include "platform/sys/path.h"
#include "script/exfsp.h"
#include "script/svid.h"

namespace jumptest {
namespace {

// Tests here run against one open piece whose folder and file names both hold blanks and are
// longer than eight characters, so the long and short forms have room to differ. Options are
// changed through assign(), and their effect is read back through text() and number().
class FileLocation : public JumpTest {
protected:
    void SetUp() override {
        JumpTest::SetUp();
        ::mkdir(host("DOCS").c_str(), 0700);
        // The start folder is taken as start-up takes it.
        exfsp_free();
        // The order matters: the current folder has to be C:\DOCS by the time exfsp_start() runs,
        // and a start folder kept from before has to go first, because once set it is not
        // replaced.
        pf::SetCurrentDirectoryA("C:\\DOCS");
        exfsp_start();
        ::mkdir(host("Long Folder Name").c_str(), 0700);
        put_piece("Long Folder Name/Course Piece.L6R", {"n := 1"});
        ASSERT_EQ(open(R"(C:\Long Folder Name\Course Piece.L6R)"), 0);
    }
    void TearDown() override {
        exfsp_free();
        JumpTest::TearDown();
    }

    // A value that is not a string comes back as "<not text>", so a wrong type fails the
    // comparison instead of being locked as text. The string is copied before the unlock, after
    // which the locked pointer is not used.
    static std::string text(int id) {
        ScriptValue v;
        exvar_get_value(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, id, 0, &v);
        if (ev_type(&v) != EV_STRING) return "<not text>";
        std::string s = exvar_lock_text(&v);
        exvar_unlock_text(&v);
        return s;
    }
    static int32_t number(int id) {
        ScriptValue v;
        exvar_get_value(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, id, 0, &v);
        return ev_get_int(&v);
    }
    // Stores with scope 0, while the readers above pass the open piece's slot in the upper 16
    // bits.
    static void assign(int id, int32_t value) {
        ScriptValue v;
        ev_value_set_int(value, &v);
        exvar_store_value(0, id, &v);
    }
    static std::string short_of(const char* path) {
        char b[300] = "";
        pf::GetShortPathNameA(path, b, sizeof b);
        return b;
    }
};

TEST_F(FileLocation, TheRunsPlacesInLongAndShortForms) {
    // The host has no 8.3 names: the short form is what the platform gives.
    const std::string short_folder = short_of(R"(C:\Long Folder Name\)");
    const std::string short_piece = short_of(R"(C:\Long Folder Name\Course Piece.L6R)");
    struct Case {
        int name_type;
        int id;
        std::string expected;
    } cases[] = {
        {1, SVID_FileLocation, R"(C:\Long Folder Name\)"},
        {1, SVID_RecordsLocation, R"(C:\SAVES\)"},
        {1, SVID_FileName, "Course Piece.L6R"},
        {1, SVID_NetLocation, ""},
        {0, SVID_FileLocation, short_folder},
        {0, SVID_FileName, short_piece.substr(short_piece.rfind('\\') + 1)},
        {0, SVID_RecordsLocation, R"(C:\SAVES\)"},
    };
    // Each row sets FileNameType itself, so the rows do not depend on their order. The records
    // folder reads the same in both forms: the ini value C:\SAVES gains a closing backslash, and
    // SAVES already fits in eight characters.
    for (const Case& c : cases) {
        assign(SVID_FileNameType, c.name_type);
        EXPECT_EQ(number(SVID_FileNameType), c.name_type);
        EXPECT_EQ(text(c.id), c.expected) << c.id << " with FileNameType " << c.name_type;
    }
    EXPECT_EQ(number(SVID_PathType), 0) << "the piece's own setting";
    assign(SVID_PathType, 1);
    EXPECT_EQ(number(SVID_PathType), 1) << "an assignment overrides it";
}

TEST_F(FileLocation, TheStartFolderIsKeptFromStartUp) {
    exfsp_free();
    pf::SetCurrentDirectoryA("C:\\DOCS");
    exfsp_set_start_folder();
    assign(SVID_FileNameType, 1);
    EXPECT_EQ(text(SVID_OrigWorkingDirectory), R"(C:\DOCS\)");
    pf::SetCurrentDirectoryA("C:\\SAVES");
    exfsp_set_start_folder();
    EXPECT_EQ(text(SVID_OrigWorkingDirectory), R"(C:\DOCS\)") << "set once; later changes do not count";
    EXPECT_FALSE(text(SVID_UserApplicationData).empty());
}

TEST_F(FileLocation, AWebPieceHasANetLocationAndFileLocationIsTheProgramsFolder) {
    FileSpec* disk = open_running_file()->spec;
    FileSpec* url = nullptr;
    // The query holds a slash of its own. The split between location and name is at the last slash
    // before the question mark, so x=/y stays with the name.
    ASSERT_EQ(fsp_new_url_from_text("http://host/course/web.l6r?x=/y", &url), 0);
    open_running_file()->spec = url;
    assign(SVID_FileNameType, 1);
    EXPECT_EQ(text(SVID_NetLocation), "http://host/course/");
    EXPECT_EQ(text(SVID_FileName), "web.l6r?x=/y");
    char program[300] = "";
    exfsp_get_file_location(program, sizeof program);
    EXPECT_EQ(text(SVID_FileLocation), program);
    EXPECT_NE(text(SVID_FileLocation), R"(C:\Long Folder Name\)");
    // The disk spec goes back before the URL spec is released, so the running file does not hold a
    // released spec when TearDown closes the piece.
    open_running_file()->spec = disk;
    fsp_release(url);
}

TEST_F(FileLocation, AnUntitledPieceIsNamedUntitledInEveryForm) {
    nd_test_set_untitled(OPEN_PIECE_SLOT);
    std::string names[2];
    for (int name_type : {0, 1}) {
        assign(SVID_FileNameType, name_type);
        names[name_type] = text(SVID_FileName);
    }
    char title[64] = "";
    const int title_rc = open_get_file_title(title, sizeof title, 1);
    nd_test_set_untitled(0);
    EXPECT_EQ(names[0], "[Untitled]");
    EXPECT_EQ(names[1], "[Untitled]");
    EXPECT_EQ(title_rc, 0);
    EXPECT_STREQ(title, "[Untitled]");
    // FileNameType is still 1 from the loop's last pass, hence the long name.
    EXPECT_EQ(text(SVID_FileName), "Course Piece.L6R") << "a titled piece again";
}

TEST_F(FileLocation, ANonTrustingRunStillShowsTheRefusals) {
    inet_test_set_trust_mode(1);
    pf::ui_clear_shown();
    struct Case {
        int id;
        const char* expected;
        bool alert;
    } cases[] = {
        {SVID_FileLocation, "", false},
        {SVID_UserApplicationData, "", false},
        {SVID_RecordsLocation, "", true},
        {SVID_OrigWorkingDirectory, "", true},
    };
    // The alert count runs on through the test, so each row compares it with the count before its
    // own read. The first two variables come back empty silently; the other two also show one
    // alert each.
    for (const Case& c : cases) {
        const int before = answers().alerts;
        ScriptValue v;
        exvar_get_value(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, c.id, 0, &v);
        // A value without text counts as empty here, which is why text() with its "<not text>"
        // answer is not used.
        std::string s = ev_type(&v) == EV_STRING ? exvar_lock_text(&v) : "";
        if (ev_type(&v) == EV_STRING) exvar_unlock_text(&v);
        EXPECT_EQ(s, c.expected) << c.id;
        EXPECT_EQ(answers().alerts - before, c.alert ? 1 : 0) << c.id;
    }
    assign(SVID_FileNameType, 1);
    EXPECT_EQ(text(SVID_FileName), "Course Piece.L6R") << "not refused";
    inet_test_set_trust_mode(0);
}

}  // namespace
}  // namespace jumptest
