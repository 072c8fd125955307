// Drawing edit records in the pinned font: the draw modes over a pattern,
// styles and fonts, tabs and alignment, range marks (golden images with
// pixels checked by the rules), and hit testing and caret points.
#include "drawfix.h"

namespace {

using namespace drawfix;

constexpr pf::COLORREF kRed = pf::RGB(200, 0, 0), kGreen = pf::RGB(0, 160, 0), kBlue = pf::RGB(0, 0, 255);
constexpr pf::COLORREF kYellow = pf::RGB(255, 255, 0), kCyan = pf::RGB(0, 255, 255), kWhite = pf::RGB(255, 255, 255);
constexpr pf::COLORREF kMagenta = pf::RGB(255, 0, 255), kBlack = pf::RGB(0, 0, 0), kMint = pf::RGB(160, 255, 160);

// Flips the 24 colour bits, so red (200, 0, 0) becomes (55, 255, 255) and green (0, 160, 0)
// becomes (255, 95, 255). Neither result equals another colour of the palette, so inverted pixels
// can be counted on their own.
pf::COLORREF inverted(pf::COLORREF c) { return c ^ 0xFFFFFF; }

// Loads a two-style table before each test. Text that is not restyled is expected in style 2, here
// blue; a test that needs other styles calls load_styles again with its own style 2.
class TextDraw : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the style loading would still run.
        if (IsSkipped()) return;
        tk::TkStyle plain = style(2, 1, TXS_COLOR);
        plain.color = kBlue;
        load_styles({style(1, 1), plain}, {12});
    }

    // Vertical stripes four pixels wide, red and green.
    void stripes(Canvas& c) {
        // The pattern repeats every 8 pixels. A canvas width that is a multiple of 8, such as 384,
        // is covered exactly, with no white left between or after the stripes.
        for (int x = 0; x < c.w; x += 8) {
            c.fill_rect(x, 0, x + 4, c.h, kRed);
            c.fill_rect(x + 4, 0, x + 8, c.h, kGreen);
        }
    }
};

TEST_F(TextDraw, ModesZeroToFiveOverAPattern) {
    Canvas c(384, 28);
    stripes(c);
    pf::SetBkColor(c.dc, kCyan);   // the DC's background: the cells of opaque text
    for (int mode = 0; mode <= 5; ++mode) {
        // Each mode gets its own 64-pixel slot with a 2-pixel margin, so mode 3 has the view from
        // 194 to 254. As 64 is a multiple of 8, the stripes have the same phase in every slot.
        EdHandle h = text_at("Ab", pf::RECT{mode * 64 + 2, 2, mode * 64 + 62, 26}, mode);
        // The view's background differs from the DC's cyan, so a filled pixel tells which of the
        // two colours a mode used.
        ed_record(h)->background = kYellow;
        ed_draw(h, c.dc, nullptr);
    }
    const int tw = width("Ab");
    // Counts only over the measured width of the text, not the whole view, so the sums show what
    // happened in and around the glyphs.
    auto cell = [&](int mode, pf::COLORREF colour) { return c.count(colour, mode * 64 + 2, 2, mode * 64 + 2 + tw, 26); };
    for (int mode : {0, 4}) {
        EXPECT_EQ(c.at(mode * 64 + 50, 20), kYellow) << "mode " << mode << " fills the view";
        EXPECT_GT(cell(mode, kBlue), 0) << mode;
    }
    // Repeats the rule of stripes() for a single column: x = 114 gives 114 % 8 = 2, red, and x =
    // 375 gives 7, green.
    auto pattern = [](int x) { return x % 8 < 4 ? kRed : kGreen; };
    EXPECT_EQ(c.at(64 + 50, 20), pattern(64 + 50)) << "mode 1 leaves the pattern";
    EXPECT_GT(cell(1, kBlue), 0);
    // The glyphs may fall on either stripe, so the two inverted colours are added up; ink on one
    // of them is enough.
    EXPECT_GT(cell(2, inverted(kRed)) + cell(2, inverted(kGreen)), 0) << "mode 2 inverts under the text";
    EXPECT_EQ(cell(2, kBlue), 0);
    // The stripes cover all of the canvas, so a white pixel here can only come from the drawn
    // text.
    EXPECT_GT(cell(3, kWhite), 0) << "mode 3 draws in the piece's background colour";
    EXPECT_EQ(cell(3, kBlue), 0);
    EXPECT_GT(cell(5, kCyan), 0) << "mode 5 fills the text's cells";
    EXPECT_GT(cell(5, kBlue), 0);
    EXPECT_EQ(c.at(5 * 64 + 55, 20), pattern(5 * 64 + 55)) << "only the cells";
    check_golden(c, "modes");
}

