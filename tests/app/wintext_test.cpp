// The program's wiring of the character map: titles and scripts reach it
// through their hooks, and the piece's options word says what is mapped.
#include <cstring>
#include <string>

#include "app/wintext.h"
#include "appfix.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "script/evname.h"
#include "store/nd.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"

namespace at {
namespace {

class CharMapHooks : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        tk::tk_world_up();
        ASSERT_EQ(txt_styles_init(), 1);
        ASSERT_EQ(wintext_start_maps(), 1);
        wintext_install();
    }
    void TearDown() override {
        tk::tk_world_down();
        nd_set_char_map(nullptr);
        ev_set_char_map(nullptr);
        nd_set_file_services(nullptr);
        txt_styles_shutdown();
        wintext_shutdown_maps();
        AppTest::TearDown();
    }
};

// A piece written on the other platform: icon 7's title holds a Mac "é"
// and waits for its conversion (key set B); the root's options word asks
// for stored text and the scanner's strings only.
TEST_F(CharMapHooks, TitlesAndScriptsGoThroughTheMap) {
    tk::PieceOptions options;
    tk::IconTree tree = tk::tk_piece_tree(options);
    tree.find(7)->title = "Caf\x8E";
    tree.keys_b = {7};
    tree.find(1)->attrs.push_back({CMAP_OPTIONS_ATTR, [](TkBytes& b) { b.u32(CMAP_TEXT | CMAP_SCRIPT | 7); }});
    ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
    EXPECT_EQ(cmap_options(), CMAP_TEXT | CMAP_SCRIPT) << "bits 0-2 cleared";
    cmap_set_char(2, 1, 0x8E, 0xE9);
    char title[64];
    ASSERT_GT(nd_get_title(nd_make_id(1, 7), title, sizeof title), 0);
    EXPECT_STREQ(title, "Caf\xE9");

    const EvCharMap* script = ev_char_map();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->script_flag(), 1);
    EXPECT_EQ(script->comment_flag(), 0) << "the 0x20 bit";
    char name[] = "Caf\x8E";
    EXPECT_EQ(script->needs_mapping(name, 4), 1);
    EXPECT_EQ(script->needs_mapping(name, 3), 0);
    script->translate(name, 2, 1);
    EXPECT_STREQ(name, "Caf\xE9");
}

}  // namespace
}  // namespace at
