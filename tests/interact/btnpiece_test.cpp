// Button definitions of a piece: the version test and its alerts as a
// piece opens, the standard set filled for the running piece beside its
// text styles and cursors, stored definitions drawn, hit and refused, the
// wait button's definition, and labels laid out in the pinned font.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interact/btn.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "present/color.h"
#include "present/curs.h"
#include "present/pigutl.h"
#include "present/font.h"
#include "present/eddraw.h"
#include "present/txtstyle.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/nd.h"
#include "store/swap.h"
#include "testkit/cursors.h"
#include "testkit/pig.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "testkit/styletab.h"
#include "tests/common/pinned.h"
#include "tests/interact/btnpiece.h"

namespace {

using namespace btnfix;

using BtnPieceTest = PieceFixture;

struct VersionCase {
    const char* what;
    bool other;
    bool group;
    std::vector<uint8_t> header;
    size_t def_size;
    std::vector<std::pair<int, int>> alerts;
};

TEST_F(BtnPieceTest, VersionsAndSizesRaiseTheirAlertsOncePerOpen) {
    const std::vector<std::pair<int, int>> none;
    const VersionCase cases[] = {
        {"version 6", false, true, header_bytes(6, false), 154, none},
        {"version 4 is not old", false, true, header_bytes(4, false), 154, none},
        {"version 3 is old", false, true, header_bytes(3, false), 154, {{122, 1}}},
        {"a 2-byte header counts as version 1", false, true, header_bytes(6, false, 2), 154, {{122, 1}}},
        {"no header counts as version 6", false, true, {}, 154, none},
        {"no group at all", false, false, {}, 154, none},
        {"other order, version 6", true, true, header_bytes(6, true), 154, none},
        {"other order, version 5", true, true, header_bytes(5, true), 154, {{117, 12}, {207, 117}}},
        {"other order, version 3", true, true, header_bytes(3, true), 154, {{117, 12}, {207, 117}, {122, 1}}},
        {"other order, a header of 6 bytes", true, true, header_bytes(6, true, 6), 154, {{117, 12}, {207, 117}}},
        {"other order, a definition of 150 bytes", true, true, header_bytes(6, true), 150, {{117, 11}, {207, 117}}},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_alerts.clear();
        pf::ui_clear_shown();
        Build b;
        b.other = c.other;
        b.group = c.group;
        b.header = c.header;
        std::vector<uint8_t> def = definition_bytes(Def{}, c.other);
        def.resize(c.def_size);
        b.defs = {{52, def}};
        ASSERT_EQ(open(b), 0);
        EXPECT_EQ(g_alerts, c.alerts);
        // Each was shown once: 122 itself, 117 (which has no template) as 207.
        size_t shown = 0;
        for (const auto& a : c.alerts) shown += a.first != 117;
        EXPECT_EQ(pf::ui_shown().size(), shown);
        // Quiet, the test says nothing; the next open says it again.
        btn_fill_standard_set(1, 1);
        EXPECT_EQ(g_alerts.size(), c.alerts.size());
        tk::tk_close_running();
    }
}

TEST_F(BtnPieceTest, APieceOpensWithItsStylesCursorsAndStandardButtons) {
    Build b;
    b.styles = b.cursors = true;
    ASSERT_EQ(open(b), 0);
    EXPECT_GT(txt_style_count(1), 0);
    EXPECT_EQ(curs_file_cursor_count(1), 1);
    struct Want {
        int number, flags, kind, width;
    };
    const Want wants[] = {
        {0, BTN_F_STANDARD | BTN_F_LABEL_MOVES, 1, 0}, {1, BTN_F_STANDARD, 2, 0}, {2, 0x72, 7, 13},
        {3, 0x72, 9, 12},  {5, 0x72, 10, 12}, {6, BTN_F_STANDARD | BTN_F_LABEL_MOVES, 3, 0},
        {8, 0x72, 5, 12},  {9, BTN_F_STANDARD | BTN_F_LABEL_MOVES, 6, 0}, {11, 0x72, 12, 13},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.number);
        uint8_t* p = btn_lock(btn_make_ref(1, w.number));
        ASSERT_NE(p, nullptr);
        BtnDef d;
        btn_read_definition(p, &d);
        btn_unlock(btn_make_ref(1, w.number), p, 0);
        EXPECT_EQ(d.flags, w.flags);
        EXPECT_EQ(d.source, w.kind);
        EXPECT_EQ(d.width, w.width);
        EXPECT_EQ(d.state[0].flags & BTN_S_LABEL, BTN_S_LABEL);
        EXPECT_EQ(d.state[0].style, txt_default_style(1));
    }
}

