// The font cache: sharing by the LOGFONT fields that matter, reference
// counts, and stale ids.
#include <gtest/gtest.h>

#include "pinned.h"

using namespace pf;

namespace {
class Cache : public ftt::PinnedFont {};
}  // namespace

TEST_F(Cache, SameLogfontSharesOneFont) {
    LOGFONTA a = ftt::make_lf(-16, "Arial");
    FontId id = acquire(a);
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
        LOGFONTA b = a;
        c.change(b);
        FontId other = acquire(b);
        EXPECT_EQ(other == id, c.same) << c.what;
    }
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
    EXPECT_EQ(ft_font_refcount(id), 0) << "kept among the recently released";
    EXPECT_EQ(ft_font_release(id), int(ERROR_INVALID_HANDLE)) << "no reference left to drop";
    FontId again = ftt::pinned_acquire(lf);
    EXPECT_EQ(again, id) << "a recently released font comes back";
    EXPECT_EQ(ft_font_release(again), 0);

    // Releasing many other fonts pushes it out; its id then goes stale.
    for (int h = 30; h < 60; ++h) ft_font_release(ftt::pinned_acquire(ftt::make_lf(-h, "Refcount Face")));
    EXPECT_EQ(ft_font_refcount(id), -1);
    EXPECT_EQ(ft_font_release(id), int(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ft_font_addref(id), int(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ft_char_width(id, 'A'), -1);
    EXPECT_EQ(ft_glyph(id, 'A'), nullptr);
    TEXTMETRICA tm;
    EXPECT_EQ(ft_get_text_metrics(id, &tm), int(ERROR_INVALID_HANDLE));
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
    ASSERT_GT(ft_font_refcount(id), 0);
    ft_shutdown();
    EXPECT_EQ(ft_font_refcount(id), -1);
    FontId after = ftt::pinned_acquire(ftt::make_lf(-12, "Shutdown Face"));
    EXPECT_NE(after, id);
    EXPECT_EQ(ft_char_width(after, 'H'), 9);
    ft_font_release(after);
}
