// The font cache: sharing by the LOGFONT fields that matter, reference
// counts, and stale ids.
#include <gtest/gtest.h>

#include "pinned.h"

using namespace pf;

namespace {
// Exercises the font engine through its C-style calls, with a fixture that adds nothing of its own
// to the pinned one. The tests follow a FontId from acquire through shared references to zero,
// then to being pushed out or shut down, after which its calls fail. A released font can stay
// known at count 0, so a count of 0 and a count of -1 mean different things. The engine's state is
// shared by the whole process, which is why the tests that need a clean start call ft_shutdown
// first.
class Cache : public ftt::PinnedFont {};
}  // namespace

TEST_F(Cache, SameLogfontSharesOneFont) {
    LOGFONTA a = ftt::make_lf(-16, "Arial");
    FontId id = acquire(a);
    // Each lambda captures nothing, so it converts to the plain function pointer held here.
    struct Case { const char* what; void (*change)(LOGFONTA&); bool same; };
    const Case cases[] = {
        {"identical", [](LOGFONTA&) {}, true},
        {"face case", [](LOGFONTA& l) { std::strcpy(l.lfFaceName, "ARIAL"); }, true},
        {"escapement", [](LOGFONTA& l) { l.lfEscapement = 900; }, true},
        {"quality", [](LOGFONTA& l) { l.lfQuality = ANTIALIASED_QUALITY; }, true},
        {"weight rounding", [](LOGFONTA& l) { l.lfWeight = 410; }, true},
        {"height", [](LOGFONTA& l) { l.lfHeight = -17; }, false},
        {"width", [](LOGFONTA& l) { l.lfWidth = 5; }, false},
        {"bold", [](LOGFONTA& l) { l.lfWeight = FW_BOLD; }, false},
        {"italic", [](LOGFONTA& l) { l.lfItalic = 1; }, false},
        {"underline", [](LOGFONTA& l) { l.lfUnderline = 1; }, false},
        {"strike-out", [](LOGFONTA& l) { l.lfStrikeOut = 1; }, false},
        {"charset", [](LOGFONTA& l) { l.lfCharSet = SHIFTJIS_CHARSET; }, false},
        {"face", [](LOGFONTA& l) { std::strcpy(l.lfFaceName, "Helv"); }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of a, so one field differs at a time and a failure
        // points at that field.
        LOGFONTA b = a;
        c.change(b);
        FontId other = acquire(b);
        EXPECT_EQ(other == id, c.same) << c.what;
    }
    // One reference from the first acquire plus one for each of the five cases marked same gives
    // 6. The cases that differ must leave this count alone.
    EXPECT_EQ(ft_font_refcount(id), 6);
}

TEST_F(Cache, ReferenceCountsAndStaleIds) {
    LOGFONTA lf = ftt::make_lf(-23, "Refcount Face");
    FontId id = ftt::pinned_acquire(lf);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(ft_font_refcount(id), 1);
    EXPECT_EQ(ft_font_addref(id), 0);
    EXPECT_EQ(ft_font_refcount(id), 2);
    EXPECT_EQ(ft_font_release(id), 0);
    EXPECT_EQ(ft_font_release(id), 0);
    // The count goes 1, 2 by addref, then 1 and 0 by the two releases. At 0 the id is still known,
    // otherwise this would read -1.
    EXPECT_EQ(ft_font_refcount(id), 0) << "kept among the recently released";
    EXPECT_EQ(ft_font_release(id), int(ERROR_INVALID_HANDLE)) << "no reference left to drop";
    FontId again = ftt::pinned_acquire(lf);
    EXPECT_EQ(again, id) << "a recently released font comes back";
    // Drops the count back to 0, since a font still referenced could not show that releasing
    // others pushes it out.
    EXPECT_EQ(ft_font_release(again), 0);

    // Releasing many other fonts pushes it out; its id then goes stale.
    for (int h = 30; h < 60; ++h) ft_font_release(ftt::pinned_acquire(ftt::make_lf(-h, "Refcount Face")));
    // Thirty heights from -30 to -59 were acquired and released, none of them -23, so none brought
    // this font back into use.
    EXPECT_EQ(ft_font_refcount(id), -1);
    EXPECT_EQ(ft_font_release(id), int(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ft_font_addref(id), int(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ft_char_width(id, 'A'), -1);
    EXPECT_EQ(ft_glyph(id, 'A'), nullptr);
    TEXTMETRICA tm;
    EXPECT_EQ(ft_get_text_metrics(id, &tm), int(ERROR_INVALID_HANDLE));
    // Sixteen bytes back the 4 by 4 target, which leaves the stale id as the reason for the -1
    // below.
    std::vector<uint8_t> buf(16);
    FtCoverage t{buf.data(), 4, 4, 4};
    EXPECT_EQ(ft_text_draw(id, "A", 1, 0, t, 0, 3), -1);

    FontId fresh = ftt::pinned_acquire(lf);
    EXPECT_NE(fresh, id) << "a new font never reuses a stale id";
    EXPECT_EQ(ft_font_refcount(fresh), 1);
    ft_font_release(fresh);
}

TEST_F(Cache, ShutdownMakesEveryIdStale) {
    FontId id = ftt::pinned_acquire(ftt::make_lf(-12, "Shutdown Face"));
    // A failed acquire would read -1 here, and the same -1 after shutdown would then prove
    // nothing.
    ASSERT_GT(ft_font_refcount(id), 0);
    ft_shutdown();
    EXPECT_EQ(ft_font_refcount(id), -1);
    // No separate start-up call is needed after ft_shutdown; the next acquire brings the engine
    // back, and the width below shows it really measures.
    FontId after = ftt::pinned_acquire(ftt::make_lf(-12, "Shutdown Face"));
    EXPECT_NE(after, id);
    EXPECT_EQ(ft_char_width(after, 'H'), 9);
    ft_font_release(after);
}

namespace {

// Holds copies of a glyph's values, coverage included, so results can be compared after the font
// they came from is gone.
struct Drawn {
    int width, height, left, top, advance;
    std::vector<uint8_t> coverage;
    bool operator==(const Drawn&) const = default;
};

Drawn drawn(FontId id, UINT code) {
    const FtGlyph* g = ft_glyph(id, code);
    // A missing glyph gets width and height -1, which keeps it apart from a glyph that exists but
    // is empty.
    if (!g) return Drawn{-1, -1, 0, 0, 0, {}};
    return Drawn{g->width, g->height, g->left, g->top, g->advance, g->coverage};
}

}  // namespace

// Fonts of one file at several sizes open the file once, and each draws
// and measures as it does when it is the only font of that file, whatever
// order the sizes' glyphs are asked in.
TEST_F(Cache, FontsOfOneFileShareOneOpenedFaceAndDrawAsAlone) {
    struct Case { const char* face; int weight; bool italic; int small, large; };
    const Case cases[] = {
        {"Arial", FW_NORMAL, false, -13, -29},
        {"Times New Roman", FW_BOLD, false, -11, -24},
        {"Courier New", FW_NORMAL, true, -16, -17},
        {"MS Sans Serif", FW_NORMAL, false, 8, -40},
    };
    const UINT codes[] = {'A', 'g', 'W', '1', 0xE9};
    for (const Case& c : cases) {
        const LOGFONTA small = ftt::make_lf(c.small, c.face, c.weight, c.italic);
        const LOGFONTA large = ftt::make_lf(c.large, c.face, c.weight, c.italic);
        std::vector<Drawn> alone_small, alone_large;
        for (const LOGFONTA* lf : {&small, &large}) {
            // Starting from nothing for each size makes the font the only one of its file while
            // its reference glyphs are recorded.
            ft_shutdown();
            ASSERT_EQ(ft_test_open_faces(), 0) << c.face;
            FontId id = ft_font_acquire(*lf);
            for (UINT code : codes) (lf == &small ? alone_small : alone_large).push_back(drawn(id, code));
            ft_font_release(id);
        }
        ft_shutdown();
        FontId big = ft_font_acquire(large);
        EXPECT_EQ(ft_test_open_faces(), 1) << c.face;
        // Index 2 is 'W' in codes. It is drawn before the small font exists, so the face has
        // already been used at the large size.
        EXPECT_EQ(drawn(big, 'W'), alone_large[2]) << c.face;
        FontId little = ft_font_acquire(small);
        EXPECT_EQ(ft_test_open_faces(), 1) << c.face << ": both sizes on one opened file";
        EXPECT_FALSE(ft_font_is_fallback(little)) << c.face;
        // Alternating small and large for each code makes the shared face change size between
        // glyphs; a size left over from the other font would show up as a difference.
        for (size_t i = 0; i < std::size(codes); ++i) {
            EXPECT_EQ(drawn(little, codes[i]), alone_small[i]) << c.face << " small " << codes[i];
            EXPECT_EQ(drawn(big, codes[i]), alone_large[i]) << c.face << " large " << codes[i];
            EXPECT_EQ(ft_char_width(little, codes[i]), alone_small[i].advance) << c.face << " " << codes[i];
        }
        ft_font_release(little);
        ft_font_release(big);
    }
    // Released fonts may be kept for reuse, so the count of open faces is checked only after a
    // shutdown.
    ft_shutdown();
    EXPECT_EQ(ft_test_open_faces(), 0) << "the last font of a file closes it";
}