// A strip definition whose image sits at (4, 4); state 2 names a row
// beyond the strip, and state 0's label uses a style the file lacks.
Def stored_strip() {
    Def d;
    d.flags = BTN_F_STRIP;
    d.width = 24;
    d.height = 22;
    d.source = 215;
    d.state[0] = Entry{BTN_S_IMAGE | BTN_S_LABEL, 0, 0, {0, 30, 40, 44}, 4, 4, 99};
    d.state[2] = Entry{BTN_S_IMAGE, 9, 0, {}, 4, 4, 0};
    return d;
}

TEST_F(BtnPieceTest, StoredDefinitionsDrawHitAndRefuse) {
    Build b;
    std::vector<uint8_t> short_def = definition_bytes(stored_strip(), false);
    short_def.resize(150);
    b.defs = {{52, definition_bytes(stored_strip(), false)}, {53, short_def}};
    ASSERT_EQ(open(b), 0);
    const pf::RECT r{10, 10, 60, 60};
    {
        Canvas c(70, 70);
        btn_draw(c.dc, btn_make_ref(1, 52), nullptr, 0, 10, 10, 60, 60, 1, BTN_DRAW_RESOLVE, nullptr);
        EXPECT_EQ(c.at(15, 14), kBlack);   // the strip's frame at (4, 4) + (1, 0)
        EXPECT_EQ(c.at(14, 14), kWhite);   // its rounded corner
        EXPECT_EQ(c.at(13, 14), kBack);
    }
    // A row outside the strip, and a definition of another size: nothing.
    for (auto [number, state] : {std::pair{52, 2}, std::pair{53, 0}}) {
        SCOPED_TRACE(number);
        Canvas c(70, 70);
        btn_draw(c.dc, btn_make_ref(1, number), "Label", state, 10, 10, 60, 60, 1, BTN_DRAW_RESOLVE, nullptr);
        for (int y = 0; y < 70; y += 2)
            for (int x = 0; x < 70; x += 2) ASSERT_EQ(c.at(x, y), kBack) << x << "," << y;
    }
    EXPECT_EQ(btn_lock(btn_make_ref(1, 53)), nullptr);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 53), 0, r, {20, 20}), 0);
    // Stored: the image's rectangle hits, the rest of the rectangle not.
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 52), 0, r, {14, 14}), 1);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 52), 0, r, {37, 35}), 1);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 52), 0, r, {38, 20}), 0);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 52), 0, r, {13, 13}), 0);
    // A style the table lacks is the dialog font of slot 13.
    BtnLayout lay;
    ASSERT_EQ(btn_layout(0, btn_make_ref(1, 52), "Label", 0, r, 1, BTN_DRAW_RESOLVE, &lay), 1);
    EXPECT_EQ(lay.text.bottom - lay.text.top, font_slot_line_height(13));
}

