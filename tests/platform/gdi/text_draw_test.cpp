// DrawText: the rectangle DT_CALCRECT computes for each kind of format, and
// where the text lands when drawn (alignment, clipping, prefixes, ellipses).
#include <functional>

#include "text_fixture.h"

namespace textt {
namespace {

using DrawTextTest = TextTest;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Expected rectangles are written with the widths of the pinned font's
// strings (w) and the line height (H), so that each case shows its rule.
TEST_F(DrawTextTest, CalcRectCases) {
    TextDc d(10, 10, arial(-16));
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    const int H = tm.tmHeight;
    auto w = [&](const char* s) { return d.width(s); };
    struct Case {
        const char* text;
        UINT format;
        int width;                              // of the rectangle given
        std::function<int()> right, bottom;     // expected, from left 10 / top 20
        int lines;                              // the height returned, in lines
    };
    const Case cases[] = {
        {"Hello world", DT_SINGLELINE, 30, [&] { return w("Hello world"); }, [&] { return H; }, 1},
        {"Hello world", DT_WORDBREAK, 60, [&] { return std::max(w("Hello"), w("world")); }, [&] { return 2 * H; }, 2},
        {"Hello world", DT_WORDBREAK, 200, [&] { return w("Hello world"); }, [&] { return H; }, 1},
        {"Hello   world", DT_WORDBREAK, 60, [&] { return std::max(w("Hello"), w("world")); }, [&] { return 2 * H; }, 2},
        {"a b c", DT_WORDBREAK, 1, [&] { return w("a"); }, [&] { return 3 * H; }, 3},
        {"Unbreakable", DT_WORDBREAK, 10, [&] { return w("Unbreakable"); }, [&] { return H; }, 1},
        {"one\r\ntwo\nthree\rfour", 0, 5, [&] { return w("three"); }, [&] { return 4 * H; }, 4},
        {"one\r\n\r\nthree", 0, 5, [&] { return w("three"); }, [&] { return 3 * H; }, 3},
        {"trailing\n", 0, 5, [&] { return w("trailing"); }, [&] { return H; }, 1},
        {"one\ntwo", DT_SINGLELINE, 5, [&] { return w("one\ntwo"); }, [&] { return H; }, 1},
        {"&Save", 0, 100, [&] { return w("Save"); }, [&] { return H; }, 1},
        {"&Save", DT_NOPREFIX, 100, [&] { return w("&Save"); }, [&] { return H; }, 1},
        {"R&&D", 0, 100, [&] { return w("R&D"); }, [&] { return H; }, 1},
        {"A long label", DT_SINGLELINE | DT_END_ELLIPSIS, 40,
         [&] { return w("A lo..."); }, [&] { return H; }, 1},
        {"", 0, 50, [&] { return 0; }, [&] { return 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" format " << std::hex << c.format);
        RECT r{10, 20, 10 + c.width, 500};
        const int got = DrawText(d.dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(got, c.lines * H);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.right, 10 + c.right());
        EXPECT_EQ(r.bottom, 20 + c.bottom());
    }
    RECT r{0, 0, 100, 100};
    EXPECT_EQ(DrawText(d.dc, "ab", 1, &r, DT_CALCRECT), H);   // a length limits the text
    EXPECT_EQ(r.right, w("a"));
    EXPECT_EQ(DrawText(d.dc, "ab", 2, nullptr, 0), 0);
    EXPECT_EQ(DrawText(0x4321, "ab", 2, &r, 0), 0);
}

// Where a single line's ink lands for each alignment.
TEST_F(DrawTextTest, AlignmentInTheRectangle) {
    TextDc d(200, 60, arial(-16));
    SetBkMode(d.dc, TRANSPARENT);
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    const int w = d.width("Hi");
    const RECT box{20, 5, 180, 55};
    struct Case {
        UINT format;
        int left;   // of the text cell
        int top;
        int result;
    };
    const Case cases[] = {
        {DT_SINGLELINE, 20, 5, tm.tmHeight},
        {DT_SINGLELINE | DT_RIGHT, 180 - w, 5, tm.tmHeight},
        {DT_SINGLELINE | DT_CENTER, 20 + (160 - w) / 2, 5, tm.tmHeight},
        {DT_SINGLELINE | DT_VCENTER, 20, 5 + (50 - tm.tmHeight) / 2, (50 - tm.tmHeight) / 2 + tm.tmHeight},
        {DT_SINGLELINE | DT_BOTTOM, 20, 55 - tm.tmHeight, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        RECT all{0, 0, d.w, d.h};
        FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r = box;
        EXPECT_EQ(DrawText(d.dc, "Hi", 2, &r, c.format), c.result);
        RECT ink = d.ink();
        EXPECT_GE(ink.left, c.left);
        EXPECT_LE(ink.right, c.left + w);
        EXPECT_GE(ink.top, c.top);
        EXPECT_LE(ink.bottom, c.top + tm.tmAscent);
        EXPECT_GT(ink.bottom, c.top + tm.tmAscent - 2);   // "H" sits on the baseline
    }
    EXPECT_EQ(GetTextAlign(d.dc), TA_LEFT | TA_TOP);   // left as it was
}

TEST_F(DrawTextTest, ClippedToTheRectangleUnlessNoClip) {
    TextDc d(200, 40, arial(-16));
    SetBkMode(d.dc, TRANSPARENT);
    RECT r{10, 10, 40, 30};
    DrawText(d.dc, "Wide text here", -1, &r, DT_SINGLELINE);
    RECT ink = d.ink();
    EXPECT_LE(ink.right, 40);
    EXPECT_GE(ink.left, 10);
    RECT all{0, 0, d.w, d.h};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawText(d.dc, "Wide text here", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(d.ink().right, 40);
}

TEST_F(DrawTextTest, PrefixUnderlinesItsCharacter) {
    TextDc d(120, 30, arial(-16));
    SetBkMode(d.dc, TRANSPARENT);
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    RECT r{0, 0, 120, 30};
    DrawText(d.dc, "O&pen", -1, &r, DT_SINGLELINE);
    const int row = tm.tmAscent + 1;
    const int p0 = d.width("O"), p1 = d.width("Op");
    for (int x = p0; x < p1; ++x) EXPECT_NE(GetPixel(d.dc, x, row), kWhite) << x;
    EXPECT_EQ(GetPixel(d.dc, d.width("Ope") + 1, row), kWhite);   // no bar under the rest
    RECT all{0, 0, d.w, d.h};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawText(d.dc, "O&pen", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(d.ink().right > d.width("Open"), true);   // the '&' is drawn
}

TEST_F(DrawTextTest, EllipsisStaysInsideTheWidth) {
    TextDc d(200, 30, arial(-16));
    SetBkMode(d.dc, TRANSPARENT);
    for (int width : {20, 35, 50, 80}) {
        RECT all{0, 0, d.w, d.h};
        FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r{0, 0, width, 30};
        DrawText(d.dc, "Something rather long", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
        EXPECT_LE(d.ink().right, width) << width;
    }
}

}  // namespace
}  // namespace textt

namespace textt {
namespace {

// On code page 932 a double-byte character counts as one character:
// lines may break between such characters, and a prefix marks the whole
// character.
TEST_F(DrawTextTest, DoubleByteText) {
    TextDc d(10, 10, CreateFont(-16, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS Gothic"));
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    const char* four = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6";   // four kana, no blanks
    const int two = d.width("\x82\xa0\x82\xa2");
    ASSERT_GT(two, 0);
    RECT r{0, 0, two, 100};
    EXPECT_EQ(DrawText(d.dc, four, -1, &r, DT_WORDBREAK | DT_CALCRECT), 2 * tm.tmHeight);
    EXPECT_EQ(r.right, std::max(two, d.width("\x82\xa4\x82\xa6")));
    RECT p{0, 0, 100, 100};
    DrawText(d.dc, "&\x82\xa0", -1, &p, DT_CALCRECT);
    EXPECT_EQ(p.right, d.width("\x82\xa0"));
}


// UTF-8 text (the platform's own character set for names the code page
// cannot hold): a sequence is one character, measured by its glyph, and
// cuts and breaks never split it.
TEST_F(DrawTextTest, Utf8TextKeepsEachSequenceWhole) {
    TextDc d(10, 10, CreateFont(-16, 0, 0, 0, 0, 0, 0, 0, UTF8_CHARSET, 0, 0, 0, 0, "Arial"));
    TEXTMETRICA tm;
    GetTextMetrics(d.dc, &tm);
    EXPECT_EQ(tm.tmCharSet, UTF8_CHARSET);
    const char* dom = "\xD0\x94\xD0\xBE\xD0\xBC";   // three Cyrillic letters
    const int word = d.width(dom);
    ASSERT_GT(word, 0);
    EXPECT_EQ(word, d.width("\xD0\x94") + d.width("\xD0\xBE") + d.width("\xD0\xBC"));
    RECT r{0, 0, word, 100};
    const std::string two = std::string(dom) + " " + dom;
    EXPECT_EQ(DrawText(d.dc, two.c_str(), -1, &r, DT_WORDBREAK | DT_CALCRECT), 2 * tm.tmHeight);
    EXPECT_EQ(r.right, word);
    // The ellipsis cut keeps whole letters: "\xD0\x94\xD0\xBE..." fits, a
    // byte more would split the third letter.
    const int room = d.width("\xD0\x94\xD0\xBE...");
    RECT e{0, 0, room + 1, 100};
    DrawText(d.dc, "\xD0\x94\xD0\xBE\xD0\xBC\xD0\xBC", -1, &e, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(e.right, room);
}

}  // namespace
}  // namespace textt
