// Text styles and the font tables, read from stored style tables of pieces
// opened through the node world and the piece layer, in both byte orders.
#include <cstring>
#include <string>
#include <vector>

#include "../../store/records/records_fixture.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "present/fname.h"
#include "present/txtstyle.h"
#include "store/swap.h"
#include "testkit/piece.h"
#include "testkit/styletab.h"

namespace {

// Builds style tables and compiled font maps in memory, writes them into a store file and opens
// it, then asks the style, font and name queries what was loaded. The numbers here tie a header
// word to its stored object, so both places must use the same one. StyleWorld installs the
// loading, freeing and byte-swapping hooks before any open, and every later step depends on them.
// Styles, font entries and names live as long as an open file holds them, so tests read their
// values before closing the piece.
constexpr uint16_t kStyleObject = 60, kMapObject = 61;

// The piece layer's hooks as the program installs them.
int load_map(int file) { return fmap_load_for_piece(file); }
// The hook receives a direction, while txt_swap_style_table wants to know whether the data is
// still in the other byte order; the comparison turns one into the other. The first argument is
// not needed.
int swap_styles(uint16_t, uint8_t* data, int32_t length, int direction) {
    return txt_swap_style_table(data, length, direction == SWAP_FROM_OTHER);
}

class StyleWorld : public l6test::RecordsTest {
protected:
    // A copy of the open services as they were before SetUp replaced two of them; TearDown puts it
    // back.
    OpenServices saved_open;

    void SetUp() override {
        RecordsTest::SetUp();
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        ASSERT_EQ(fmap_init(), 0);
        ASSERT_EQ(cmap_init(), 0);
        ASSERT_EQ(txt_styles_init(), 1);
        saved_open = *open_get_services();
        // The changes go into a copy of the current services, so the entries not named here keep
        // working as before.
        OpenServices o = saved_open;
        o.reset_font_map = fmap_reset;
        o.load_font_map = load_map;
        open_set_services(&o);
        NdFileServices f = *nd_get_file_services();
        f.open_styles = txt_load_styles;
        f.close_styles = txt_free_styles;
        nd_set_file_services(&f);
        // Without these two hooks the map and style objects written in the other byte order would
        // have no converter of their own. They must be in place before the first open.
        swap_set_external(SWAP_EXT_FONT_MAP, fmap_swap_block);
        swap_set_external(SWAP_EXT_TEXT_STYLES, swap_styles);
    }

    void TearDown() override {
        // The piece is closed first, while txt_free_styles is still installed as the hook that
        // releases its styles. Only then are the hooks removed and the style, character and font
        // maps shut down.
        close_current_piece(0);
        RecordsTest::TearDown();
        nd_set_file_services(nullptr);
        open_set_services(&saved_open);
        swap_set_external(SWAP_EXT_FONT_MAP, nullptr);
        swap_set_external(SWAP_EXT_TEXT_STYLES, nullptr);
        txt_styles_shutdown();
        cmap_shutdown();
        fmap_shutdown();
        pf::win_reset();
        pf::gdi_reset();
    }

    // A piece whose style table (and compiled font map) are the given
    // ones, with a Framework at node 3 holding a Navigate icon (20) and a
    // Navigate icon (21) elsewhere.
    tk::IconTree tree_with(const tk::TkStyleTable& styles, bool other, const tk::TkFontMap* map = nullptr) {
        tk::IconTree tree = tk::tk_piece_tree({});
        tree.add(3, ICON_FRAMEWORK, 1);
        tree.add(20, ICON_NAVIGATE, 3);
        tree.add(21, ICON_NAVIGATE, 1);
        tree.header_words.push_back({25, kStyleObject});
        tk::StoreObject o{kStyleObject, 25, tk::tk_style_table(styles, other)};
        // The flag must agree with the order in which tk_style_table just wrote the bytes, since
        // the object carries its data ready-made.
        o.native_order = !other;
        tree.extra.push_back(o);
        // Without a map the piece has neither the header word nor the object, so only a
        // FONTMAP.TXT could supply font lines.
        if (map) {
            tree.header_words.push_back({37, kMapObject});
            tk::StoreObject m{kMapObject, 40, tk::tk_font_map(*map, other)};
            m.native_order = !other;
            tree.extra.push_back(m);
        }
        return tree;
    }

