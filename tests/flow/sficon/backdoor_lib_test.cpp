// BackDoor 18: the full path of a library in use, by its number, with a
// piece that names a library file and itself as a library.
#include <gtest/gtest.h>

#include "../../store/records/records_fixture.h"
#include "flow/sficon.h"
#include "platform/backend/backend.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "shell/dlg.h"
#include "shell/wnd.h"
#include "store/clib.h"
#include "store/open.h"
#include "testkit/library.h"
#include "testkit/piece.h"

namespace l6test {
namespace {

// Unlike SfWorld, this fixture opens a real piece file through the store, because the library
// paths come from the opened files.
class BackDoorLibrary : public RecordsTest {
protected:
    OpenServices saved_open;   // the opening's services as the other tests had them

    void SetUp() override {
        RecordsTest::SetUp();
        // Copied after the base set-up and before clib_install_services, so TearDown can put back
        // the services as they were without this test's library module.
        saved_open = *open_get_services();
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        ASSERT_EQ(clib_create(), 1);
        clib_install_services();
        ASSERT_EQ(evsf_init_table(), 1);
        sfbackdoor_install();
    }
    void TearDown() override {
        evsf_free_table();
        // The piece is closed while the library module still exists; clib_free comes after it, and
        // the saved services return last of the three.
        close_current_piece(0);
        clib_free();
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(&saved_open);
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        RecordsTest::TearDown();
    }

    // Asks operation 18 for one library number. The marker "<empty>" stands for any result that is
    // not a string, which keeps it apart from a path that is an empty text.
    static std::string path(int32_t number) {
        ScriptValue argv[2], result;
        ev_value_set_int(18, &argv[0]);
        ev_value_set_int(number, &argv[1]);
        ev_value_clear(&result);
        evsf_call(0, 31126, 2, argv, &result);
        // Decided once and used twice, because the text may only be unlocked if it was locked.
        const bool text = !ev_value_is_empty(&result) && ev_type(&result) == EV_STRING;
        std::string s = text ? exvar_lock_text(&result) : "<empty>";
        if (text) exvar_unlock_text(&result);
        ev_value_free(&result);
        return s;
    }
};

TEST_F(BackDoorLibrary, PathOfALibraryInUse) {
    write_file("LIB.L6L", tk::tk_library_file({{10, ICON_DISPLAY, "Star", ""}}));
    tk::PieceLibraries o;
    // The order gives the numbers: the library file is 1 and the piece itself is 2. Each has one
    // linked icon below, 20 for library 1 and 21 for library 2.
    o.libraries = {{"C:\\LIB.L6L"}, {"", true}};
    o.links = {{20, ICON_DISPLAY, 1, 10, ICON_DISPLAY, ""}, {21, ICON_DISPLAY, 2, 7, ICON_DISPLAY, ""}};
    write_file("COURSE.L6R", tk::tk_piece_file({}, o));
    FileSpec* s = spec("C:\\COURSE.L6R");
    ASSERT_EQ(open_piece(s, nullptr, 0, 0), 0);
    fsp_release(s);
    const std::string lib = path(1), piece = path(2);
    EXPECT_GE(lib.size(), 7u);
    // Only the ends are compared, 7 characters for "LIB.L6L" and 10 for "COURSE.L6R", because the
    // directory before them depends on where the test runs.
    EXPECT_EQ(lib.substr(lib.size() - 7), "LIB.L6L") << lib;
    EXPECT_EQ(piece.substr(piece.size() - 10), "COURSE.L6R") << piece;
    EXPECT_EQ(path(0x70000 | 1), lib);   // the low 16 bits
    // The piece has two libraries, so 3 is the first number without one.
    EXPECT_EQ(path(3), "<empty>");
}

}  // namespace
}  // namespace l6test
