// Link records: the stored bytes, Navigate icons, hot-text marks, and the
// tree questions of following a link.
#include <map>
#include <string>

#include "flow/hyperlk.h"
#include "navfix.h"

namespace navtest {
namespace {

TEST(LinkBytes, DecodeEveryField) {
    struct Case {
        uint8_t byte2, byte3;
        uint16_t kind;
        uint32_t call;
        uint16_t framework_only, search_type;
        uint32_t at_once, in_context;
    };
    // The high four bits of byte 2 are the kind, then 0x08 is call, 0x04 framework_only and the
    // low two bits search_type; in byte 3, 0x80 is at_once and 0x40 in_context. So 0x9A 0xC0 gives
    // kind 9, call 1, framework_only 0, search type 2 and both flags of byte 3.
    const Case cases[] = {
        {0x00, 0x00, 0, 0, 0, 0, 0, 0},
        {0x10, 0x00, 1, 0, 0, 0, 0, 0},
        {0x28, 0x00, 2, 1, 0, 0, 0, 0},
        {0x84, 0x80, 8, 0, 1, 0, 1, 0},
        {0x87, 0x40, 8, 0, 1, 3, 0, 1},
        {0x9A, 0xC0, 9, 1, 0, 2, 1, 1},
        {0xFF, 0xFF, 15, 1, 1, 3, 1, 1},
        {0x61, 0x3F, 6, 0, 0, 1, 0, 0},   // byte 3's low bits carry no link flag
    };
    for (const Case& c : cases) {
        LinkRecord l;
        hyperlk_decode_bytes(c.byte2, c.byte3, &l);
        // The rows share the same checks, so the trace names the failing one by its two bytes.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte2) << " " << int(c.byte3));
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.call, c.call);
        EXPECT_EQ(l.framework_only, c.framework_only);
        EXPECT_EQ(l.search_type, c.search_type);
        EXPECT_EQ(l.search_at_once, c.at_once);
        EXPECT_EQ(l.in_context, c.in_context);
    }
}

// Encoder and decoder must agree on the bit layout, because the fixtures below store their
// Navigate icons and options marks through the testkit's encoder.
TEST(LinkBytes, TestkitWritesWhatTheReaderDecodes) {
    tk::NavigateSettings s;
    s.kind = 8;
    s.call = true;
    s.search_type = 2;
    s.in_context = true;
    LinkRecord l;
    hyperlk_decode_bytes(tk::tk_link_byte2(s), tk::tk_link_byte3(s), &l);
    EXPECT_EQ(l.kind, 8);
    EXPECT_EQ(l.call, 1u);
    EXPECT_EQ(l.framework_only, 0);
    EXPECT_EQ(l.search_type, 2);
    EXPECT_EQ(l.search_at_once, 0u);
    EXPECT_EQ(l.in_context, 1u);
}

// Root 1: Framework 7 (pages 8 and 9; page 9 holds Map 10 holding
// Navigate 11), Navigate icons 12-16 under the root.
class Links : public FlowPiece {
protected:
    void SetUp() override {
        FlowPiece::SetUp();
        tk::IconTree t;
        t.add(1, ICON_MAP);
        tk::tk_add_framework(t, 7, 1, "Book");
        // List 3 makes this the entry pane, while list 2 holds the pages; the page questions below
        // depend on that difference.
        t.add(17, ICON_CALC, 7, 3, "Enter");
        t.add(8, ICON_MAP, 7, 2, "Cover");
        t.add(9, ICON_MAP, 7, 2, "Chapter \"One\"");
        t.add(10, ICON_MAP, 9, 2, "Inside");
        tk::tk_add_navigate(t, 11, 10, {.kind = 1});
        tk::tk_add_navigate(t, 12, 1, {.kind = 0, .target = 9});
        tk::tk_add_navigate(t, 13, 1, {.kind = 0});
        tk::tk_add_navigate(t, 14, 1, {.kind = 9, .call = true});
        tk::tk_add_navigate(t, 15, 1, {.kind = 8, .search_at_once = true});
        // A target that is the icon itself, for the title test.
        tk::tk_add_navigate(t, 16, 1, {.kind = 0, .target = 16});
        tk::tk_add_navigate(t, 18, 1, {.kind = 0, .target = 12}, "Named");
        tk::tk_add_navigate(t, 19, 1, {.kind = 0, .target = 9, .no_destination_title = true});
        open(t);
        // With this hook in place nd_get_title asks hyperlk_describe about untitled Navigate
        // icons.
        nd_set_navigate_title(hyperlk_describe);
    }
    // Both hooks outlive the fixture, so they are cleared before the piece goes away. The editor
    // is cleared here too, which also covers TextLinks.
    void TearDown() override {
        nd_set_navigate_title(nullptr);
        hyperlk_set_editor(nullptr);
        FlowPiece::TearDown();
    }
};

TEST_F(Links, NavigateIconsCarryTheirLink) {
    LinkRecord l;
    EXPECT_EQ(hyperlk_read_icon_link(icon(12), &l), 1);
    EXPECT_EQ(l.kind, LINK_ICON);
    EXPECT_EQ(NodeId(l.target), icon(9));
    EXPECT_EQ(NodeId(l.source), icon(12));
    // A Navigate icon holds its own expressions, so source and expression icon are the same here;
    // a text link can make them differ.
    EXPECT_EQ(NodeId(l.expression_icon), icon(12));
    EXPECT_EQ(l.expression_property, 0);

    // Kind 0 without a target is no link.
    EXPECT_EQ(hyperlk_read_icon_link(icon(13), &l), 0);
    EXPECT_EQ(l.target, 0);

    EXPECT_EQ(hyperlk_read_icon_link(icon(14), &l), 1);
    EXPECT_EQ(l.kind, LINK_CALCULATED);
    EXPECT_EQ(l.call, 1u);
    // The kind chooses which property holds the expression: the target for a calculated link, the
    // search text for kind 8 below, and 0 for a plain icon link.
    EXPECT_EQ(l.expression_property, LINK_EXPR_TARGET);

    EXPECT_EQ(hyperlk_read_icon_link(icon(15), &l), 1);
    EXPECT_EQ(l.expression_property, LINK_EXPR_SEARCH_TEXT);
    EXPECT_EQ(l.search_at_once, 1u);
}

TEST_F(Links, FrameworksAndPagesAboveAnIcon) {
    EXPECT_EQ(hyperlk_enclosing_framework(icon(11)), icon(7));
    EXPECT_EQ(hyperlk_enclosing_framework(icon(7)), 0u);   // not itself
    EXPECT_EQ(hyperlk_enclosing_framework(icon(12)), 0u);
    // The search climbs from 11 through Map 10 to 9, the icon that sits directly in the
    // Framework's page list. A page is its own answer.
    EXPECT_EQ(hyperlk_page_of(icon(11)), icon(9));
    EXPECT_EQ(hyperlk_page_of(icon(9)), icon(9));
    EXPECT_EQ(hyperlk_page_of(icon(17)), 0u);   // the entry pane holds no page
    EXPECT_EQ(hyperlk_page_of(icon(12)), 0u);
    EXPECT_EQ(hyperlk_is_page(icon(8)), 1);
    EXPECT_EQ(hyperlk_is_page(icon(17)), 0);
    // Lying inside a page is not enough: Map 10's parent is page 9, not the Framework.
    EXPECT_EQ(hyperlk_is_page(icon(10)), 0);
    EXPECT_EQ(hyperlk_is_page(icon(7)), 0);
    EXPECT_EQ(hyperlk_is_page(nd_make_id(kFile, 900)), 0);
}

TEST_F(Links, UntitledNavigateIconsShowTheirTargetQuoted) {
    char title[64];
    nd_get_title(icon(12), title, sizeof title);
    // The inner quotes are escaped, so the 13 characters of the title become 15, and 17 with the
    // outer quotes.
    EXPECT_STREQ(title, "\"Chapter \\\"One\\\"\"");
    nd_get_title(icon(11), title, sizeof title);   // next page: no string for it
    EXPECT_STREQ(title, "");
    nd_get_title(icon(16), title, sizeof title);   // itself
    EXPECT_STREQ(title, "");
    // The icon's own title wins over anything its target could supply.
    nd_get_title(icon(18), title, sizeof title);
    EXPECT_STREQ(title, "Named");
    // The stored flag keeps the destination's title away.
    EXPECT_EQ(nd_get_title(icon(19), title, sizeof title), 1);
    EXPECT_STREQ(title, "");
    // A title that does not fit in quotes is dropped, never cut.
    char small[8];
    // Eight bytes cannot hold the 17 characters and the terminator, so the result is 0 and an
    // empty string.
    EXPECT_EQ(hyperlk_describe(icon(12), small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST_F(Links, ANavigateTargetThatIsAnUntitledNavigateIconIsNotFollowedFurther) {
    // 13 -> 16 -> 13: describing either ends after one step.
    char title[64];
    nd_set_prop(icon(13), LINK_PROP_TARGET, 16);
    nd_set_prop(icon(16), LINK_PROP_TARGET, 13);
    // Icon 16 has no title of its own and counts as empty, leaving just the two quote characters.
    // That differs from a dropped title, which returns 0 without quotes.
    EXPECT_EQ(hyperlk_describe(icon(13), title, sizeof title), 2);
    EXPECT_STREQ(title, "\"\"");
}

// The editor double: marks of one text, and text styles that link.
struct Marks {
    std::vector<EdMark> marks;
    std::map<int, NodeId> style_links;
};
// The style callback receives only a style and a file, no text, so it finds the current marks
// through this pointer.
Marks* g_marks = nullptr;

// Mark numbers run from 1 to the size of the list; 0 is returned for a number outside it and out
// stays untouched.
int double_get_mark(void* text, int n, EdMark* out) {
    auto* m = static_cast<Marks*>(text);
    if (n < 1 || n > static_cast<int>(m->marks.size())) return 0;
    *out = m->marks[static_cast<size_t>(n - 1)];
    return 1;
}
// Returns 0, meaning no link, for another file, when no fixture is active, or for a style without
// an entry.
NodeId double_style_link(int style, int file) {
    if (file != kFile || !g_marks) return 0;
    auto it = g_marks->style_links.find(style);
    return it == g_marks->style_links.end() ? 0 : it->second;
}
const HyperlkEditor kDouble{double_get_mark, double_style_link};

EdMark mark(int start, int end, uint8_t kind, int16_t data) {
    // Value initialization zeroes the fields that are not set here.
    EdMark m{};
    m.start = static_cast<int16_t>(start);
    m.end = static_cast<int16_t>(end);
    m.kind = kind;
    m.data = data;
    return m;
}

class TextLinks : public Links {
protected:
    Marks text;
    void SetUp() override {
        Links::SetUp();
        hyperlk_set_editor(&kDouble);
        g_marks = &text;
        // Style 3 leads to a plain link to page 9 and style 4 to a calculated link, so a test can
        // tell from the result which style was used.
        text.style_links = {{3, icon(12)}, {4, icon(14)}};
    }
    // The pointer is cleared first because text dies with the fixture; the base class then removes
    // the editor.
    void TearDown() override {
        g_marks = nullptr;
        Links::TearDown();
    }
    // The text always belongs to icon 8, and its address comes back to double_get_mark as the
    // untyped pointer.
    int read(int start, int end, LinkRecord* l) { return hyperlk_read_text_link(icon(8), &text, start, end, l); }
};

TEST_F(TextLinks, TargetAndOptionsMarksMakeTheLink) {
    tk::NavigateSettings s{.kind = 0, .call = true, .in_context = true};
    // An options mark carries both link bytes in its 16-bit data, byte 2 low and byte 3 high. Here
    // call contributes 0x0008 and in_context 0x4000.
    int16_t options = static_cast<int16_t>(tk::tk_link_byte2(s) | (tk::tk_link_byte3(s) << 8));
    text.marks = {mark(0, 5, ED_MARK_STYLE, 3), mark(10, 20, ED_MARK_TARGET, 9), mark(10, 20, ED_MARK_OPTIONS, options),
                  mark(30, 40, ED_MARK_TARGET, 8)};
    LinkRecord l;
    // Only the two marks at 10 to 20 meet this range. The later target mark for icon 8 must not
    // replace target 9.
    ASSERT_EQ(read(12, 14, &l), 1);
    EXPECT_EQ(NodeId(l.target), icon(9));
    EXPECT_EQ(l.call, 1u);
    EXPECT_EQ(l.in_context, 1u);
    EXPECT_EQ(NodeId(l.source), icon(8));
    EXPECT_EQ(NodeId(l.expression_icon), icon(8));
}

TEST_F(TextLinks, OnlyMarksOverlappingTheRangeCount) {
    text.marks = {mark(10, 20, ED_MARK_TARGET, 9)};
    LinkRecord l;
    EXPECT_EQ(read(20, 25, &l), 0);   // touching the end is no overlap
    EXPECT_EQ(read(5, 10, &l), 0);
    // The end is exclusive: 19 to 21 shares position 19 with the mark, whereas 20 to 25 shares
    // nothing.
    EXPECT_EQ(read(19, 21, &l), 1);
}

TEST_F(TextLinks, TargetMarksNeedAValidIcon) {
    LinkRecord l;
    // Zero, a negative number and a number absent from the tree each leave the record without a
    // target, and kind 0 without one is no link.
    for (int16_t number : {int16_t(0), int16_t(-4), int16_t(900)}) {
        text.marks = {mark(0, 10, ED_MARK_TARGET, number)};
        EXPECT_EQ(read(0, 10, &l), 0) << number;
    }
}

TEST_F(TextLinks, AStyleLinkReadsItsNavigateIconWhenNoMarkCounted) {
    // Style 1 has no entry, so the search has to go on past it to style 4.
    text.marks = {mark(0, 10, ED_MARK_STYLE, 1), mark(0, 10, ED_MARK_STYLE, 4), mark(20, 30, ED_MARK_STYLE, 3)};
    LinkRecord l;
    ASSERT_EQ(read(0, 10, &l), 1);
    EXPECT_EQ(l.kind, LINK_CALCULATED);      // style 4: icon 14
    EXPECT_EQ(NodeId(l.source), icon(8));    // the text's icon
    // The source stays with the text, but the expression is looked up on the Navigate icon the
    // style names.
    EXPECT_EQ(NodeId(l.expression_icon), icon(14));
    EXPECT_EQ(l.expression_property, LINK_EXPR_TARGET);
    // The last linking style in the range wins.
    ASSERT_EQ(read(0, 30, &l), 1);
    EXPECT_EQ(NodeId(l.target), icon(9));
    // A style that links nowhere, or none at all, gives no link.
    text.marks = {mark(0, 10, ED_MARK_STYLE, 1)};
    EXPECT_EQ(read(0, 10, &l), 0);
    hyperlk_set_editor(nullptr);
    EXPECT_EQ(read(0, 10, &l), 0);
}

TEST_F(TextLinks, APropertyMarkNamesTheExpression) {
    tk::NavigateSettings s{.kind = 9};
    // No target mark is needed for a calculated link. The property mark's 1060 takes the place of
    // the default LINK_EXPR_TARGET, and the expression belongs to the text's icon.
    text.marks = {mark(0, 10, ED_MARK_OPTIONS, tk::tk_link_byte2(s)), mark(0, 10, ED_MARK_PROPERTY, 1060)};
    LinkRecord l;
    ASSERT_EQ(read(0, 4, &l), 1);
    EXPECT_EQ(l.kind, LINK_CALCULATED);
    EXPECT_EQ(l.expression_property, 1060);
    EXPECT_EQ(NodeId(l.expression_icon), icon(8));
}

}  // namespace
}  // namespace navtest

#include "flow/exhylk.h"

namespace navtest {
namespace {

// The root stores a place for the Find dialog with context (attribute 51)
// and a damaged one for Recent Pages (52).
class DialogPlaces : public FlowPiece {
protected:
    void SetUp() override {
        FlowPiece::SetUp();
        // Kept places are held outside the fixture, so they are reset before and after each test
        // to stop one test's places reaching the next.
        exhylk_reset_dialog_places();
        tk::IconTree t;
        tk::TreeIcon& root = t.add(1, ICON_MAP);
        // A stored place is four 16-bit values, 8 bytes in all; the damaged one below has only 6.
        root.attrs.push_back({51, [](TkBytes& d) { d.u16(10).u16(20).u16(300).u16(200); }});
        root.attrs.push_back({52, [](TkBytes& d) { d.u16(10).u16(20).u16(300); }});   // cut short
        open(t);
    }
    void TearDown() override {
        exhylk_reset_dialog_places();
        FlowPiece::TearDown();
    }
};

TEST_F(DialogPlaces, KeptPlacesComeFirstThenTheRootsStoredOnes) {
    // Starting from ones shows that a failed lookup writes zeros instead of leaving the array as
    // it was.
    int32_t place[4] = {1, 1, 1, 1};
    EXPECT_EQ(exhylk_get_dialog_place(icon(1), EXHYLK_DIALOG_FIND, place), 0);
    EXPECT_EQ(std::vector<int32_t>(place, place + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    ASSERT_EQ(exhylk_get_dialog_place(icon(1), EXHYLK_DIALOG_FIND_CONTEXT, place), 1);
    EXPECT_EQ(std::vector<int32_t>(place, place + 4), (std::vector<int32_t>{10, 20, 300, 200}));

    const int32_t moved[4] = {40, 50, 320, 240};
    exhylk_set_dialog_place(EXHYLK_DIALOG_FIND_CONTEXT, moved);
    ASSERT_EQ(exhylk_get_dialog_place(icon(1), EXHYLK_DIALOG_FIND_CONTEXT, place), 1);
    EXPECT_EQ(std::vector<int32_t>(place, place + 4), (std::vector<int32_t>{40, 50, 320, 240}));
    // An empty kept place falls back to the stored one.
    const int32_t empty[4] = {5, 5, 0, 100};
    exhylk_set_dialog_place(EXHYLK_DIALOG_FIND_CONTEXT, empty);
    ASSERT_EQ(exhylk_get_dialog_place(icon(1), EXHYLK_DIALOG_FIND_CONTEXT, place), 1);
    // The 10 comes from the root's attribute, so neither the empty place's 5 nor the earlier kept
    // 40 is returned.
    EXPECT_EQ(place[0], 10);
    // A stored place cut short is none.
    EXPECT_EQ(exhylk_get_dialog_place(icon(1), EXHYLK_DIALOG_RECENT, place), 0);
    // Other dialog kinds have no place.
    exhylk_set_dialog_place(99, moved);
    EXPECT_EQ(exhylk_get_dialog_place(icon(1), 99, place), 0);
    EXPECT_EQ(exhylk_get_dialog_place(icon(1), 103, place), 0);
}

}  // namespace
}  // namespace navtest