    // Opens the piece as the running piece through open_piece: 0 or its error.
    int open(const tk::TkStyleTable& styles, bool other = false, const tk::TkFontMap* map = nullptr) {
        tk::IconTree tree = tree_with(styles, other, map);
        // The same file name is written again on each call, so a test that opens several tables in
        // a loop reads the newest one.
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, other)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        int rc = open_piece(s, nullptr, 0, 0);
        fsp_release(s);
        return rc;
    }
};

// Sets only the id and the mask of given attributes. A test that sets a value such as face or
// color must also give its flag for the value to count.
tk::TkStyle style(uint16_t id, uint32_t given = 0) {
    tk::TkStyle s;
    s.id = id;
    s.given = given;
    return s;
}

// ---- loading ----

class TextStyleTest : public StyleWorld {};

// The ids 1, 2 and 5 make five records, because a record is found by its id: 3 and 4 exist but are
// zero, while 6 is past the end and gives a null pointer.
TEST_F(TextStyleTest, GapsInIdsAreZeroFilledRecords) {
    tk::TkStyleTable t;
    t.default_style = 2;
    // The starting value has another bit set, so the result 0x100 | 0x01 = 0x101 shows that the
    // bit is added and the stored flags are kept.
    t.file_flags = 0x100;
    t.styles = {style(1, 0x4000), style(2), style(5, 0x800)};
    t.styles[0].color = 0xFF;
    t.styles[2].alignment = 2;
    t.styles[2].record_flags = 0x21;
    ASSERT_EQ(open(t), 0);
    EXPECT_EQ(txt_style_count(1), 5);
    EXPECT_EQ(txt_style_record(3, 1)->record_flags, 0);
    EXPECT_EQ(txt_style_record(4, 1)->record_flags, 0);
    EXPECT_EQ(txt_style_color(1, 1), 0xFFu);
    EXPECT_EQ(txt_style_alignment(5, 1), 2);
    EXPECT_EQ(txt_default_style(1), 2);
    EXPECT_EQ(txt_file_flags(1), 0x101) << "a record flag 0x20 sets bit 0";
    EXPECT_EQ(txt_style_record(6, 1), nullptr);
}

