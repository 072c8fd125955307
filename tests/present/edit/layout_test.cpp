// Laying out edit records in the pinned font: line breaks, tabs and
// decimal stops, alignment, justified lines, line spacing, the wait
// cursor, relaying from the line before a change, and the line limit.
#include <algorithm>
#include <string>

#include "edfix.h"
#include "shell/therm.h"
#include "testkit/storedtext.h"

namespace {

using namespace edfix;

// Makes edit records from known texts, styles and field widths, lays them out and checks the line
// table that results. A test loads its styles first, since both measuring and layout depend on
// them, turns sample strings into pixel widths with the measuring helper, and then lays a record
// out and reads its lines. The table holds one entry more than there are lines: that closing
// entry's first is the text's length and its top is the text's bottom. The second fixture checks
// break rules on bytes alone, and puts the shared code page and rules back afterwards.
class TextLayout : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // A skip in the base SetUp only returns from the base, so without this test the override
        // would go on and load styles.
        if (IsSkipped()) return;
        load_styles({style(1, 1), style(2, 1)}, {12});
    }

    // The width of a text in style 2 (Arial 12 points) on the screen.
    int width(const std::string& s) {
        pf::HDC dc = pf::GetDC(0);
        const int w = txt_style_text_width(dc, 2, kFile, s.data(), static_cast<int>(s.size()));
        pf::ReleaseDC(0, dc);
        return w;
    }

    // The error check is an EXPECT because an ASSERT can't stand in a function that returns a
    // value.
    EdHandle laid(const std::string& text, int field_width) {
        EdHandle h = make(text, field_width);
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        EXPECT_EQ(ed_layout_error(), 0);
        return h;
    }

    std::vector<int> firsts(EdHandle h) {
        std::vector<int> out;
        for (const EdLine& l : ed_record(h)->lines) out.push_back(l.first);
        return out;
    }
};

TEST_F(TextLayout, AnEmptyTextHasOneLineAtTheLayoutTop) {
    // The two tops differ, 20 and 30, so a first line at 20 shows that lines are placed from the
    // layout rectangle and not from the view.
    const pf::RECT layout = rect(10, 20, 210, 32000), view = rect(10, 30, 210, 130);
    EdHandle h = ed_create(&layout, &view, kFile, 0);
    made.push_back(h);
    const int bottom = ed_recalc_layout(h, 0, nullptr, 0, 0, 0);
    const EditRecord* r = ed_record(h);
    ASSERT_EQ(r->line_count(), 1);
    EXPECT_EQ(r->lines[0].top, 20);
    EXPECT_GT(r->lines[0].baseline, 20);
    EXPECT_EQ(bottom, r->lines[1].top);
    EXPECT_GT(bottom, r->lines[0].baseline);
    EXPECT_EQ(r->first_dirty, ED_DIRTY_NONE);
}

TEST_F(TextLayout, AFinalCrEndsWithAnEmptyLine) {
    // After the CR at 2 an empty line starts at 3, and the closing entry is 3 as well because the
    // text is 3 long.
    EXPECT_EQ(firsts(laid("ab\r", 200)), (std::vector<int>{0, 3, 3}));
    EXPECT_EQ(firsts(laid("ab\rcd", 200)), (std::vector<int>{0, 3, 5}));
    EXPECT_EQ(firsts(laid("ab", 200)), (std::vector<int>{0, 2}));
}