TEST_F(BtnPieceTest, TheWaitButtonDefinitionIsCorrectedAndWrittenBack) {
    struct Case {
        int stored;
        int look;
        int want;
    };
    const Case cases[] = {{52, 1, 52}, {30, 1, 6}, {30, 0, 0}, {60, 1, 6}, {3, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        util_set_win95_ui_for_test(c.look);
        Build b;
        b.defs = {{52, definition_bytes(stored_strip(), false)}};
        b.wait_definition = c.stored;
        ASSERT_EQ(open(b), 0);
        uint32_t ref = 0;
        btn_get_wait_definition(1, &ref);
        EXPECT_EQ(ref, btn_make_ref(1, c.want));
        uint16_t length = 0;
        uint8_t* a = nd_lock_attr(nd_get_root(1), 59, &length);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(mem_get_u16(a), c.want);
        nd_unlock_attr(nd_get_root(1), 59, 0, a);
        tk::tk_close_running();
    }
}

TEST_F(BtnPieceTest, LabelsFitInThePinnedFont) {
    const std::string problem = l6test::pinned_problem();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_EQ(open(Build{}), 0);
    const char* label = "A rather long label for a radio button";
    const pf::RECT r{0, 0, 400, 100};
    const int tw = font_slot_text_width(0, 13, label, static_cast<int>(std::strlen(label)));
    const int space = font_slot_text_width(0, 13, " ", 1), lh = font_slot_line_height(13);
    ASSERT_GT(tw, 100);
    // A 12 x 12 radio: image, a space, the label; centred on r's centre.
    const pf::RECT fit = btn_fit_rect(btn_make_ref(1, 8), 0, label, r, 0);
    EXPECT_EQ(fit.right - fit.left, 12 + space + tw);
    EXPECT_EQ(fit.bottom - fit.top, std::max(12, lh));
    EXPECT_EQ(fit.left, (400 - (12 + space + tw)) / 2);
    EXPECT_EQ(fit.top, (100 - std::max(12, lh)) / 2);
    // The fitted push button: 32 wide at least, 6 spaces wider than its
    // label, and the Macintosh one 4 pixels larger on each side.
    BtnLayout win, mac;
    ASSERT_EQ(btn_layout(0, btn_make_ref(1, 6), "OK", 0, r, 1, BTN_DRAW_RESOLVE | BTN_DRAW_FIT, &win), 1);
    ASSERT_EQ(btn_layout(0, btn_make_ref(1, 1), "OK", 0, r, 1, BTN_DRAW_RESOLVE | BTN_DRAW_FIT, &mac), 1);
    const int ok = font_slot_text_width(0, 13, "OK", 2);
    EXPECT_EQ(win.box.right - win.box.left, std::max(32, 6 * space + ok));
    EXPECT_EQ(win.box.bottom - win.box.top, std::max(20, lh + lh * 3 / 2));
    EXPECT_EQ(mac.box.right - mac.box.left, win.box.right - win.box.left + 8);
    EXPECT_EQ(mac.box.bottom - mac.box.top, win.box.bottom - win.box.top + 8);
    EXPECT_EQ(mac.box.left, win.box.left - 4);
}

struct LabelCase {
    const char* what;
    int number, state, newer;
    std::vector<pf::COLORREF> present, absent;   // colours seen (or not) in the label's rectangle
};

TEST_F(BtnPieceTest, LabelsTakeTheColoursOfTheirKindAndState) {
    const std::string problem = l6test::pinned_problem();
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_EQ(open(Build{}), 0);
    constexpr pf::COLORREF kGrey = 0x7F7F7F;
    const LabelCase cases[] = {
        {"a Windows push button: button text", 6, 0, 1, {kBlack}, {kShadow}},
        {"disabled, engraved: highlight under shadow", 6, 3, 1, {kShadow, kWhite}, {kBlack}},
        {"a Macintosh push button inverts its label while down", 1, 2, 1, {kWhite}, {kGrey}},
        {"and keeps it black while up", 1, 0, 1, {kBlack}, {}},
        {"a disabled Windows 3.1 label is grey", 0, 3, 1, {kGrey}, {kBlack}},
        {"the native kind disabled in the older look is grey", 9, 3, 0, {kGrey}, {kShadow}},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        util_set_win95_ui_for_test(c.newer);
        Canvas canvas(100, 40);
        const uint32_t ref = btn_make_ref(1, c.number);
        btn_draw(canvas.dc, ref, "HHH", c.state, 0, 0, 100, 40, 1, BTN_DRAW_RESOLVE, nullptr);
        BtnLayout lay;
        ASSERT_EQ(btn_layout(0, ref, "HHH", c.state, pf::RECT{0, 0, 100, 40}, 1, BTN_DRAW_RESOLVE, &lay), 1);
        std::map<pf::COLORREF, int> seen;
        for (int y = lay.text.top; y < lay.text.bottom; ++y)
            for (int x = lay.text.left; x < lay.text.right + 1; ++x) ++seen[canvas.at(x, y)];
        for (pf::COLORREF want : c.present) EXPECT_GT(seen[want], 4) << std::hex << want;
        for (pf::COLORREF none : c.absent) EXPECT_EQ(seen[none], 0) << std::hex << none;
    }
}

// A label-only definition whose up state shows the label in `style`.
Def label_only(uint16_t style, uint8_t extra_flags) {
    Def d;
    d.state[0] = Entry{static_cast<uint8_t>(BTN_S_LABEL | extra_flags), 0, 1, {2, 2, 98, 30}, 0, 0, style};
    return d;
}

// Rows of the label's box in which every pixel across the text is black.
std::vector<int> black_rows(Canvas& c, const BtnLayout& lay) {
    std::vector<int> rows;
    for (int y = lay.label.top; y < lay.label.bottom; ++y) {
        bool all = true;
        for (int x = lay.text.left; x < lay.text.right && all; ++x) all = c.at(x, y) == kBlack;
        if (all) rows.push_back(y);
    }
    return rows;
}

TEST_F(BtnPieceTest, DoubleByteLabelsAreUnderlinedByHandAndPlugInTextDrawsAsSystemText) {
    const std::string problem = l6test::pinned_problem();
    ASSERT_TRUE(problem.empty()) << problem;
    Build b;
    b.styles = true;
    tk::TkStyle underlined = tk::tk_font_style(5, 1, ED_FACE_UNDERLINE);
    underlined.face = ED_FACE_UNDERLINE;
    b.style_list = {tk::tk_font_style(3, 1), underlined};
    b.defs = {{52, definition_bytes(label_only(5, 0), false)},
              {53, definition_bytes(label_only(3, 0), false)},
              {54, definition_bytes(label_only(3, BTN_S_PLUGIN_TEXT), false)}};
    ASSERT_EQ(open(b), 0);
    const int saved_dbcs = str_dbcs;
    str_dbcs = 1;
    auto draw = [](int number, Canvas& c, BtnLayout* lay) {
        btn_draw(c.dc, btn_make_ref(1, number), "HHH", 0, 0, 0, 100, 32, 1, BTN_DRAW_RESOLVE, nullptr);
        return btn_layout(0, btn_make_ref(1, number), "HHH", 0, pf::RECT{0, 0, 100, 32}, 1, BTN_DRAW_RESOLVE, lay);
    };
    // On a double-byte system the underlined style's font has no underline
    // of its own: one line is drawn by hand across the text, one pixel
    // below the baseline.  Without the underline no row is black across.
    Canvas under(100, 32), plain(100, 32), plugin(100, 32);
    BtnLayout lu, lp, lx;
    ASSERT_EQ(draw(52, under, &lu), 1);
    ASSERT_EQ(draw(53, plain, &lp), 1);
    ASSERT_EQ(draw(54, plugin, &lx), 1);
    str_dbcs = saved_dbcs;
    ASSERT_GT(lu.text.right - lu.text.left, 10);
    EXPECT_EQ(black_rows(under, lu).size(), 1u);
    EXPECT_TRUE(black_rows(plain, lp).empty());
    EXPECT_EQ(under.at(lu.text.left - 1, black_rows(under, lu)[0]), kBack) << "the line spans the text only";
    // A label flagged for the plug-in text interface is drawn with the
    // system's text call, as any other label.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(plugin.at(x, y), plain.at(x, y)) << x << "," << y;
}

// A graphic placed at (100, 50) of two 20 x 20 bands, the second one pixel
// lower: a red square in the first, a blue one in the second.
std::vector<uint8_t> two_bands(bool other) {
    tk::PigBuilder b({100, 50, 120, 91});
    b.fill_on().line_off().fill_color(0xFF0000).rect({104, 54, 116, 66}).fill_color(0x0000FF).rect({104, 75, 116, 87});
    return b.bytes(other);
}

TEST_F(BtnPieceTest, GraphicDefinitionsDrawTheirBandsAndHitTheirShapes) {
    Def d;
    d.flags = BTN_F_GRAPHIC | BTN_F_SHAPES;
    d.width = d.height = 20;
    d.source = 60;
    d.state[0] = Entry{BTN_S_IMAGE | BTN_S_LABEL, 0, 0, {0, 24, 20, 40}};
    d.state[2] = Entry{BTN_S_IMAGE, 1, 0};
    d.state[4] = Entry{BTN_S_IMAGE, 2, 0};   // past the graphic's end
    Build b;
    b.defs = {{52, definition_bytes(d, false)}};
    b.graphics = {tk::TreeGraphic{60, two_bands}};
    // Graphics draw through the presentation palette and the PIG tables.
    ASSERT_EQ(color_init(), 1);
    ASSERT_EQ(pig_utl_init(nullptr), 1);
    ASSERT_EQ(open(b), 0);
    const uint32_t ref = btn_make_ref(1, 52);
    struct Case {
        int state;
        pf::COLORREF centre;
    };
    for (const Case& c : {Case{0, pf::RGB(255, 0, 0)}, Case{2, pf::RGB(0, 0, 255)}, Case{4, kBack}}) {
        SCOPED_TRACE(c.state);
        Canvas canvas(60, 60);
        btn_draw(canvas.dc, ref, nullptr, c.state, 10, 10, 50, 50, 1, BTN_DRAW_RESOLVE, nullptr);
        EXPECT_EQ(canvas.at(20, 20), c.centre);
        EXPECT_EQ(canvas.at(12, 12), c.state == 4 ? kBack : canvas.at(12, 12));
    }
    const pf::RECT r{10, 10, 50, 50};
    EXPECT_EQ(btn_hit_test(ref, 0, r, {20, 20}), 1);   // on the square
    EXPECT_EQ(btn_hit_test(ref, 0, r, {11, 11}), 0);   // inside the image, off its shapes
    EXPECT_EQ(btn_hit_test(ref, 2, r, {20, 20}), 1);   // the second band's square
    EXPECT_EQ(btn_hit_test(ref, 0, r, {15, 40}), 1);   // the label's rectangle
    EXPECT_EQ(btn_hit_test(ref, 0, r, {45, 45}), 0);
    tk::tk_close_running();
    pig_utl_exit();
    color_shutdown();
}

}  // namespace