TEST_F(TextDraw, AnEmptyTextDrawsNothingInModeOneAndFillsInModeFour) {
    Canvas c(100, 40, kMagenta);
    EdHandle none = text_at("", pf::RECT{0, 0, 50, 40}, 1);
    EdHandle fill = text_at("", pf::RECT{50, 0, 100, 40}, 4);
    ed_record(fill)->background = kYellow;
    ed_draw(none, c.dc, nullptr);
    ed_draw(fill, c.dc, nullptr);
    // The count must equal the whole area of the half, 50 * 40 = 2000 pixels, so a single stray
    // pixel fails the test.
    EXPECT_EQ(c.count(kMagenta, 0, 0, 50, 40), 50 * 40);
    EXPECT_EQ(c.count(kYellow, 50, 0, 100, 40), 50 * 40);
}

TEST_F(TextDraw, NothingOutsideTheClipOrWithoutAnOwner) {
    Canvas c(100, 40, kMagenta);
    EdHandle h = text_at("Ab", pf::RECT{0, 0, 100, 40}, 4);
    ed_record(h)->background = kYellow;
    const pf::RECT clip{60, 0, 100, 40};
    ed_draw(h, c.dc, &clip);
    EXPECT_EQ(c.count(kMagenta, 0, 0, 60, 40), 60 * 40) << "the clip";
    // The full 40 * 40 count needs the glyphs to end before x = 60 as well, since ink inside the
    // clip would lower the number of yellow pixels.
    EXPECT_EQ(c.count(kYellow, 60, 0, 100, 40), 40 * 40);
    const pf::RECT away{200, 0, 300, 40};
    // Puts the magenta back over the yellow of the first draw; otherwise the next two checks could
    // not show that nothing was drawn.
    c.fill_rect(0, 0, 100, 40, kMagenta);
    ed_draw(h, c.dc, &away);
    EXPECT_EQ(c.count(kMagenta, 0, 0, 100, 40), 100 * 40) << "a clip that misses the view";
    pf::DestroyWindow(window);
    // The record is still used after its window is gone. With a zero owner the draw must leave the
    // canvas as it is.
    ed_record(h)->owner = 0;
    ed_draw(h, c.dc, nullptr);
    EXPECT_EQ(c.count(kMagenta, 0, 0, 100, 40), 100 * 40) << "no owner window";
}

