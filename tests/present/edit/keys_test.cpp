// The interactive side of edit records: the key table, typed characters,
// word boundaries, mouse selection, the highlight that inverts only what
// changed, the caret, activation and the attributes at the selection.
#include "drawfix.h"
#include "platform/ui/caret.h"
#include "platform/ui/imm.h"
#include "present/edscroll.h"
#include "present/edsel.h"

namespace keys_t {

using namespace drawfix;

constexpr uint32_t V = ED_KEY_VIRTUAL, S = ED_KEY_SHIFT, C = ED_KEY_CTRL;
constexpr pf::COLORREF kWhite = pf::RGB(255, 255, 255), kBlack = pf::RGB(0, 0, 0);

class EditKeys : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (IsSkipped()) return;
        load_styles({style(1, 1), style(2, 1), style(3, 2, TXS_FACE_MASK), style(4, 1, TXS_COLOR)}, {12, 18});
        ed_reset_typing();
    }
    void TearDown() override {
        ed_reset_typing();
        pf::caret_reset();
        DrawTest::TearDown();
    }
    void select(EdHandle h, int s, int e) {
        EditRecord* r = ed_record(h);
        r->sel_start = static_cast<int16_t>(s);
        r->sel_end = static_cast<int16_t>(e);
    }
    std::pair<int, int> sel(EdHandle h) { return {ed_record(h)->sel_start, ed_record(h)->sel_end}; }
};

TEST_F(EditKeys, MovementKeys) {
    struct Case {
        const char* name;
        int start, end;
        std::vector<uint32_t> keys;
        int want_start, want_end;
    };
    // "alpha beta, gamma" on one line.
    const Case cases[] = {
        {"Left from a selection leaves its start", 4, 9, {V | ED_VK_LEFT}, 3, 3},
        {"Right from a selection leaves its end", 4, 9, {V | ED_VK_RIGHT}, 10, 10},
        {"Shift+Right twice", 5, 5, {V | S | ED_VK_RIGHT, V | S | ED_VK_RIGHT}, 5, 7},
        {"then Shift+Left", 5, 5, {V | S | ED_VK_RIGHT, V | S | ED_VK_RIGHT, V | S | ED_VK_LEFT}, 5, 6},
        {"Shift+Left past the anchor", 5, 5, {V | S | ED_VK_LEFT, V | S | ED_VK_LEFT}, 3, 5},
        {"Home", 8, 8, {V | ED_VK_HOME}, 0, 0},
        {"End", 3, 3, {V | ED_VK_END}, 17, 17},
        {"Shift+End", 3, 3, {V | S | ED_VK_END}, 3, 17},
        {"Ctrl+Right to the next word", 1, 1, {V | C | ED_VK_RIGHT}, 6, 6},
        {"Ctrl+Right over punctuation", 6, 6, {V | C | ED_VK_RIGHT}, 12, 12},
        {"Ctrl+Right from the last word ends the text", 13, 13, {V | C | ED_VK_RIGHT}, 17, 17},
        {"Ctrl+Left to the word start", 9, 9, {V | C | ED_VK_LEFT}, 6, 6},
        {"Ctrl+Left over spaces", 12, 12, {V | C | ED_VK_LEFT}, 6, 6},
        {"Ctrl+Left at a word start", 6, 6, {V | C | ED_VK_LEFT}, 0, 0},
        {"Ctrl+Home", 9, 9, {V | C | ED_VK_HOME}, 0, 0},
        {"Shift+Ctrl+Left", 9, 9, {V | S | C | ED_VK_LEFT}, 6, 9},
        {"a character is no key", 4, 4, {'a'}, 4, 4},
        {"Page Down without a scroll record", 4, 4, {V | ED_VK_NEXT}, 4, 4},
    };
    for (const Case& c : cases) {
        EdHandle h = text_at("alpha beta, gamma", pf::RECT{0, 0, 300, 100}, 1);
        select(h, c.start, c.end);
        for (uint32_t k : c.keys) EXPECT_EQ(ed_handle_edit_key(h, 0, k), 0) << c.name;
        EXPECT_EQ(sel(h), std::make_pair(c.want_start, c.want_end)) << c.name;
    }
}