// Text whose style has no font -- a style without one, a missing style id,
// a file without a style table -- is drawn in the DC's own font and
// measures as it does: never a line of no height, whose text never shows.
TEST_F(TextStyleTest, AStyleWithoutAFontMeasuresAsTheFontItIsDrawnIn) {
    tk::TkStyleTable t;
    t.styles = {style(1), style(2, 0x4000)};
    ASSERT_EQ(open(t), 0);
    FontEntry dc_font;
    pf::HDC dc = pf::CreateCompatibleDC(0);
    font_get_dc_metrics(dc, &dc_font);
    pf::DeleteDC(dc);
    // If the DC's own ascent were 0, the comparisons below would also pass for a line of no
    // height, the very case this test rules out.
    ASSERT_GT(dc_font.ascent, 0);
    // Style 2 exists but has no font; style 9 does not exist.
    for (uint16_t id : {uint16_t{2}, uint16_t{9}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(txt_style_ascent(id, 1, 1), dc_font.ascent);
        EXPECT_EQ(txt_style_descent(id, 1, 1), dc_font.descent);
        EXPECT_EQ(txt_style_leading(id, 1, 1), dc_font.leading);
    }
    EXPECT_EQ(txt_style_ascent(1, 7, 1), dc_font.ascent) << "a file with no styles at all";
}

TEST_F(TextStyleTest, StyleOneLosesItsHotFlagsAndLinksNeedANavigateUnderNodeThree) {
    // TXS_COLOR is the control: it is not a hot flag, so it must survive on style 1 while the
    // other four are removed.
    const uint32_t hot = TXS_CURSOR | TXS_HOT | TXS_HIGHLIGHT | TXS_LINK | TXS_COLOR;
    tk::TkStyleTable t;
    t.styles = {style(1, hot), style(2, hot), style(3, hot), style(4, hot)};
    t.styles[0].linked_icon = 20;
    t.styles[1].linked_icon = 20;   // a Navigate icon under node 3
    t.styles[2].linked_icon = 21;   // a Navigate icon elsewhere
    t.styles[3].linked_icon = 8;    // not a Navigate icon
    ASSERT_EQ(open(t), 0);
    EXPECT_EQ(txt_style_flags(1, 1), TXS_COLOR);
    EXPECT_EQ(txt_style_flags(2, 1), hot);
    EXPECT_EQ(txt_style_linked_icon(2, 1), 20);
    // A refused link takes away only TXS_LINK and the icon number; the cursor, hot and highlight
    // flags stay.
    EXPECT_EQ(txt_style_flags(3, 1), hot & ~TXS_LINK);
    EXPECT_EQ(txt_style_linked_icon(3, 1), 0);
    EXPECT_EQ(txt_style_flags(4, 1), hot & ~TXS_LINK);
}

TEST_F(TextStyleTest, TabStopsAreSignExtended) {
    tk::TkStyleTable t;
    t.styles = {style(1, TXS_TABS)};
    // The negative stop is the one that matters: read as an unsigned 16-bit word, -144 would come
    // out as 65392.
    t.styles[0].tabs = {72, -144, 300};
    ASSERT_EQ(open(t), 0);
    int count = 0;
    const int32_t* tabs = txt_style_tabs(1, 1, &count);
    // The count is asserted before the array is indexed, so a short list ends the test instead of
    // being read past its end.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(tabs[0], 72);
    EXPECT_EQ(tabs[1], -144);
    EXPECT_EQ(tabs[2], 300);
}

// The same table written in the other byte order loads alike.
TEST_F(TextStyleTest, BothByteOrdersLoadAlike) {
    tk::TkStyleTable t;
    t.names = {{"Helvetica", "Arial", 0x20}};
    tk::TkStoredFont f;
    f.points = 14;
    f.height = -19;
    t.fonts = {f};
    t.styles = {style(1, TXS_FONT | TXS_SIZE | TXS_COLOR | TXS_TABS | TXS_INDENT | 0x3), style(3, TXS_NUMBER)};
    // Values such as 0x123456 and the negative indent and tab change when their bytes are
    // reversed, so a field left unswapped shows up in the comparison.
    t.styles[0].font_name = 1, t.styles[0].font = 1, t.styles[0].color = 0x123456, t.styles[0].face = 3;
    t.styles[0].indent = -20, t.styles[0].tabs = {10, -20};
    t.styles[1].number_format = 0x8802;
    std::vector<std::string> seen[2];
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(open(t, other), 0);
        char name[32];
        txt_style_font_name(1, 1, name, sizeof name);
        int count = 0;
        const int32_t* tabs = txt_style_tabs(1, 1, &count);
        ASSERT_EQ(count, 2);
        // Everything is turned into text before the piece is closed, because closing frees the
        // styles that the queries read. The index is the byte order: 0 native, 1 other.
        seen[other] = {name, std::to_string(txt_style_size(1, 1)), std::to_string(txt_style_color(1, 1)),
                       std::to_string(txt_style_face(1, 1)), std::to_string(txt_style_indent(1, 1)),
                       std::to_string(tabs[1]), std::to_string(txt_style_number_format(3, 1)),
                       std::to_string(txt_style_flags(1, 1))};
        close_current_piece(0);
    }
    EXPECT_EQ(seen[0], seen[1]);
    // Equal results could still be equally wrong, so a few values are also checked against what
    // was stored.
    EXPECT_EQ(seen[0][0], "Arial");
    EXPECT_EQ(seen[0][1], "14");
    EXPECT_EQ(seen[0][5], "-20");
}