TEST_F(TextDraw, StylesFontsAndRaises) {
    // The face bits go both into the flag word and into the face value, so a face of 0 leaves a
    // style that carries only its colour.
    auto coloured = [](uint16_t id, uint16_t font, pf::COLORREF colour, uint16_t face = 0) {
        tk::TkStyle s = style(id, font, TXS_COLOR | face);
        s.color = colour;
        s.face = face;
        return s;
    };
    // Blue and red each serve two styles: blue for bold and superscript, red for the big word and
    // the subscript. The pairs stand on different lines, so the counts below must stay within one
    // line's rows.
    load_styles({style(1, 1), coloured(2, 1, kBlack), coloured(3, 2, kRed), coloured(4, 1, kBlue, 1),
                 coloured(5, 1, kGreen, 2), coloured(6, 1, kMagenta, 4), coloured(7, 1, kBlue, 0x20),
                 coloured(8, 1, kRed, 0x40)},
                {12, 20});
    // Positions count each CR as one character: "Big" is 6 to 9, "Bold" starts at 10, "Under" at
    // 22 and "H2O" at 28. The restyle ranges exclude their end, so changing this text means
    // recounting all of them.
    const std::string text = "Plain Big\rBold Italic Under\rH2O x2";
    EdHandle h = text_at(text, pf::RECT{4, 4, 296, 106}, 1);
    restyle(h, 6, 9, 3);
    restyle(h, 10, 14, 4);
    restyle(h, 15, 21, 5);
    restyle(h, 22, 27, 6);
    restyle(h, 29, 30, 8);   // H2O: subscript
    restyle(h, 33, 34, 7);   // x2: superscript
    Canvas c(300, 110);
    ed_draw(h, c.dc, nullptr);
    const EditRecord* r = ed_record(h);
    ASSERT_EQ(r->line_count(), 3);
    EXPECT_GT(c.count(kRed, 4, r->lines[0].top, 296, r->lines[1].top), 0) << "the big word";
    EXPECT_GT(r->lines[1].top - r->lines[0].top, r->lines[2].top - r->lines[1].top) << "the big font's line is taller";
    // The underline: a row just under the baseline nearly full of the colour.
    const int ux = r->lines[1].x + width("Bold Italic ");
    const int uw = width("Under", 6);
    // "Under" has no descenders, so a nearly full row below the baseline must be the underline.
    // The best of three rows is taken, so its exact distance from the baseline is not fixed.
    int best = 0;
    for (int y = r->lines[1].baseline + 1; y <= r->lines[1].baseline + 3; ++y)
        best = std::max(best, c.count(kMagenta, ux, y, ux + uw, y + 1));
    EXPECT_GE(best, uw - 4);
    EXPECT_GT(c.count(kBlue, r->lines[1].x, r->lines[1].top, ux, r->lines[2].top), 0) << "bold";
    EXPECT_GT(c.count(kGreen, r->lines[1].x, r->lines[1].top, ux, r->lines[2].top), 0) << "italic";
    // The raised 2 reaches above, the lowered one below, the plain digits.
    auto top_row = [&](pf::COLORREF colour) {
        for (int y = r->lines[2].top; y < 110; ++y)
            if (c.count_ink(colour, 4, y, 296, y + 1)) return y;
        // With no ink found, 999 makes the superscript check fail instead of passing by accident;
        // the -1 of bottom_row does the same for the subscript check.
        return 999;
    };
    auto bottom_row = [&](pf::COLORREF colour) {
        for (int y = 109; y >= r->lines[2].top; --y)
            if (c.count_ink(colour, 4, y, 296, y + 1)) return y;
        return -1;
    };
    EXPECT_LT(top_row(kBlue), top_row(kBlack) - 2) << "superscript above the capitals";
    EXPECT_GT(bottom_row(kRed), r->lines[2].baseline + 1) << "subscript";
    check_golden(c, "styles");
}

TEST_F(TextDraw, TabsDecimalStopsAndAlignment) {
    tk::TkStyle tabbed = style(2, 1, TXS_TABS | TXS_COLOR);
    // The positive entry is a plain stop at 60, the negative one a decimal stop at 160. In "12.5"
    // the "12" must therefore end at 160, and the number starts at 160 less the width of "12".
    tabbed.tabs = {60, -160};
    tabbed.color = kBlue;
    auto aligned = [](uint16_t id, uint16_t how) {
        tk::TkStyle s = style(id, 1, TXS_ALIGN | TXS_COLOR);
        s.alignment = how;
        s.color = kBlack;
        return s;
    };
    load_styles({style(1, 1), tabbed, aligned(3, 1), aligned(4, 2), aligned(5, 3)}, {12});
    Canvas c(300, 150);
    EdHandle tabs = text_at("a\tb\t12.5", pf::RECT{0, 0, 300, 24}, 1);
    EdHandle centre = text_at("centre", pf::RECT{0, 30, 300, 54}, 1);
    restyle(centre, 0, 6, 3);
    EdHandle right = text_at("right", pf::RECT{0, 55, 300, 79}, 1);
    restyle(right, 0, 5, 4);
    const std::string words = "one two three four five six";
    // Leaves 14 pixels to spare after three words. When "four" wraps, the spread line has to take
    // up that room to reach the right edge.
    const int jw = width("one two three", 5) + 14;
    EdHandle spread = text_at(words, pf::RECT{0, 80, jw, 150}, 1);
    restyle(spread, 0, static_cast<int>(words.size()), 5);
    for (EdHandle h : {tabs, centre, right, spread}) ed_draw(h, c.dc, nullptr);

    auto leftmost = [&](pf::COLORREF colour, int l, int t, int r, int b) {
        for (int x = l; x < r; ++x)
            if (c.count_ink(colour, x, t, x + 1, b)) return x;
        return -1;
    };
    auto rightmost = [&](pf::COLORREF colour, int l, int t, int r, int b) {
        for (int x = r - 1; x >= l; --x)
            if (c.count_ink(colour, x, t, x + 1, b)) return x;
        return -1;
    };
    // The "a" before the first tab is blue too, so the search starts at 40 to pass it; the search
    // for the number starts at 120 to pass the "b".
    const int b_at = leftmost(kBlue, 40, 0, 120, 24);
    EXPECT_GE(b_at, 60) << "b starts at the stop";
    EXPECT_LE(b_at, 62);
    const int number_at = leftmost(kBlue, 120, 0, 300, 24);
    EXPECT_NEAR(number_at, 160 - width("12"), 2) << "the point stands at the decimal stop";
    EXPECT_NEAR(leftmost(kBlack, 0, 30, 300, 54), (300 - width("centre", 3)) / 2, 2);
    // The right edge of 300 is exclusive, so the last column that can hold ink is 299.
    EXPECT_NEAR(rightmost(kBlack, 0, 55, 300, 79), 299, 2);
    const EditRecord* s = ed_record(spread);
    ASSERT_GE(s->line_count(), 2);
    EXPECT_NEAR(rightmost(kBlack, 0, s->lines[0].top, jw, s->lines[1].top), jw - 1, 2) << "a spread line is full";
    check_golden(c, "alignment");
}