TEST_F(EditKeys, BackspaceAndDelete) {
    struct Case {
        const char* name;
        int start, end;
        uint32_t key;
        int result;
        const char* text;
        int caret;
    };
    const Case cases[] = {
        {"Backspace at 0", 0, 0, ED_BACKSPACE, 0, "abcd", 0},
        {"Delete at the end", 4, 4, V | ED_VK_DELETE, 0, "abcd", 4},
        {"Backspace", 2, 2, ED_BACKSPACE, 1, "acd", 1},
        {"Delete", 2, 2, V | ED_VK_DELETE, 1, "abd", 2},
        {"Backspace over a selection", 1, 3, ED_BACKSPACE, 1, "ad", 1},
        {"Delete over a selection", 1, 3, V | ED_VK_DELETE, 1, "ad", 1},
        {"a virtual 8 is no Backspace", 2, 2, V | 8, 0, "abcd", 2},
    };
    for (const Case& c : cases) {
        EdHandle h = text_at("abcd", pf::RECT{0, 0, 300, 100}, 1);
        select(h, c.start, c.end);
        EXPECT_EQ(ed_handle_edit_key(h, 0, c.key), c.result) << c.name;
        EXPECT_EQ(text_of(h), c.text) << c.name;
        EXPECT_EQ(sel(h), std::make_pair(c.caret, c.caret)) << c.name;
    }
}

TEST_F(EditKeys, UpAndDownKeepTheColumnAndHomeEndTakeTheLine) {
    EdHandle h = text_at("one two\rthree four\rfive six", pf::RECT{0, 0, 300, 100}, 1);
    const EditRecord* r = ed_record(h);
    ASSERT_EQ(r->line_count(), 3);
    select(h, 11, 11);   // "thr|ee"
    EXPECT_EQ(ed_handle_edit_key(h, 0, V | ED_VK_UP), 0);
    pf::RECT from{}, to{};
    const int up = r->sel_start;
    EXPECT_EQ(ed_line_of_position(r, up), 0);
    ed_point_of_position(ed_record(h), up, &to, 0);
    ed_point_of_position(ed_record(h), 11, &from, 0);
    EXPECT_LE(std::abs(to.left - from.left), width("w")) << "the nearest character at the same x";
    ed_handle_edit_key(h, 0, V | ED_VK_DOWN);
    ed_handle_edit_key(h, 0, V | ED_VK_DOWN);
    EXPECT_EQ(ed_line_of_position(r, r->sel_start), 2);
    ed_handle_edit_key(h, 0, V | ED_VK_DOWN);
    EXPECT_EQ(ed_line_of_position(r, r->sel_start), 2) << "clamped to the last line";
    select(h, 11, 11);
    ed_handle_edit_key(h, 0, V | ED_VK_HOME);
    EXPECT_EQ(sel(h), std::make_pair(8, 8));
    select(h, 11, 11);
    ed_handle_edit_key(h, 0, V | ED_VK_END);
    EXPECT_EQ(sel(h), std::make_pair(18, 18)) << "before the line's CR";
}

TEST_F(EditKeys, PageDownScrollsAndTakesTheFirstVisibleLine) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r";
    EdHandle h = text_at(text, pf::RECT{0, 0, 200, 1000}, 1);
    EditRecord* r = ed_record(h);
    const int total = r->lines.back().top - r->lines.front().top;
    r->view.bottom = total;
    ed_create_scroll(h, 60 - total, 0, 0);
    r->scrolling = 1;
    ed_handle_edit_key(h, 0, V | ED_VK_NEXT);
    const int first = ed_first_visible_line(r);
    EXPECT_GT(first, 0) << "scrolled by a page";
    const int start = r->lines[static_cast<size_t>(first)].first;
    EXPECT_EQ(sel(h), std::make_pair(start, start));
    EXPECT_GT(ed_get_scroll_pos(h), 0);
}

