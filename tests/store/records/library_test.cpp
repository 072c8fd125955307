// Libraries opened with their piece and linked icons resolved into them:
// by number and type, by title when the piece asks for it (a renumbered
// icon found again), two entries naming one file sharing one record, the
// piece as its own library, a missing library or a damaged reference table
// leaving the links unresolved, and everything closed with the piece.
#include "records_fixture.h"

#include "platform/backend/backend.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/dlg.h"
#include "shell/wnd.h"
#include "store/clib.h"
#include "testkit/library.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

constexpr NodeId piece_icon(uint16_t n) { return (1u << 16) | n; }

class LibraryTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        ASSERT_EQ(clib_create(), 1);
        clib_install_services();
    }
    void TearDown() override {
        close_current_piece(0);
        clib_free();
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        RecordsTest::TearDown();
    }

    // The library LIB.L6L: Displays 10 "Star" and 11 "Moon", Calculation 12 "Sum".
    void put_library(const std::vector<tk::LibraryIcon>& icons = {{10, ICON_DISPLAY, "Star", ""},
                                                                  {11, ICON_DISPLAY, "Moon", ""},
                                                                  {12, ICON_CALC, "Sum", ""}}) {
        write_file("LIB.L6L", tk::tk_library_file(icons));
    }

    int open_course(const tk::PieceLibraries& libraries) {
        write_file("COURSE.L6R", tk::tk_piece_file({}, libraries));
        FileSpec* s = spec("C:\\COURSE.L6R");
        int rc = open_piece(s, nullptr, 0, 0);
        fsp_release(s);
        return rc;
    }

    static NodeId library_icon(int number, uint16_t icon) {
        ClibLibrary lib;
        if (!libs_get(number, &lib) || !lib.file) return 0;
        return (static_cast<NodeId>(lib.file) << 16) | icon;
    }
};

TEST_F(LibraryTest, LinkedIconsResolveIntoTheirLibrary) {
    put_library();
    tk::PieceLibraries o;
    o.libraries = {{"C:\\LIB.L6L"}};
    o.links = {
        {20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""},   // Star
        {21, ICON_DISPLAY, 1, 12, ICON_DISPLAY, ""},   // a Calculation where a Display is expected
        {22, ICON_DISPLAY, 1, 40, ICON_DISPLAY, ""},   // no such icon
        {23, ICON_CALC, 1, 12, ICON_CALC, ""},         // Sum
    };
    ASSERT_EQ(open_course(o), 0);
    ASSERT_EQ(libs_count(), 1);
    ClibLibrary lib;
    ASSERT_EQ(libs_get(1, &lib), 1);
    EXPECT_EQ(lib.file, 2) << "library 1 is node-world file 2";
    EXPECT_EQ(nd_file_is_library(2), 1);
    EXPECT_TRUE(lib.flags & CLIB_ANY_RESOLVED);
    char name[64];
    ASSERT_EQ(libs_get_name(1, name, sizeof name), 1);
    EXPECT_STREQ(name, "LIB.L6L");

    struct Case {
        uint16_t icon;
        NodeId resolved;
    };
    const Case cases[] = {
        {20, library_icon(1, 10)}, {21, 0}, {22, 0}, {23, library_icon(1, 12)},
        {7, piece_icon(7)},   // not linked: the icon itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(clib_resolve_icon(piece_icon(c.icon)), c.resolved);
    }
    EXPECT_EQ(clib_get_linked_icon(piece_icon(7)), 0u);
    EXPECT_EQ(clib_resolve_for_property(piece_icon(20), 1600), library_icon(1, 10));
    EXPECT_EQ(clib_resolve_for_property(piece_icon(20), 20), piece_icon(20));

    close_current_piece(0);
    EXPECT_EQ(libs_count(), 0);
    EXPECT_EQ(nd_file_is_open(2), 0) << "the library closes with its piece";
}

TEST_F(LibraryTest, ByTitleFindsARenumberedIcon) {
    // The reference was made when Star was icon 10; now icon 10 is Comet
    // and Star is icon 11 (its second text).
    put_library({{10, ICON_DISPLAY, "Comet", ""}, {11, ICON_DISPLAY, "Other", "Star"}});
    struct Case {
        const char* name;
        bool by_title;
        uint16_t expected;
    };
    const Case cases[] = {
        {"by number only", false, 10},   // icon 10 is a valid Display: taken as it is
        {"by title", true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::PieceLibraries o;
        o.by_title = c.by_title;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, "Star"}};
        ASSERT_EQ(open_course(o), 0);
        EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, c.expected));
        close_current_piece(0);
    }
}

TEST_F(LibraryTest, EntriesNamingOneFileShareARecordAndThePieceCanBeItsOwnLibrary) {
    put_library();
    tk::PieceLibraries o;
    o.libraries = {{"C:\\LIB.L6L"}, {"C:\\LIB.L6L"}, {"", true}};
    o.links = {
        {20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""},
        {21, ICON_DISPLAY, 2, 11, ICON_DISPLAY, ""},
        {22, ICON_DISPLAY, 3, 7, ICON_DISPLAY, ""},   // the piece's own Display 7
    };
    ASSERT_EQ(open_course(o), 0);
    EXPECT_EQ(libs_count(), 2);
    EXPECT_EQ(clib_resolve_icon(piece_icon(20)), library_icon(1, 10));
    EXPECT_EQ(clib_resolve_icon(piece_icon(21)), library_icon(1, 11));
    EXPECT_EQ(clib_resolve_icon(piece_icon(22)), piece_icon(7));
    char name[64];
    ASSERT_EQ(libs_get_name(2, name, sizeof name), 1);
    EXPECT_STREQ(name, "[Internal]");
    close_current_piece(0);
    EXPECT_EQ(nd_file_is_open(OPEN_PIECE_SLOT), 0);
}

TEST_F(LibraryTest, UnusableLibrariesLeaveTheLinksUnresolved) {
    struct Case {
        const char* name;
        bool library_present;
        std::vector<uint8_t> refs;   // replaces the reference table when not empty
        int open_result;
    };
    std::vector<uint8_t> no_header_bit(32, 0), count_past_end = {0, 0x80, 0, 0, 0, 0, 9, 0, 0, 0};
    count_past_end.resize(32, 0);
    const Case cases[] = {
        {"missing library", false, {}, OPEN_ERR_LIBRARIES},
        {"table without its header flag", true, no_header_bit, 0},
        {"count past the table's end", true, count_past_end, 0},
        {"empty table", true, std::vector<uint8_t>(3, 0x80), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.library_present) put_library();
        else ::remove(host("LIB.L6L").c_str());
        tk::PieceLibraries o;
        o.libraries = {{"C:\\LIB.L6L"}};
        o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}};
        tk::IconTree tree = tk::tk_piece_tree({}, o);
        if (!c.refs.empty())
            for (tk::StoreObject& x : tree.extra)
                if (x.number == tk::TREE_LIB_REFS) x.data = c.refs;
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, false)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        EXPECT_EQ(open_piece(s, nullptr, 0, 0), c.open_result);
        fsp_release(s);
        EXPECT_EQ(clib_resolve_icon(piece_icon(20)), 0u);
        EXPECT_EQ(clib_resolve_icon(piece_icon(7)), piece_icon(7));
        close_current_piece(0);
    }
}

}  // namespace
}  // namespace l6test