TEST_F(TextDraw, ARangeMarkAcrossLines) {
    Canvas c(110, 70);
    const std::string text = "alpha beta gamma delta epsilon";
    EdHandle h = text_at(text, pf::RECT{5, 5, 105, 65}, 1);
    // The range starts inside "alpha" and stops just before the "d" of "delta" at 17, so both its
    // first and its last line are marked only in part.
    ed_set_range_mark(h, 3, 17, 1, kMint);
    ed_draw(h, c.dc, nullptr);
    const EditRecord* r = ed_record(h);
    ASSERT_GE(r->line_count(), 3);
    pf::RECT a{}, b{};
    ed_point_of_position(ed_record(h), 3, &a, 0);
    ed_point_of_position(ed_record(h), 17, &b, 0);
    // The checks below expect the mark to run to the right edge on one line and from the left edge
    // on another, which holds only if the two ends stand on different lines.
    ASSERT_LT(a.top, b.top);
    EXPECT_EQ(c.at(103, a.top + 1), kMint) << "the first line to the right edge";
    EXPECT_EQ(c.at(a.left - 2, a.top + 1), kWhite) << "not before the start";
    EXPECT_EQ(c.at(6, b.top + 1), kMint) << "the last line from the left edge";
    EXPECT_EQ(c.at(b.left + 2, b.top + 1), kWhite) << "not past the end";
    // The sample is valid only if at least one whole line lies between the two ends.
    if (b.top > a.bottom) {
        EXPECT_EQ(c.at(50, a.bottom + 1), kMint) << "the lines between";
    }
    check_golden(c, "range_mark");
}

// Hit tests and caret points.
class TextHit : public TextDraw {};

TEST_F(TextHit, BelowTheTextAboveItAndLeftOfALine) {
    EdHandle h = text_at("abc\rdef", pf::RECT{20, 10, 300, 100}, 1);
    const EditRecord* r = ed_record(h);
    // The last entry of lines is not a line of text but the end of the last one: its top is where
    // the text stops, and line_count() leaves it out.
    const int below = r->lines.back().top + 2;
    EXPECT_EQ(ed_hit_test(h, 0, 30, below, ED_HIT_EXACT, nullptr), -1);
    // The nearest position below the text is its end: 3 characters, the CR and 3 more make 7.
    EXPECT_EQ(ed_hit_test(h, 0, 30, below, ED_HIT_NEAREST, nullptr), 7);
    EXPECT_EQ(ed_hit_test(h, 0, 30, 5, ED_HIT_NEAREST, nullptr), 0);
    EXPECT_EQ(ed_hit_test(h, 0, 30, 5, ED_HIT_EXACT, nullptr), -1);
    const int second = r->lines[1].top + 2;
    EXPECT_EQ(ed_hit_test(h, 0, 5, second, ED_HIT_NEAREST, nullptr), 4) << "its first character";
    EXPECT_EQ(ed_hit_test(h, 0, 5, second, ED_HIT_EXACT, nullptr), -1);
}

