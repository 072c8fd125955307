// A Display icon's text in the zoom transitions' image: drawn directly at
// half size through the map mode it is set in the font of half the height,
// so its ink has that font's extents; the bitmap image holds the text too,
// and stretched to half size it has other pixels.
#include "../display/textworld.h"
#include "present/fx.h"
#include "testkit/storedtext.h"
#include "testkit/styletab.h"

namespace kerntest {
namespace zoomtext_t {

using namespace pf;

constexpr uint32_t kText = 60;
constexpr uint16_t kStyle = 2;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A white 32-bit bitmap in a memory dc.
struct Canvas {
    HDC dc = 0;
    HBITMAP bm = 0;
    HGDIOBJ old = 0;
    int w, h;
    Canvas(int w_, int h_) : w(w_), h(h_) {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    // The bounding box of the pixels that are not white; empty when none.
    RECT ink() const {
        RECT r{w, h, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GetPixel(dc, x, y) != kWhite) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.left >= r.right) r = RECT{};
        return r;
    }
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v.push_back(GetPixel(dc, x, y));
        return v;
    }
};

class ZoomText : public TextWorld {
protected:
    // Display 2 shows "Hag" in Arial of 32 pixels (em) on a transparent
    // text at (10, 10) of a 320 x 100 graphic.
    void build() {
        tk::TkStoredText st;
        st.view = {10, 10, 300, 80};
        st.layout = {10, 10, 300, 32000};
        st.mode = 1;
        st.text = "Hag";
        st.runs = {tk::TkTextRun{0, 0, kStyle, 0}};
        tk::IconTree t = tree();
        const std::vector<uint8_t> stored = tk::tk_stored_text(st, false);
        graphic(t, kText, tk::PigBuilder({0, 0, 320, 100}).text({10, 10, 300, 80}, stored).bytes());
        display(t, 2, 1, DisplaySettings{kText});
        start(t);
        const tk::TkStyleTable styles = tk::tk_arial_table({{24, -32}}, {tk::tk_font_style(kStyle, 1)});
        const std::vector<uint8_t> bytes = tk::tk_style_table(styles, false);
        ASSERT_EQ(txt_read_style_table(1, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
};

TEST_F(ZoomText, HalfSizeTextIsSetInTheHalfHeightFont) {
    build();
    // The extents of "Hag" in the font of 16 pixels, set plainly.
    Canvas plain(200, 60);
    HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "Arial");
    HGDIOBJ old_font = SelectObject(plain.dc, f);
    SetBkMode(plain.dc, TRANSPARENT);
    TextOut(plain.dc, 20, 20, "Hag", 3);
    SelectObject(plain.dc, old_font);
    DeleteObject(f);
    const RECT want = plain.ink();
    ASSERT_FALSE(IsRectEmpty(&want));

    FxZoom direct, image;
    ASSERT_EQ(fx_zoom_prepare(id(2), &direct, 0), 1);
    ASSERT_EQ(fx_zoom_prepare(id(2), &image, 1), 1);
    Canvas mapped(160, 50), stretched(160, 50);
    fx_zoom_draw(mapped.dc, Rect{0, 0, 160, 50}, &direct);
    fx_zoom_draw(stretched.dc, Rect{0, 0, 160, 50}, &image);
    fx_zoom_free(&image);
    fx_zoom_free(&direct);
    const RECT got = mapped.ink();
    ASSERT_FALSE(IsRectEmpty(&got)) << "the text is drawn";
    EXPECT_EQ(got.right - got.left, want.right - want.left);
    EXPECT_EQ(got.bottom - got.top, want.bottom - want.top);
    EXPECT_GE(got.left, 5) << "inside the text's place, scaled";
    EXPECT_GE(got.top, 5);
    const RECT blocky = stretched.ink();
    EXPECT_FALSE(IsRectEmpty(&blocky)) << "the stretched image holds the text too";
    EXPECT_NE(mapped.pixels(), stretched.pixels());
}

}  // namespace zoomtext_t
}  // namespace kerntest