// A damaged table keeps the piece from opening.
TEST_F(TextStyleTest, DamagedTablesKeepThePieceFromOpening) {
    struct Case {
        const char* what;
        void (*damage)(tk::TkStyleTable&);
        int rc;
    } cases[] = {
        {"ids falling", [](tk::TkStyleTable& t) { t.styles = {style(2), style(1)}; }, 5000},
        {"count past the object", [](tk::TkStyleTable& t) { t.count_adjust = 3; }, 5000},
        {"font id past the count", [](tk::TkStyleTable& t) { t.styles[0].font = 2; }, 5000},
        {"name id past the count", [](tk::TkStyleTable& t) { t.styles[0].font_name = 5; }, 5000},
        {"entry too short for its record", [](tk::TkStyleTable& t) { t.font_entry_size = 40; }, 5000},
        {"another kind", [](tk::TkStyleTable& t) { t.kind = 18; }, 5001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh valid table with one name, one font and one style, so a
        // single damage decides the result. Font id 2 and name id 5 are then both past a count of
        // 1.
        tk::TkStyleTable t;
        t.names = {{"", "Arial", 0}};
        t.fonts = {tk::TkStoredFont{}};
        t.styles = {style(1, TXS_FONT | TXS_SIZE)};
        t.styles[0].font_name = 1, t.styles[0].font = 1;
        c.damage(t);
        EXPECT_EQ(open(t), c.rc);
        EXPECT_EQ(open_running_file()->slot, 0) << "no piece runs";
        // The damaged table is written again in the other byte order, so the error must also be
        // found on the path that swaps the data, and with the same code.
        EXPECT_EQ(open(t, true), c.rc) << "the other byte order";
    }
}

// ---- queries ----

TEST_F(TextStyleTest, OverlayDifferencesAndTheSameStyle) {
    tk::TkStyleTable t;
    t.default_style = 4;
    t.styles = {style(1, 0x2), style(2, 0x1), style(3, 0x2), style(4, 0x2)};
    t.styles[0].face = 2, t.styles[2].face = 2, t.styles[3].face = 2;
    t.styles[1].face = 1;
    ASSERT_EQ(open(t), 0);
    // Bold over italic: both, both given.
    const uint16_t target = txt_new_style(0, 1);
    // Face bits add up instead of replacing each other: 2 from style 1 and then 1 from style 2
    // give 3, and the given flags join in the same way.
    txt_style_overlay(1, target, 1);
    txt_style_overlay(2, target, 1);
    EXPECT_EQ(txt_style_face(target, 1), 0x03);
    EXPECT_EQ(txt_style_flags(target, 1), 0x03u);
    // An attribute neither gives is no difference; a face bit both give is.
    txt_style_record(1, 1)->color = 1;
    txt_style_record(3, 1)->color = 2;
    // The colors 1 and 2 differ, but neither style has TXS_COLOR given, so the values do not
    // count.
    EXPECT_EQ(txt_style_differences(1, 1, 3, 1), 0u);
    EXPECT_EQ(txt_style_differences(1, 1, 2, 1), 0x03u);
    // Style 3 equals 1, but neither the default (4) nor a temporary style is "same".
    EXPECT_EQ(txt_find_same_style(1, 1), 3);
    // With 3 marked temporary, the one remaining equal style is 4, the default, so the search
    // answers 0.
    txt_style_record(3, 1)->record_flags |= TXS_TEMPORARY;
    EXPECT_EQ(txt_find_same_style(1, 1), 0);
    const uint16_t temp = txt_new_temp_style(0, 1);
    // The overlay gives the temporary style the attributes of style 1, so only its being temporary
    // keeps it from being found.
    txt_style_overlay(1, temp, 1);
    EXPECT_EQ(txt_find_same_style(1, 1), 0);
}

// ---- font tables ----

class FontTableTest : public StyleWorld {};

TEST_F(FontTableTest, TwoFilesShareAFontEntry) {
    tk::TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    tk::TkStoredFont twelve, fourteen;
    fourteen.points = 14;
    // The first two stored fonts are equal, so three stored entries become two loaded ones, and
    // styles 1 and 2 get the same font id.
    t.fonts = {twelve, twelve, fourteen};
    t.styles = {style(1, TXS_FONT | TXS_SIZE), style(2, TXS_FONT | TXS_SIZE), style(3, TXS_FONT | TXS_SIZE)};
    // The font and name numbers in a stored style count from 1, hence i + 1 for the font at index
    // i.
    for (int i = 0; i < 3; ++i) t.styles[i].font_name = 1, t.styles[i].font = static_cast<uint16_t>(i + 1);
    ASSERT_EQ(open(t), 0);
    EXPECT_EQ(tfont_count(), 2) << "12 points once, 14 points once";
    EXPECT_EQ(fname_count(), 1);
    EXPECT_EQ(txt_style_font_id(1, 1), txt_style_font_id(2, 1));
    EXPECT_NE(txt_style_font_id(1, 1), txt_style_font_id(3, 1));
    EXPECT_EQ(txt_style_size(3, 1), 14);
    // A second file with the same font at 12 points shares the entry.
    tk::IconTree lib = tree_with(t, false);
    write_file("LIB.L6R", tk::tk_store_build(tk::tk_tree_image(lib, false)));
    FileSpec* s = spec("C:\\LIB.L6R");
    // The library is opened beside the running piece, as file 2, by opening its store and then its
    // nodes. open_piece is not used because it would open a running piece.
    ASSERT_EQ(rm_open_store(s, 2, 0, ver_store_header, ver_code("PCRS"), 0), 0);
    fsp_release(s);
    ASSERT_EQ(nd_open_file(2, 0), 0);
    EXPECT_EQ(tfont_count(), 2);
    EXPECT_EQ(txt_style_font_id(1, 2), txt_style_font_id(1, 1));
    // Closing file 2 gives up only its own hold on the shared entries. The count falls to 0 only
    // when the piece is closed as well.
    nd_close_file_and_store(2);
    EXPECT_EQ(tfont_count(), 2) << "the piece still holds styles";
    close_current_piece(0);
    EXPECT_EQ(tfont_count(), 0) << "freed with the last file's styles";
    EXPECT_EQ(fname_count(), 0);
}

TEST_F(FontTableTest, AnOtherPlatformNameGainsItsNameThroughTheMap) {
    tk::TkFontMap map;
    // The two lines differ in their last number: Helvetica with 1 gets FNAME_CHARMAP, while Symbol
    // with 3 gets its Arial name without that flag.
    map.lists[0] = {{"Helvetica", "Arial", 0, 0, 1}, {"Symbol", "Arial", 0, 0, 3}};
    tk::TkStyleTable t;
    // Only the first name of each pair is filled, the one from the other platform, so this
    // platform's name has to come from the map.
    t.names = {{"Helvetica", "", 0}, {"Symbol", "", 0}, {"Unmapped", "", 0}};
    t.fonts = {tk::TkStoredFont{}};
    t.styles = {style(1, TXS_FONT | TXS_SIZE), style(2, TXS_FONT | TXS_SIZE), style(3, TXS_FONT | TXS_SIZE)};
    for (int i = 0; i < 3; ++i) t.styles[i].font_name = static_cast<uint16_t>(i + 1), t.styles[i].font = 1;
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(open(t, other, &map), 0);
        char name[32];
        fname_get(txt_style_record(1, 1)->font_name_id, FNAME_THIS, name, sizeof name);
        EXPECT_STREQ(name, "Arial");
        EXPECT_EQ(fname_flags(txt_style_record(1, 1)->font_name_id), FNAME_FROM_OTHER | FNAME_LOOKED_UP | FNAME_CHARMAP);
        EXPECT_EQ(fname_flags(txt_style_record(2, 1)->font_name_id), FNAME_FROM_OTHER | FNAME_LOOKED_UP) << "Map None";
        EXPECT_EQ(txt_style_needs_char_mapping(2, 1, 1), 0);
        fname_get(txt_style_record(3, 1)->font_name_id, FNAME_THIS, name, sizeof name);
        EXPECT_STREQ(name, "Unmapped") << "no line: the name stays";
        // The name was stored as Helvetica, so this also shows that the search ignores case.
        EXPECT_EQ(fname_find(FNAME_OTHER, "HELVETICA"), txt_style_record(1, 1)->font_name_id);
        close_current_piece(0);
    }
}