TEST_F(EditKeys, TypedCharacters) {
    EdHandle h = text_at("ab", pf::RECT{0, 0, 300, 100}, 1);
    select(h, 1, 1);
    struct Case {
        int byte, taken;
    };
    const Case cases[] = {{'x', 1}, {'\t', 1}, {'\r', 1}, {0x1B, 0}, {127, 0}, {7, 0}, {0xE9, 1}};
    std::string want = "a";
    for (const Case& c : cases) {
        EXPECT_EQ(ed_type_char(h, 0, c.byte), c.taken) << c.byte;
        if (c.taken) want.push_back(static_cast<char>(c.byte));
    }
    EXPECT_EQ(text_of(h), want + "b");
    select(h, 0, 2);
    ed_type_char(h, 0, 'Z');
    EXPECT_EQ(text_of(h).substr(0, 2), "Z\t") << "typing replaces the selection";
}

TEST_F(EditKeys, ATwoByteCharacterIsInsertedOnceAfterItsTrailByte) {
    str_set_code_page(932);
    str_init(7, 0);
    EdHandle h = text_at("ab", pf::RECT{0, 0, 300, 100}, 1);
    select(h, 1, 1);
    EXPECT_EQ(ed_type_char(h, 0, 0x82), 1);
    EXPECT_EQ(text_of(h), "ab") << "the lead byte waits";
    EXPECT_EQ(ed_type_char(h, 0, 0xA0), 1);
    EXPECT_EQ(text_of(h), "a\x82\xa0"
                          "b");
    EXPECT_EQ(sel(h), std::make_pair(3, 3));
    EXPECT_EQ(ed_handle_edit_key(h, 0, ED_BACKSPACE), 1);
    EXPECT_EQ(text_of(h), "ab") << "one character back";
    str_set_code_page(1252);
    str_init(7, 0);
}

