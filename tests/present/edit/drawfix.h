// Fixture of the text drawing and text object tests: the edit fixture
// with the pinned font, an owner window for the records, a memory DC to
// draw into, and its pixels as a surface.
#pragma once
#include <string>

#include "edfix.h"
#include "platform/backend/surface.h"
#include "present/eddraw.h"
#include "tests/common/golden.h"

namespace drawfix {

using namespace edfix;

// A 32-bit memory DC filled with a colour.
struct Canvas {
    pf::HDC dc = 0;
    pf::HBITMAP bm = 0;
    pf::HGDIOBJ old = 0;
    int w, h;
    Canvas(int width, int height, pf::COLORREF fill = pf::RGB(255, 255, 255)) : w(width), h(height) {
        dc = pf::CreateCompatibleDC(0);
        bm = pf::CreateBitmap(w, h, 1, 32, nullptr);
        old = pf::SelectObject(dc, bm);
        fill_rect(0, 0, w, h, fill);
    }
    ~Canvas() {
        pf::SelectObject(dc, old);
        pf::DeleteObject(bm);
        pf::DeleteDC(dc);
    }
    void fill_rect(int l, int t, int r, int b, pf::COLORREF c) {
        pf::HBRUSH brush = pf::CreateSolidBrush(c);
        const pf::RECT rc{l, t, r, b};
        pf::FillRect(dc, &rc, brush);
        pf::DeleteObject(brush);
    }
    pf::COLORREF at(int x, int y) const { return pf::GetPixel(dc, x, y); }
    pf::Surface surface() const {
        pf::Surface s(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.set(x, y, pf::pixel_from_colorref(pf::GetPixel(dc, x, y)));
        return s;
    }
    // Pixels near the colour (each channel within 90): a glyph's ink,
    // whose edges are blended with what lies under it.
    int count_ink(pf::COLORREF c, int l, int t, int r, int b) const {
        int n = 0;
        auto near = [](int a, int b) { return a - b < 90 && b - a < 90; };
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) {
                const pf::COLORREF p = pf::GetPixel(dc, x, y);
                n += near(pf::GetRValue(p), pf::GetRValue(c)) && near(pf::GetGValue(p), pf::GetGValue(c)) &&
                     near(pf::GetBValue(p), pf::GetBValue(c));
            }
        return n;
    }
    // Pixels of exactly the colour inside a rectangle.
    int count(pf::COLORREF c, int l, int t, int r, int b) const {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) n += pf::GetPixel(dc, x, y) == c;
        return n;
    }
};

class DrawTest : public LayoutTest {
protected:
    pf::HWND window = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        if (IsSkipped()) return;
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "TextOwner";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "TextOwner", "t", pf::WS_POPUP, 0, 0, 320, 240, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0u);
    }

    // A record at `view` (layout the same with no bottom) holding the
    // text, laid out.
    EdHandle text_at(const std::string& text, pf::RECT view, int mode = 4) {
        const pf::RECT layout{view.left, view.top, view.right, ED_NO_BOTTOM};
        EdHandle h = ed_create(&layout, &view, kFile, window);
        made.push_back(h);
        ed_insert_text(h, text.data(), static_cast<int>(text.size()));
        EditRecord* r = ed_record(h);
        r->sel_start = r->sel_end = 0;
        r->draw_mode = static_cast<int16_t>(mode);
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
        return h;
    }

    // Gives [start, end) the style.
    void restyle(EdHandle h, int start, int end, uint16_t style) {
        EditRecord* r = ed_record(h);
        std::vector<EdRun> runs;
        for (const EdRun& run : r->runs) runs.push_back(run);
        const uint16_t after = r->runs[static_cast<size_t>(ed_run_at(r, end))].style;
        std::vector<EdRun> out;
        for (const EdRun& run : runs)
            if (run.first < start) out.push_back(run);
        EdRun a;
        a.first = static_cast<int16_t>(start);
        a.style = style;
        out.push_back(a);
        if (end < r->length()) {
            EdRun b;
            b.first = static_cast<int16_t>(end);
            b.style = after;
            out.push_back(b);
        }
        for (const EdRun& run : runs)
            if (run.first > end) out.push_back(run);
        r->runs = out;
        ed_normalize_runs(r);
        r->first_dirty = ED_DIRTY_ALL;
        ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    }

    int width(const std::string& s, uint16_t style = 2) {
        pf::HDC dc = pf::GetDC(0);
        const int w = txt_style_text_width(dc, style, kFile, s.data(), static_cast<int>(s.size()));
        pf::ReleaseDC(0, dc);
        return w;
    }

    void check_golden(const Canvas& c, const std::string& name) {
        golden::check(c.surface(), std::string(L6_TEST_DATA) + "/" + name + ".png", L6_BIN_DIR);
    }
};

}  // namespace drawfix