// ---- the piece's font map and "FONTMAP.TXT" ----

class FontMapPieceTest : public StyleWorld {
protected:
    // The caller's buffer must hold 32 bytes, the size passed on here. The answer code is dropped,
    // so a test recognizes an unmapped font by its unchanged name and size.
    int map(const char* source, int size, char* name) {
        int out = size;
        fmap_map_font(name, 32, &out, nullptr, FMAP_WIN, source, size, FMAP_MAC);
        return out;
    }
};

TEST_F(FontMapPieceTest, TheFileWinsAndTheCompiledMapMergesBack) {
    tk::TkFontMap compiled;
    // The second Helvetica record clashes with the text file, 12 => 9 against 12 => 10. Geneva
    // appears only here, so finding it proves that the compiled map was merged.
    compiled.lists[0] = {{"Helvetica", "Arial", 0, 0, 1}, {"Helvetica", "Arial", 12, 9, 1}, {"Geneva", "Arial", 0, 0, 1}};
    compiled.mac_to_win.resize(256);
    // The table starts as the identity, so 0x8E is the one code it changes.
    for (int i = 0; i < 256; ++i) compiled.mac_to_win[i] = static_cast<uint8_t>(i);
    compiled.mac_to_win[0x8E] = 0xE9;
    const char text[] = "Mac: Helvetica => Win: Arial 12 => 10\n";
    write_file("FONTMAP.TXT", std::vector<uint8_t>(text, text + sizeof text - 1));
    for (bool other : {false, true}) {
        SCOPED_TRACE(other);
        ASSERT_EQ(open({}, other, &compiled), 0);
        char name[32];
        EXPECT_EQ(map("Helvetica", 12, name), 10) << "the file's line wins";
        EXPECT_EQ(map("Geneva", 12, name), 12);
        EXPECT_STREQ(name, "Arial") << "the compiled pair merged back";
        std::string s = "caf\x8E";
        cmap_translate_str(s.data(), 2, 1);
        EXPECT_EQ(s, "caf\xE9") << "the piece's character table";
        close_current_piece(0);
    }
}

