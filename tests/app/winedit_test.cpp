// The program's wiring of edit records: the embedded-expression walk and
// the text-link reader on real edit records, stored texts of the other
// byte order converted through the store, and DisplayText.
#include <string>

#include "app/winedit.h"
#include "appfix.h"
#include "flow/hyperlk.h"
#include "present/ed.h"
#include "script/embed.h"
#include "script/exvar.h"
#include "script/svid.h"
#include "script/svown.h"
#include "store/nd.h"
#include "store/swap.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storedtext.h"

namespace at {
namespace {

// Checks that the expression walk, the link reader, the store's byte-order conversion and the
// DisplayText variable work on the program's real text forms. The first tests build a live edit
// record through record and mark, then hand the EditRecord to the reader under test. The last two
// build stored bytes in memory instead and need no edit handle. The test world must be up before
// winedit_install, and teardown undoes the steps in reverse, with the edit record going first.
class EditRecordWiring : public AppTest {
protected:
    EdHandle h = 0;
    void SetUp() override {
        AppTest::SetUp();
        tk::tk_world_up();
        ASSERT_EQ(winedit_install(), 1);
    }
    void TearDown() override {
        // Tests that never call record come here with h still 0.
        ed_destroy(h);
        winedit_remove();
        tk::tk_world_down();
        AppTest::TearDown();
    }
    // The returned record belongs to h, which teardown destroys. Call this once per test: a second
    // call would overwrite h and leave the first record undestroyed.
    EditRecord* record(const std::string& text) {
        const RECT r{0, 0, 300, 100};
        h = ed_create(&r, &r, 1, 0);
        ed_insert_text(h, text.data(), static_cast<int>(text.size()));
        return ed_record(h);
    }
    // The end is the offset after the last marked character: 4 to 9 covers the five characters of
    // "{a+b}". Offsets are cut to 16 bits, so texts have to stay below 32768 characters.
    void mark(int start, int end, uint8_t kind, uint32_t data) {
        EdMarkEntry m;
        m.start = static_cast<int16_t>(start);
        m.end = static_cast<int16_t>(end);
        m.kind = kind;
        m.data = data;
        ed_add_mark(h, &m);
    }
};

TEST_F(EditRecordWiring, TheEmbeddedExpressionWalkWorksOnAnEditRecord) {
    EditRecord* r = record("Sum {a+b} and \\{ kept");
    mark(4, 9, ED_MARK_KIND_EXPRESSION, 1100);
    mark(14, 15, ED_MARK_KIND_EXPRESSION, 0);   // the author's backslash
    // A mark of another kind, which the walk has to pass over: three marks are set but two are
    // counted.
    mark(0, 3, ED_MARK_KIND_STYLE, 7);
    EXPECT_EQ(embed_count(r), 2);
    int lo = 0, hi = 0;
    EXPECT_EQ(embed_tag_range(r, &lo, &hi), 1);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1100);
    embed_update_text(r, 0, EMBED_CLEAR);
    // Each cleared expression leaves its hidden placeholder; later marks moved.
    EXPECT_EQ(r->text, "Sum { and {{ kept") << "the backslash's placeholder, then the author's brace";
    EdMarkEntry m;
    ASSERT_EQ(ed_get_mark(h, 2, &m), 1);
    // "{a+b}" shrank from five characters to one, so the mark that began at 14 now begins at 10.
    EXPECT_EQ(m.start, 10);
    EXPECT_EQ(m.end, 11);
    // Both placeholders, at 4 and 10, are hidden. The brace at 11 was typed by the author and has
    // to stay visible, though it is the same character.
    EXPECT_EQ(r->runs[static_cast<size_t>(ed_run_at(r, 4))].flags & ED_RUN_HIDDEN, ED_RUN_HIDDEN);
    EXPECT_EQ(r->runs[static_cast<size_t>(ed_run_at(r, 10))].flags & ED_RUN_HIDDEN, ED_RUN_HIDDEN);
    EXPECT_EQ(r->runs[static_cast<size_t>(ed_run_at(r, 11))].flags & ED_RUN_HIDDEN, 0);
}

TEST_F(EditRecordWiring, TheTextLinkReaderWorksOnAnEditRecord) {
    EditRecord* r = record("see the glossary");
    tk::NavigateSettings s{.kind = 0, .call = true, .in_context = true};
    // Packs the two setting bytes into the mark's data word, byte 2 lowest and byte 3 in the eight
    // bits above it.
    const uint32_t options = static_cast<uint32_t>(tk::tk_link_byte2(s) | (tk::tk_link_byte3(s) << 8));
    mark(8, 16, ED_MARK_KIND_OPTIONS, options);
    const NodeId icon = nd_make_id(1, 7);
    LinkRecord l;
    EXPECT_EQ(hyperlk_read_text_link(icon, r, 0, 4, &l), 0) << "no mark overlaps";
    // The range 9..12 lies inside the marked word at 8..16; touching part of the mark is enough to
    // find the link.
    ASSERT_EQ(hyperlk_read_text_link(icon, r, 9, 12, &l), 1);
    EXPECT_EQ(l.call, 1u);
    EXPECT_EQ(l.in_context, 1u);
    EXPECT_EQ(NodeId(l.source), icon);
}

TEST_F(EditRecordWiring, MarksKeepTheirWholeDataWord) {
    EditRecord* r = record("abc");
    mark(0, 2, ED_MARK_KIND_TARGET, 0x00050009);
    EdMark view;
    // Marks count from 1 here. The 32-bit word 0x00050009 is shown as two halves, 9 from the low
    // one and 5 from the high one; index 2 is past the end and gives 0.
    ASSERT_EQ(winedit_get_mark(r, 1, &view), 1);
    EXPECT_EQ(view.data, 9);
    EXPECT_EQ(view.data2, 5);
    EXPECT_EQ(view.kind, ED_MARK_KIND_TARGET);
    EXPECT_EQ(winedit_get_mark(r, 2, &view), 0);
}

// An attribute item holding one tag-17 record in either byte order.
std::vector<uint8_t> attribute_item(const std::vector<uint8_t>& stored, bool other) {
    TkBytes b(other);
    // Four bytes for tag and length, the text rounded up to an even size, and two for the closing
    // zero. A text of 37 bytes gives 4 + 38 + 2 = 44.
    const uint32_t item = static_cast<uint32_t>(4 + ((stored.size() + 1) & ~size_t{1}) + 2);
    // The item starts right after these two words, at 8, and ends at 8 plus its size.
    b.u32(8).u32(8 + item);
    // The length is the real one, without the padding byte. The text is copied as it stands, so
    // the caller has to build it in the same byte order as the item.
    b.u16(17).u16(static_cast<uint32_t>(stored.size())).raw(stored.data(), stored.size()).pad_even();
    b.u16(0);
    return b.bytes();
}

TEST_F(EditRecordWiring, AForeignStoredTextInAnAttributeIsConvertedByTheStore) {
    tk::TkStoredText t;
    t.view = {10, 20, 210, 120};
    t.layout = {10, -30, 210, 32000};
    t.text = "hello\rworld";
    t.runs = {{0, 0, 2, 0}, {6, 0, 5, 0}};
    t.lines = {{0, 20, 10, 32}, {6, 36, 10, 48}, {11, 52, 10, 52}};
    t.marks = {{0, 5, 0x00020003, 2}, {6, 11, 0x11223344, 3}};
    std::vector<uint8_t> foreign = attribute_item(tk::tk_stored_text(t, true), true);
    const std::vector<uint8_t> native = attribute_item(tk::tk_stored_text(t, false), false);
    // The conversion works in place, so the same buffer is then compared with an item written in
    // native order from the same text.
    ASSERT_EQ(swap_record_in(37, foreign.data(), static_cast<int32_t>(foreign.size())), 0);
    EXPECT_EQ(foreign, native);
    // Runs of another entry size are refused, not divided by.
    t.run_entry_size = 6;
    std::vector<uint8_t> odd = attribute_item(tk::tk_stored_text(t, true), true);
    EXPECT_EQ(swap_record_in(37, odd.data(), static_cast<int32_t>(odd.size())), SWAP_ERR_DAMAGED);
}

TEST_F(EditRecordWiring, DisplayTextJoinsTheTextsOfTheGraphic) {
    tk::TkStoredText first, second;
    first.text = "Hello";
    second.text = "world";
    const tk::PigRect area{0, 0, 100, 20};
    tk::PigBuilder pig(area);
    // The fill setting between the two texts is no text and must add nothing to the result; the
    // texts are joined by a carriage return.
    pig.text(area, tk::tk_stored_text(first, false)).fill_off().text(area, tk::tk_stored_text(second, false));
    tk::IconTree tree = tk::tk_piece_tree({});
    // The 0x40 in icon 7's type part names the stored object that holds its graphic, so it has to
    // match the number given to the extra object below.
    tree.find(7)->type_part = {0, 0, 0, 0, 0x40, 0};
    tk::StoreObject o;
    o.number = 0x40;
    o.data = pig.bytes();
    tree.extra.push_back(o);
    ASSERT_EQ(tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, false))), 0);
    ScriptValue v;
    ev_value_clear(&v);
    ASSERT_EQ(sysvar_owner_read(SVID_DisplayText, nd_make_id(1, 7), &v), 1);
    // The text is used only between lock and unlock, and the value is freed after that.
    EXPECT_STREQ(exvar_lock_text(&v), "Hello\rworld");
    exvar_unlock_text(&v);
    ev_value_free(&v);
    // Not a Display: empty.
    ev_value_clear(&v);
    // An icon of another type still counts as a successful read, returning 1 with an empty text.
    ASSERT_EQ(sysvar_owner_read(SVID_DisplayText, nd_make_id(1, 8), &v), 1);
    EXPECT_STREQ(exvar_lock_text(&v), "");
    exvar_unlock_text(&v);
    ev_value_free(&v);
    tk::tk_close_running();
}

}  // namespace
}  // namespace at
