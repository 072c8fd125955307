// The user variables' part in opening a piece: the running piece's name
// index is loaded when the node world enters it and dropped when it
// leaves, never replaced by a library's; the install keeps the library
// services whichever comes first; and the file locator reads the text the
// run assigned to SearchPath.
#include "shell/ini.h"
#include "vars_fixture.h"

#include "store/clib.h"
#include "testkit/library.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

// A piece declaring "Score" (id 1) that links icon 20 to Display 10 of
// C:\LIB.L6L, and that library.
class VarServicesTest : public RecordsTest {
protected:
    OpenServices saved_open;

    void SetUp() override {
        RecordsTest::SetUp();
        saved_open = *open_get_services();
        ASSERT_EQ(clib_create(), 1);
        write_file("LIB.L6L", tk::tk_library_file({{10, ICON_DISPLAY, "Star", ""}}));
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        tk::IconTree t = tk::tk_piece_tree({}, o);
        t.header_words.push_back({VAR_HEADER_NAMES, 40});
        t.header_words.push_back({VAR_HEADER_INITIALS, 41});
        t.extra.push_back({40, 0xFFFF, taglist({{1, name_bytes("Score")}})});
        t.extra.push_back({41, 0xFFFF, taglist({{1, int_initial(42)}})});
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(t, false)));
    }
    void TearDown() override {
        close_current_piece(0);
        var_drop_name_index(var_loaded_index_file());
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(&saved_open);
        clib_free();
        RecordsTest::TearDown();
    }

    static int open_course() {
        FileSpec* s = spec("C:\\COURSE.L6R");
        int rc = open_piece(s, nullptr, 0, 0);
        fsp_release(s);
        return rc;
    }
};

TEST_F(VarServicesTest, TheRunningPiecesIndexLivesWithThePieceWhateverTheInstallOrder) {
    const std::pair<const char*, std::vector<void (*)()>> orders[] = {
        {"libraries first", {clib_install_services, var_install_services}},
        {"variables first", {var_install_services, clib_install_services}},
    };
    for (const auto& [name, installs] : orders) {
        SCOPED_TRACE(name);
        nd_set_file_services(nullptr);
        open_set_services(&saved_open);
        for (void (*install)() : installs) install();
        ASSERT_EQ(open_course(), 0);
        EXPECT_EQ(var_loaded_index_file(), OPEN_PIECE_SLOT) << "the library opened later keeps none";
        EXPECT_EQ(clib_resolve_icon((1u << 16) | 20), (2u << 16) | 10) << "the library services stay";
        EXPECT_EQ(var_find_user(1u << 16, "SCORE"), 1);
        close_current_piece(0);
        EXPECT_EQ(var_loaded_index_file(), 0) << "dropped with the piece";
    }
}

TEST_F(VarServicesTest, AFileOpenedBesideThePieceLoadsNoIndex) {
    var_install_services();
    // The piece's file opened in another slot is not the running piece.
    FileSpec* s = spec("C:\\COURSE.L6R");
    ASSERT_EQ(rm_open_store(s, 3, 0, ver_store_header, ver_code("PCRS"), 0), 0);
    fsp_release(s);
    ASSERT_EQ(nd_open_file(3, 0), 0);
    EXPECT_EQ(var_loaded_index_file(), 0);
    ASSERT_EQ(var_load_name_index(3), 0);
    nd_close_file_and_store(3);
    EXPECT_EQ(var_loaded_index_file(), 0) << "an index goes with its file";
}

// The variable store answers the file locator with an assigned SearchPath.
TEST_F(VarsTest, TheLocatorReadsTheAssignedSearchPath) {
    OpenServices saved = *open_get_services();
    var_install_services();
    char text[64] = "x";
    EXPECT_EQ(open_get_services()->search_path(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    ASSERT_TRUE(set_text(SVID_SearchPath, "C:\\EXTRA;D:\\MORE"));
    EXPECT_EQ(open_search_path(text, sizeof text), 16);
    EXPECT_STREQ(text, "C:\\EXTRA;D:\\MORE");
    inet_test_set_trust_mode(1);
    EXPECT_EQ(open_get_services()->search_path(text, sizeof text), 0) << "not read untrusted";
    inet_test_set_trust_mode(0);
    nd_set_file_services(nullptr);
    open_set_services(&saved);
}

// With nothing assigned, SearchPath reads the text the locator searches
// along (here the general section's setting); an assigned text replaces it.
TEST_F(VarsTest, SearchPathReadsTheLocatorsTextUntilOneIsAssigned) {
    OpenServices saved = *open_get_services();
    var_install_services();
    ASSERT_NE(ini_write_string("Directory", INI_SEARCH_PATH, "C:\\TWO;C:\\THREE"), 0);
    char text[64] = {};
    open_search_path(text, sizeof text);
    EXPECT_NE(std::string(text).find("C:\\TWO;C:\\THREE"), std::string::npos);
    EXPECT_EQ(read(SVID_SearchPath), std::string("s:") + text);
    ASSERT_TRUE(set_text(SVID_SearchPath, "C:\\EXTRA"));
    EXPECT_EQ(read(SVID_SearchPath), "s:C:\\EXTRA");
    open_search_path(text, sizeof text);
    EXPECT_STREQ(text, "C:\\EXTRA") << "the locator follows the assignment";
    nd_set_file_services(nullptr);
    open_set_services(&saved);
}

}  // namespace
}  // namespace l6test