TEST_F(TextHit, HalvesOfACharacterAndTheEndOfALine) {
    EdHandle h = text_at("abc\rdef", pf::RECT{20, 10, 300, 100}, 1);
    const int y = ed_record(h)->lines[0].top + 2;
    const int a = width("a"), b = width("b");
    struct Case {
        int x, mode, want;
    } cases[] = {
        {20, ED_HIT_EXACT, 0},
        {20 + a + 1, ED_HIT_EXACT, 1},
        {20 + a + b * 3 / 4, ED_HIT_EXACT, 1},
        {20 + a + b * 3 / 4, ED_HIT_NEAREST, 2},   // the right half: after it
        {20 + a + 1, ED_HIT_NEAREST, 1},           // the left half: before it
        {250, ED_HIT_NEAREST, 3},                  // after the CR: before it
        {250, ED_HIT_EXACT, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ed_hit_test(h, 0, c.x, y, c.mode, nullptr), c.want) << c.x << " " << c.mode;
    // The rounding flag describes the latest hit test, so it is read straight after each call. The
    // right half of "b" rounds up to position 2, the left half stays at 1.
    ed_hit_test(h, 0, 20 + a + b * 3 / 4, y, ED_HIT_NEAREST, nullptr);
    EXPECT_EQ(ed_last_hit_rounded_up(), 1);
    ed_hit_test(h, 0, 20 + a + 1, y, ED_HIT_NEAREST, nullptr);
    EXPECT_EQ(ed_last_hit_rounded_up(), 0);
}

TEST_F(TextHit, ASoftWrappedCaretStaysAtTheEndOfTheLineAbove) {
    // The view has room for "aaaa bb" only, so the whole word "bbbb" moves down and the second
    // line starts at position 5.
    const int w = width("aaaa bb");
    EdHandle h = text_at("aaaa bbbb", pf::RECT{0, 0, w, 100}, 1);
    EditRecord* r = ed_record(h);
    ASSERT_EQ(r->line_count(), 2);
    ASSERT_EQ(r->lines[1].first, 5);
    // Position 5 is both the end of the upper line and the start of the lower one. The number
    // alone cannot tell them apart, so the hit test notes the side in soft_end_hit.
    const int p = ed_hit_test(h, 0, w - 1, r->lines[0].top + 2, ED_HIT_NEAREST, nullptr);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(r->soft_end_hit, 1);
    pf::RECT at{};
    ed_point_of_position(r, 5, &at, 0);
    EXPECT_EQ(at.top, r->lines[0].top) << "shown at the end of the line above";
    EXPECT_EQ(at.left, r->lines[0].x + width("aaaa "));
    // A hit on the lower line clears the note, and the same call for position 5 then gives the
    // other place. The caret point thus depends on the last hit test made on the record.
    ed_hit_test(h, 0, 1, r->lines[1].top + 2, ED_HIT_NEAREST, nullptr);
    EXPECT_EQ(r->soft_end_hit, 0);
    ed_point_of_position(r, 5, &at, 0);
    EXPECT_EQ(at.top, r->lines[1].top);
    EXPECT_EQ(at.left, r->lines[1].x);
    EXPECT_EQ(at.right, at.left + 1);
    EXPECT_EQ(at.bottom, r->lines[2].top);
}

TEST_F(TextHit, TheWordLineAndParagraphUnderAPoint) {
    EdHandle h = text_at("first line\rsecond words here", pf::RECT{0, 0, 300, 100}, 1);
    const EditRecord* r = ed_record(h);
    int line = 0, paragraph = 0;
    char word[16] = "x";
    // The point lies inside "words", yet the whole word comes back. Lines and paragraphs are
    // counted from 1, which leaves 0 to mean no line.
    EXPECT_EQ(ed_word_at_point(h, 0, width("second wo"), r->lines[1].top + 2, &line, &paragraph, word, 16), 1);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(paragraph, 2);
    EXPECT_STREQ(word, "words");
    // Four bytes hold three characters and the terminating zero, so "first" is cut to "fir".
    char small[4];
    ed_word_at_point(h, 0, 1, r->lines[0].top + 2, &line, &paragraph, small, 4);
    EXPECT_STREQ(small, "fir") << "cut to the buffer";
    // A miss also resets the outputs: line and word still hold the values of earlier calls and
    // must come back as 0 and an empty string.
    EXPECT_EQ(ed_word_at_point(h, 0, 290, r->lines[0].top + 2, &line, &paragraph, word, 16), 0) << "off the text";
    EXPECT_EQ(line, 0);
    EXPECT_STREQ(word, "");
}

}  // namespace