TEST_F(TextLayout, ALongWordIsSplitAndOneCharacterAlwaysFits) {
    const std::string word(40, 'm');
    const int m = width("m");
    // Half a character of slack keeps rounding from deciding whether a fifth m fits, and is too
    // little for a sixth.
    EdHandle h = laid(word, 5 * m + m / 2);
    const std::vector<int> f = firsts(h);
    ASSERT_EQ(f.size(), 9u) << "five characters a line";
    for (size_t i = 0; i + 1 < f.size(); ++i) EXPECT_EQ(f[i], static_cast<int>(5 * i));
    // A field narrower than any character still takes one a line.
    load_styles({style(1, 1), style(2, 1)}, {72});
    ASSERT_GT(width("m"), 40);
    EdHandle narrow = laid("mmm", 30);
    EXPECT_EQ(firsts(narrow), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(TextLayout, SpacesAtASoftBreakStayOnTheLineTheyFollow) {
    const std::string text = "alpha beta   gamma";
    EdHandle h = laid(text, width("alpha beta") + 4);
    // The three spaces at 10 to 12 have only 4 spare pixels to go in, yet they stay on the first
    // line, so the second starts at 13, the g of gamma.
    EXPECT_EQ(firsts(h), (std::vector<int>{0, 13, 18})) << "the next line starts with the next word";
}

TEST_F(TextLayout, ATabWithoutStopsIsASpaceAndATabPastTheLastStopEndsTheLine) {
    const int spaced = width("a b");
    EXPECT_EQ(firsts(laid("a\tb", spaced + 1)).size(), 2u) << "one line when the TAB is as wide as a space";
    EXPECT_EQ(firsts(laid("a\tb", spaced - 1)).size(), 3u);

    tk::TkStyle tabbed = style(2, 1, TXS_TABS);
    tabbed.tabs = {50};
    load_styles({style(1, 1), tabbed}, {12});
    // The first TAB goes to the stop at 50. The second, at 3, finds no stop after it and ends the
    // line, and it is itself the first character of the next one: that line starts at 3, not at
    // the c at 4.
    EXPECT_EQ(firsts(laid("a\tb\tc", 300)), (std::vector<int>{0, 3, 5}));
}

TEST_F(TextLayout, ADecimalStopPutsThePointAtTheStop) {
    tk::TkStyle tabbed = style(2, 1, TXS_TABS);
    tabbed.tabs = {-200};
    load_styles({style(1, 1), tabbed}, {12});
    EdHandle h = laid("\t12.5", 300);
    EditRecord* r = ed_record(h);
    EdParaFormat f;
    ed_paragraph_format_at(r, 0, &f);
    // Hit tests just before and after x 200 land either side of the point.
    auto hit = [&](int x) {
        int w = x - f.left;
        return ed_fit_line(r, &f, 0, 5, 5, ED_FIT_EXACT, &w, f.right - f.left, 5);
    };
    // In "\t12.5" the 2 is at index 2 and the point at 3. An x of 199 falls on the 2 and 201 on
    // the point, so the digits end at the stop.
    EXPECT_EQ(hit(199), 2) << "before the point: after the 1";
    EXPECT_EQ(hit(201), 3) << "past the point";
    EXPECT_EQ(hit(200 - width("12") - 1), 0) << "left of the stop: at the TAB";
}

TEST_F(TextLayout, CentredAndRightAlignedLinesMoveByTheirRoom) {
    const std::string text = "centre me";
    const int w = width(text);
    tk::TkStyle centred = style(2, 1, TXS_ALIGN);
    centred.alignment = 1;
    load_styles({style(1, 1), centred}, {12});
    // The field is 200 pixels wider than the text: a centred line starts at half of that, 100, and
    // a right-aligned one at all of it, 200.
    EdHandle h = laid(text, w + 200);
    EXPECT_EQ(ed_record(h)->lines[0].x, 100);
    tk::TkStyle right = style(2, 1, TXS_ALIGN);
    right.alignment = 2;
    load_styles({style(1, 1), right}, {12});
    EdHandle r = laid(text, w + 200);
    EXPECT_EQ(ed_record(r)->lines[0].x, 200);
}

TEST_F(TextLayout, OnlyLinesInsideAJustifiedParagraphAreSpread) {
    tk::TkStyle justified = style(2, 1, TXS_ALIGN);
    justified.alignment = 3;
    load_styles({style(1, 1), justified}, {12});
    const std::string text = "one two three four five six seven\rshort";
    EdHandle h = laid(text, width("one two three") + 10);
    EditRecord* r = ed_record(h);
    ASSERT_GE(r->line_count(), 4);
    int surplus = 0, gaps = 0;
    EXPECT_EQ(ed_line_spread(r, 0, &surplus, &gaps), 1);
    // The space at the soft break after three is no gap, so three spaces on the line give two
    // gaps.
    EXPECT_EQ(gaps, 2);
    EXPECT_EQ(surplus, width("one two three") + 10 - width("one two three"));
    const int last_of_paragraph = ed_line_of_position(r, 30);
    EXPECT_EQ(ed_line_spread(r, last_of_paragraph, &surplus, &gaps), 0) << "ends with CR";
    EXPECT_EQ(ed_line_spread(r, r->line_count() - 1, &surplus, &gaps), 0) << "the text's last line";
}

TEST_F(TextLayout, JustifiedIncrementsShareTheSurplusWithoutOverflow) {
    // C(k) = ((surplus * 1024 / n) * k + 512) / 1024; the last gap takes the rest.
    int sum = 0;
    // With 10 pixels and 3 gaps, 10 * 1024 / 3 is 3413. C(1) is 3925 / 1024 = 3 and C(2) is 7338 /
    // 1024 = 7, so the increments are 3, then 7 - 3 = 4, then the remaining 3.
    for (int k = 1; k <= 3; ++k) sum += ed_justify_increment(10, 3, k);
    EXPECT_EQ(sum, 10);
    EXPECT_EQ(ed_justify_increment(10, 3, 1), 3);
    EXPECT_EQ(ed_justify_increment(10, 3, 2), 4);
    EXPECT_EQ(ed_justify_increment(10, 3, 3), 3);
    // A long line's products pass 32 bits.
    const int surplus = 30000, n = 4000;
    int64_t total = 0;
    for (int k = 1; k <= n; ++k) {
        // Here the share is 30000 * 1024 / 4000 = 7680, or 7.5 pixels a gap, so the rounded
        // increments alternate: C(1) is 8 and C(2) is 15, giving 8 and then 7.
        const int inc = ed_justify_increment(surplus, n, k);
        ASSERT_GE(inc, 0);
        total += inc;
    }
    EXPECT_EQ(total, surplus);
}

TEST_F(TextLayout, OneAndAHalfSpacingUsesHalfLines) {
    // A font whose stored pixel metrics are ascent 12 and descent 4.
    tk::TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    tk::TkStoredFont f;
    f.flags = 0x10;
    f.pixel_size = 16;
    f.px_ascent = 12;
    f.px_descent = 4;
    f.px_leading = 0;
    t.fonts = {f};
    t.styles = {style(1, 1), style(2, 1)};
    const std::vector<uint8_t> bytes = tk::tk_style_table(t, false);
    ASSERT_EQ(txt_read_style_table(kFile, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EdHandle h = make("a\rb\rc", 200);
    EditRecord* r = ed_record(h);
    // keep_metrics goes together with an origin of 2: the layout then takes ascent 12 and descent
    // 4 from the table, and the sums below rest on that.
    r->keep_metrics = 1;
    r->origin = 2;   // stored metrics of the other platform
    r->line_spacing = 0x7001;
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    EXPECT_EQ(r->lines[1].top - r->lines[0].top, 24) << "3 half lines of (12 + 4) / 2";
    EXPECT_EQ(r->lines[0].baseline - r->lines[0].top, 12);
    // A small plain value counts extra pixels, where 0x7001 counts half lines. Writing the field
    // marks nothing as changed, so the layout is asked for in full again.
    r->line_spacing = 3;
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    EXPECT_EQ(r->lines[1].top - r->lines[0].top, 19) << "12 + 4 and 3 pixels";
}

int g_restored = 0;

TEST_F(TextLayout, LongTextsShowTheWaitCursorWhileLaidOutWhole) {
    g_restored = 0;
    waitcurs_set_restore([] { ++g_restored; });
    std::string text;
    while (text.size() < 6000) text += "word ";
    EdHandle big = make(text, 300);
    ed_recalc_layout(big, 0, nullptr, 0, 1, 0);
    EXPECT_EQ(g_restored, 1);
    EdHandle small = make(text.substr(0, 4000), 300);
    ed_recalc_layout(small, 0, nullptr, 0, 1, 0);
    EXPECT_EQ(g_restored, 1);
    // An edit of the long text lays out from its line: no wait cursor.
    ed_record(big)->sel_start = ed_record(big)->sel_end = 5000;
    ed_insert_text(big, "x", 1);
    ed_recalc_layout(big, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(g_restored, 1);
    // The callback is shared state, so it is taken out before later tests lay out long texts.
    waitcurs_set_restore(nullptr);
}

TEST_F(TextLayout, AnEditRelaysFromTheLineBefore) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "some words here ";
    EdHandle h = laid(text, width("some words here ") + 4);
    EditRecord* r = ed_record(h);
    ASSERT_GE(r->line_count(), 10);
    const int line = 6;
    const int at = r->lines[static_cast<size_t>(line)].first + 2;
    // A mark on the lines that must not be laid out again.
    r->lines[0].x = r->lines[4].x = -999;
    r->sel_start = r->sel_end = static_cast<int16_t>(at);
    ed_insert_text(h, "x", 1);
    pf::RECT changed{};
    ed_recalc_layout(h, 0, &changed, 0, 0, 0);
    EXPECT_EQ(r->lines[0].x, -999);
    EXPECT_EQ(r->lines[4].x, -999);
    EXPECT_NE(r->lines[5].x, -999);
    EXPECT_EQ(changed.top, r->lines[5].top) << "from the line before the change";
    EXPECT_EQ(changed.bottom, r->lines.back().top);
}

TEST_F(TextLayout, TooManyLinesKeepTheOldTable) {
    EdHandle ok = laid(std::string(4679, '\r'), 200);
    EXPECT_EQ(ed_record(ok)->line_count(), 4680);
    EdHandle h = laid("short", 200);
    // Kept to compare with: a failed layout returns the old bottom, an ordinary looking value, so
    // a caller has to ask ed_layout_error.
    const int bottom = ed_record(h)->lines.back().top;
    ed_record(h)->sel_start = ed_record(h)->sel_end = 5;
    ed_insert_text(h, std::string(4681, '\r').data(), 4681);   // 4682 lines
    EXPECT_EQ(ed_recalc_layout(h, 0, nullptr, 0, 0, 0), bottom);
    EXPECT_EQ(ed_layout_error(), ED_LAYOUT_TOO_MANY);
    EXPECT_EQ(ed_record(h)->line_count(), 1) << "the old table is back";
}

// A layout measures with each run's advances kept for the whole layout;
// fitting a line alone measures every piece with a font made for it.  Both
// must break every line at the same place and start it at the same x.
TEST_F(TextLayout, EachLineIsWhereFittingItAloneBreaksIt) {
    tk::TkStyle bold = style(3, 2, 0x01);
    bold.face = 1;
    tk::TkStyle tabbed = style(4, 1, TXS_TABS);
    tabbed.tabs = {40, -120};
    tk::TkStyle justified = style(5, 1, TXS_ALIGN);
    justified.alignment = 3;
    tk::TkStyle centred = style(6, 2, TXS_ALIGN);
    centred.alignment = 1;
    tk::TkStyle right = style(7, 1, TXS_ALIGN | TXS_INDENT);
    right.alignment = 2;
    right.indent = -10;
    load_styles({style(1, 1), style(2, 1), bold, tabbed, justified, centred, right}, {12, 18});
    struct Case {
        const char* what;
        std::string text;
        std::vector<EdRun> runs;   // first, raise, style, flags
        int width;
    };
    const tk::TkStoredText sample = tk::tk_sample_text(3000, 150);
    std::vector<EdRun> sample_runs;
    for (const tk::TkTextRun& run : sample.runs) sample_runs.push_back(EdRun{static_cast<int16_t>(run.first), 0, run.style, 0});
    std::vector<EdRun> hidden_runs = sample_runs;
    hidden_runs[1].flags = ED_RUN_HIDDEN;
    const std::string words = "the quick brown fox jumps over the lazy dog and keeps on running far away";
    const Case cases[] = {
        {"one style", words, {{0, 0, 2, 0}}, 120},
        {"styles changing inside words", words, {{0, 0, 2, 0}, {6, 0, 3, 0}, {12, 0, 2, 0}, {33, 0, 3, 0}}, 130},
        {"a hidden run takes no width", words, {{0, 0, 2, 0}, {4, 0, 3, ED_RUN_HIDDEN}, {20, 0, 2, 0}}, 110},
        {"runs of equal starts", words, {{0, 0, 2, 0}, {10, 0, 3, 0}, {10, 0, 2, 0}}, 100},
        {"spaces at breaks and a long word", "a    bbbbbbbbbbbbbbbbbbbbbbbbbbbb   cc  \rdd", {{0, 0, 3, 0}}, 60},
        {"tabs and a decimal stop", "x\t1.5 and\tmore 12.75\tend\t\tpast", {{0, 0, 4, 0}}, 200},
        {"tabs without stops", "a\tb\tc words\there", {{0, 0, 2, 0}, {5, 0, 3, 0}}, 50},
        {"justified paragraphs", words + "\r" + words, {{0, 0, 5, 0}, {40, 0, 3, 0}, {50, 0, 5, 0}}, 140},
        {"centred and right with a hanging indent", words + "\r" + words, {{0, 0, 6, 0}, {76, 0, 7, 0}}, 170},
        {"paragraphs going back and forth between formats", words + "\r" + words + "\r" + words + "\r" + words,
         {{0, 0, 2, 0}, {76, 0, 6, 0}, {152, 0, 2, 0}, {228, 0, 6, 0}}, 170},
        {"the sample text", sample.text, sample_runs, 150},
        {"the sample text with a hidden run", sample.text, hidden_runs, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdHandle h = make(c.text, c.width);
        EditRecord* r = ed_record(h);
        r->runs = c.runs;
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        ASSERT_EQ(ed_layout_error(), 0);
        ASSERT_GT(r->line_count(), 1);
        for (int i = 0; i < r->line_count(); ++i) {
            const EdLine& l = r->lines[static_cast<size_t>(i)];
            // After a final CR the last line is empty and starts at the text's end, so there is
            // nothing to fit.
            if (l.first >= r->length()) break;
            // A paragraph keeps the format of the style it starts in.
            const size_t cr = l.first > 0 ? r->text.rfind(ED_CR, l.first - 1u) : std::string::npos;
            EdParaFormat f;
            // cr + 1 is the paragraph's first character, and 0 stands in when no CR comes before
            // the line. The guard on l.first above matters: at 0 the subtraction would wrap and
            // rfind would search the whole text.
            ed_paragraph_format_at(r, cr == std::string::npos ? 0 : static_cast<int>(cr) + 1, &f);
            const bool para = l.first == 0 || r->text[l.first - 1u] == ED_CR;
            // Only a paragraph's first line takes the indent. With -10 it gains room: 170 - (-10)
            // = 180.
            const int usable = f.right - f.left - (para ? f.indent : 0);
            // width goes in as the room on the line and comes back as what is left over, which the
            // alignment below shares out. It hides the fixture's width().
            int width = usable;
            const int next = ed_fit_line(r, &f, l.first, r->length() - l.first, r->length() - l.first, 0, &width, usable, 0);
            EXPECT_EQ(r->lines[static_cast<size_t>(i) + 1].first, next) << "line " << i;
            int x = f.left + (para ? f.indent : 0);
            if (f.alignment == 1) x += width / 2;
            // With a hanging indent of -10 and edges at 0 and 170, a 100 pixel first line has 80
            // left over and starts at -10 + 80 - 10 = 60; a later one has 70 and starts at 70 - 10
            // = 60. Both end at 160.
            if (f.alignment == 2) x += width + std::min(f.indent, 0);
            EXPECT_EQ(l.x, x) << "line " << i;
        }
    }
}

// ---- multi-byte break rules ----

class TextLayoutDbcs : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        str_set_code_page(932);
        str_init(7, 0);
    }
    // The code page and the rules outlive the test, so both go back here, or later single-byte
    // tests would read their text as 932.
    void TearDown() override {
        ed_reset_break_rules();
        str_set_code_page(1252);
        str_init(7, 0);
        EditTest::TearDown();
    }
};

// Shift-JIS: hiragana a, i, u; the ideographic comma; corner brackets.
const char kA[] = "\x82\xa0", kI[] = "\x82\xa2", kU[] = "\x82\xa4", kComma[] = "\x81\x41";
const char kOpen[] = "\x81\x75", kClose[] = "\x81\x76";

TEST_F(TextLayoutDbcs, RulesForbidBreaksBeforeMarksAndInsidePairs) {
    const char* const rules[6] = {kComma, nullptr, kOpen, nullptr, kOpen, kClose};
    ed_set_break_rules(rules);
    EXPECT_EQ(ed_break_allowed(kA, kI, ED_STEP_RULES), 1) << "kana may break anywhere";
    EXPECT_EQ(ed_break_allowed(kA, kComma, ED_STEP_RULES), 0) << "a comma may not begin a line";
    EXPECT_EQ(ed_break_allowed(kA, kComma, 0), 1) << "without the rules";
    EXPECT_EQ(ed_break_allowed(kOpen, kA, ED_STEP_RULES), 0) << "an opening bracket may not end a line";
    EXPECT_EQ(ed_break_allowed("a", "b", 0), 0) << "single-byte letters are one word";

    // By bytes: a at 0, the comma at 2, i at 4, u at 6, a space at 8, x at 9. A step over one kana
    // is 2 bytes, and 4 where the comma has to stay with the kana before it.
    const std::string text = std::string(kA) + kComma + kI + kU + " x";
    const int end = static_cast<int>(text.size());
    EXPECT_EQ(ed_step_word(text.c_str(), 0, end, ED_STEP_RULES), 4) << "over the comma that may not begin";
    EXPECT_EQ(ed_step_word(text.c_str(), 4, end, ED_STEP_RULES), 6);
    // The step over u ends at 8, and ED_STEP_SPACES_AFTER takes it past the space to 9.
    EXPECT_EQ(ed_step_word(text.c_str(), 6, end, ED_STEP_RULES | ED_STEP_SPACES_AFTER), 9);
    EXPECT_EQ(ed_step_word_back(text.c_str(), 4, end, 0, ED_STEP_RULES), 0);
}

TEST_F(TextLayoutDbcs, WithoutRuleStringsThereAreNoRules) {
    const char* const none[6] = {};
    ed_set_break_rules(none);
    // The flag alone forbids nothing: the same pairs are refused in the test above, where the
    // strings are set.
    EXPECT_EQ(ed_break_allowed(kA, kComma, ED_STEP_RULES), 1);
    EXPECT_EQ(ed_break_allowed(kOpen, kA, ED_STEP_RULES), 1);
}

}  // namespace