TEST_F(EditKeys, WordBoundariesOfBothKinds) {
    EdHandle h = text_at("say, hi there", pf::RECT{0, 0, 300, 100}, 1);
    const EditRecord* r = ed_record(h);
    struct Case {
        int p, forward, kind, want;
    };
    const Case cases[] = {
        {1, 0, ED_WORD_SPACES, 0}, {1, 1, ED_WORD_SPACES, 4},   // "say," is one kind-1 word
        {1, 1, ED_WORD_PUNCT, 3},  {3, 0, ED_WORD_PUNCT, 3},    // the comma stops kind 0
        {4, 0, ED_WORD_SPACES, 4}, {4, 1, ED_WORD_SPACES, 5},   // a space: itself
        {5, 0, ED_WORD_PUNCT, 5},  {4, 0, ED_WORD_PUNCT, 3},    // space after a comma: both non-word
        {13, 0, ED_WORD_SPACES, 8}, {13, 1, ED_WORD_SPACES, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ed_word_boundary(r, c.p, c.forward, c.kind), c.want) << c.p << " " << c.forward << " " << c.kind;
    EXPECT_EQ(match_is_punct(","), 1);
    EXPECT_EQ(match_is_punct("a"), 0);
    EXPECT_EQ(match_is_punct(" "), 0);
}

// ---- drawing: selection, highlight and caret ----

class EditKeysDrawn : public EditKeys {
protected:
    int x_of(EdHandle h, int p) {
        pf::RECT at{};
        ed_point_of_position(ed_record(h), p, &at, 0);
        return at.left;
    }
    // Whether the column just right of position p (in the line's middle)
    // is inverted on a white canvas.
    bool dark(const Canvas& c, EdHandle h, int p) {
        const EditRecord* r = ed_record(h);
        return c.at(x_of(h, p) + 1, (r->lines[0].top + r->lines[1].top) / 2) == kBlack;
    }
};

TEST_F(EditKeysDrawn, AnInactiveFieldSelectsAllWithoutDrawing) {
    Canvas c(200, 40);
    EdHandle h = text_at("hello", pf::RECT{0, 0, 200, 40}, 1);
    ed_set_selection(h, c.dc, 0, 32767);
    EXPECT_EQ(sel(h), std::make_pair(0, 5)) << "the whole text";
    EXPECT_EQ(c.count(kWhite, 0, 0, 200, 40), 200 * 40);
    ed_set_selection(h, c.dc, 3, 1);
    EXPECT_EQ(sel(h), std::make_pair(3, 3)) << "the end is never before the start";
}

TEST_F(EditKeysDrawn, AChangedSelectionInvertsOnlyWhatDiffers) {
    Canvas c(300, 40);
    EdHandle h = text_at("abcdefghij", pf::RECT{0, 0, 300, 40}, 1);
    ed_set_selection(h, c.dc, 2, 5);
    ed_activate(h, c.dc, 1);
    EXPECT_TRUE(dark(c, h, 2) && dark(c, h, 4));
    EXPECT_FALSE(dark(c, h, 5));
    ed_set_selection(h, c.dc, 2, 8);
    for (int p : {2, 3, 4, 5, 6, 7}) EXPECT_TRUE(dark(c, h, p)) << p;
    EXPECT_FALSE(dark(c, h, 1));
    EXPECT_FALSE(dark(c, h, 8));
    ed_set_selection(h, c.dc, 4, 6);
    for (int p : {4, 5}) EXPECT_TRUE(dark(c, h, p)) << p;
    for (int p : {2, 3, 6, 7}) EXPECT_FALSE(dark(c, h, p)) << p;
    ed_set_selection(h, c.dc, 7, 9);   // apart: the old one goes, the new one comes
    for (int p : {4, 5}) EXPECT_FALSE(dark(c, h, p)) << p;
    for (int p : {7, 8}) EXPECT_TRUE(dark(c, h, p)) << p;
    ed_activate(h, c.dc, 0);
    EXPECT_EQ(c.count(kWhite, 0, 0, 300, 40), 300 * 40) << "deactivation takes the highlight away";
}

TEST_F(EditKeysDrawn, MouseSelection) {
    struct Case {
        const char* name;
        int start, end;     // selection before
        int click;          // character position clicked (its left edge + 1)
        int extend, word;
        int want_start, want_end;
    };
    // "one two three four"
    const Case cases[] = {
        {"a click places the caret", 0, 0, 5, 0, 0, 5, 5},
        {"extend before the middle moves the start", 4, 13, 6, 1, 0, 6, 13},
        {"extend after the middle moves the end", 4, 13, 10, 1, 0, 4, 10},
        {"extend at the middle moves the start", 4, 12, 8, 1, 0, 8, 12},
        {"a word click selects the word", 0, 0, 9, 0, 1, 8, 13},
        {"extend in word mode to a word end", 4, 7, 15, 1, 1, 4, 18},
    };
    for (const Case& c : cases) {
        EdHandle h = text_at("one two three four", pf::RECT{0, 0, 300, 40}, 1);
        select(h, c.start, c.end);
        ed_mouse_down(h, 0, x_of(h, c.click) + 1, 5, c.extend, c.word);
        EXPECT_EQ(sel(h), std::make_pair(c.want_start, c.want_end)) << c.name;
    }
}

TEST_F(EditKeysDrawn, AWordModeDragGrowsByWholeWords) {
    EdHandle h = text_at("one two three four", pf::RECT{0, 0, 300, 40}, 1);
    ed_mouse_down(h, 0, x_of(h, 5) + 1, 5, 0, 1);
    EXPECT_EQ(sel(h), std::make_pair(4, 7));
    ed_mouse_drag(h, 0, x_of(h, 10) + 1, 5);
    EXPECT_EQ(sel(h), std::make_pair(4, 13)) << "to the end of the word dragged over";
    ed_mouse_drag(h, 0, x_of(h, 1) + 1, 5);
    EXPECT_EQ(sel(h), std::make_pair(0, 7)) << "back before the anchor: to the word's start";
    ed_mouse_down(h, 0, x_of(h, 2) + 1, 5, 0, 0);
    ed_mouse_drag(h, 0, x_of(h, 9) + 1, 5);
    EXPECT_EQ(sel(h), std::make_pair(2, 9)) << "character mode";
}

TEST_F(EditKeysDrawn, TheCaret) {
    Canvas c(300, 60);
    EdHandle h = text_at("abcdef", pf::RECT{10, 10, 200, 40}, 1);
    const EditRecord* r = ed_record(h);
    ed_set_selection(h, c.dc, 3, 3);
    ed_activate(h, c.dc, 1);
    pf::POINT at{};
    ASSERT_TRUE(pf::GetCaretPos(&at));
    EXPECT_EQ(at.x, x_of(h, 3));
    EXPECT_EQ(at.y, r->lines[0].top);
    EXPECT_EQ(ed_caret_window(), window);
    EXPECT_EQ(r->caret_shown, 1);
    ed_set_selection(h, c.dc, 2, 4);
    EXPECT_FALSE(pf::GetCaretPos(&at)) << "no caret with a selection";
    EXPECT_EQ(r->caret_shown, 0);
    pf::SetWindowOrgEx(c.dc, 5, 7, nullptr);
    ed_set_selection(h, c.dc, 1, 1);
    ASSERT_TRUE(pf::GetCaretPos(&at));
    EXPECT_EQ(at.x, x_of(h, 1) - 5) << "moved by the window origin";
    EXPECT_EQ(at.y, r->lines[0].top - 7);
    pf::SetWindowOrgEx(c.dc, 0, 0, nullptr);
    ed_record(h)->view.left = x_of(h, 2);
    ed_update_caret(h, c.dc);
    EXPECT_FALSE(pf::GetCaretPos(&at)) << "outside the view";
    ed_record(h)->view.left = 10;
    ed_update_caret(h, c.dc);
    EXPECT_TRUE(pf::GetCaretPos(&at));
    ed_activate(h, c.dc, 0);
    EXPECT_FALSE(pf::GetCaretPos(&at)) << "only while active";
}

TEST_F(EditKeysDrawn, ActivationLaysOutAForeignTextAnew) {
    EdHandle h = text_at("abc", pf::RECT{0, 0, 200, 40}, 1);
    EditRecord* r = ed_record(h);
    r->origin = 2;
    r->first_dirty = ED_DIRTY_NONE;
    ed_activate(h, 0, 1);
    EXPECT_EQ(r->origin, 1);
    EXPECT_EQ(r->first_dirty, ED_DIRTY_ALL);
}

TEST_F(EditKeysDrawn, TheTextInputFollowsActivationOnADoubleByteCodePage) {
    pf::HeadlessBackend* b = pf::backend_headless();
    ASSERT_NE(b, nullptr);
    b->clear_text_input_log();
    EdHandle h = text_at("abc", pf::RECT{0, 0, 200, 40}, 1);
    ed_activate(h, 0, 1);
    EXPECT_TRUE(b->text_input_log().empty()) << "a single-byte code page leaves it alone";
    str_set_code_page(932);
    str_init(7, 0);
    ed_activate(h, 0, 0);
    ed_activate(h, 0, 1);
    EXPECT_EQ(b->text_input_log(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(pf::imm_text_input_on());
    str_set_code_page(1252);
    str_init(7, 0);
    pf::imm_reset();
}

TEST_F(EditKeysDrawn, AttributeMasksOverUniformAndMixedRuns) {
    EdHandle h = text_at("plain bold blue", pf::RECT{0, 0, 300, 40}, 1);
    restyle(h, 6, 10, 3);    // 18 points, every face bit given
    restyle(h, 11, 15, 4);   // colour given
    struct Case {
        const char* name;
        int start, end;
        uint32_t lost;   // bits that must be gone
        int16_t size;
    };
    const Case cases[] = {
        {"a caret", 2, 2, 0, 12},
        {"uniform", 0, 4, 0, 12},
        {"inside the bold run", 7, 9, 0, 18},
        {"plain into bold: size and faces differ", 2, 8, TXS_SIZE | TXS_FACE_MASK, 12},
        {"bold into blue", 8, 13, TXS_SIZE | TXS_FACE_MASK | TXS_COLOR, 18},
    };
    for (const Case& c : cases) {
        select(h, c.start, c.end);
        ed_record(h)->anchor[0] = static_cast<int16_t>(c.start);
        EdCharAttrs chars;
        EdParaAttrs para;
        EdFieldAttrs field;
        const uint32_t mask = ed_get_selection_attrs(h, &chars, &para, &field);
        EXPECT_EQ(mask, ED_ATTRS_ALL & ~c.lost) << c.name;
        EXPECT_EQ(chars.size, c.size) << c.name;
        EXPECT_STREQ(chars.font, "Arial") << c.name;
        EXPECT_EQ(field.draw_mode, 1) << c.name;
    }
    select(h, 8, 13);
    ed_record(h)->anchor[0] = 13;   // the anchor is the end: the last character answers
    EdCharAttrs chars;
    ed_get_selection_attrs(h, &chars, nullptr, nullptr);
    EXPECT_EQ(chars.size, 12);
}

}  // namespace keys_t