TEST_F(FontMapPieceTest, ADamagedCompiledMapIsIgnoredButTheFileIsRead) {
    tk::TkFontMap compiled;
    compiled.lists[0] = {{"Geneva", "Arial", 0, 0, 1}};
    const char text[] = "Mac: Helvetica => Win: Arial 12 => 10\n";
    write_file("FONTMAP.TXT", std::vector<uint8_t>(text, text + sizeof text - 1));
    tk::IconTree tree = tree_with({}, false, &compiled);
    // The header says two records where the list holds one.
    std::vector<uint8_t>& m = tree.extra.back().data;
    ASSERT_EQ(m[0], 1);
    m[4 + 8] = 2;
    // The file is put together by hand because open() would build a fresh tree without the damage.
    write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(tree, false)));
    FileSpec* s = spec("C:\\COURSE.L6R");
    // The open still succeeds: a damaged font map is left out, whereas a damaged style table stops
    // the piece from opening.
    ASSERT_EQ(open_piece(s, nullptr, 0, 0), 0);
    fsp_release(s);
    char name[32];
    EXPECT_EQ(map("Helvetica", 12, name), 10);
    // Geneva was listed only in the damaged map, so its name comes back unchanged.
    map("Geneva", 12, name);
    EXPECT_STREQ(name, "Geneva");
}

}  // namespace
