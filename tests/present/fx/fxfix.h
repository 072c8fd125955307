// Fixture of the transition tests: a picture in an off-screen bitmap, a
// white "window" bitmap, the fake clock, and a recording copy target that
// notes every copy an effect makes (and makes it).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/fx.h"
#include "script/exrand.h"

namespace fxfix {

struct Copy {
    int x, y, w, h;
    pf::DWORD rop;
    uint32_t tick;   // the fake clock when it was made
};

struct Recorder {
    std::vector<Copy> copies;
    std::function<void(const Copy&)> before;   // called before each copy is made
};
inline Recorder* g_rec = nullptr;

inline pf::BOOL record(pf::HDC dst, int x, int y, int w, int h, pf::HDC src, int sx, int sy, pf::DWORD rop) {
    Copy c{x, y, w, h, rop, pf::GetTickCount()};
    if (g_rec) {
        if (g_rec->before) g_rec->before(c);
        g_rec->copies.push_back(c);
    }
    return pf::BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}

// The picture: four coloured quadrants crossed by a dark diagonal, so that
// any misplaced copy shows.
inline pf::COLORREF picture_at(int x, int y, int w, int h) {
    if (std::abs(x * h - y * w) < w * 2) return pf::RGB(32, 32, 32);
    const bool right = x >= w / 2, low = y >= h / 2;
    return right ? (low ? pf::RGB(40, 160, 40) : pf::RGB(220, 60, 60)) : (low ? pf::RGB(240, 200, 40) : pf::RGB(50, 90, 220));
}

class FxTest : public ::testing::Test {
public:
    int W = 64, H = 64;
    pf::HDC off = 0, win = 0;
    pf::HGDIOBJ off_old = 0, win_old = 0;
    Recorder rec;
    static constexpr uint32_t kStart = 10000;

    void SetUp() override {
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        pf::gdi_set_display_depth(32);
        pf::clock_use_fake(kStart);
        exrand_seed(1);
        FxServices s;
        s.random = exrand_next;
        fx_set_services(&s);
        g_rec = &rec;
        fx_set_blit(record);
        make(64, 64);
    }

    void TearDown() override {
        fx_set_blit(nullptr);
        g_rec = nullptr;
        fx_reset_services();
        drop();
        pf::clock_use_real();
        pf::win_reset();
        pf::gdi_reset();
    }

    void make(int w, int h) {
        drop();
        W = w, H = h;
        pf::HDC screen = pf::GetDC(0);
        off = pf::CreateCompatibleDC(screen);
        win = pf::CreateCompatibleDC(screen);
        off_old = pf::SelectObject(off, pf::CreateCompatibleBitmap(screen, w, h));
        win_old = pf::SelectObject(win, pf::CreateCompatibleBitmap(screen, w, h));
        pf::ReleaseDC(0, screen);
        pf::PatBlt(win, 0, 0, w, h, pf::WHITENESS);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pf::SetPixelV(off, x, y, picture_at(x, y, w, h));
    }

    void drop() {
        for (auto [dc, old] : {std::pair{off, off_old}, {win, win_old}})
            if (dc) {
                pf::DeleteObject(pf::SelectObject(dc, old));
                pf::DeleteDC(dc);
            }
        off = win = 0;
    }

    Rect area() const { return Rect{0, 0, W, H}; }

    pf::Surface window_surface() const {
        pf::Surface s(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) s.set(x, y, pf::pixel_from_colorref(pf::GetPixel(win, x, y)));
        return s;
    }

    // How often each pixel of the area was copied plainly.
    std::vector<int> coverage() const {
        std::vector<int> n(static_cast<size_t>(W) * H, 0);
        for (const Copy& c : rec.copies)
            for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, H); ++y)
                for (int x = std::max(c.x, 0); x < std::min(c.x + c.w, W); ++x) ++n[static_cast<size_t>(y) * W + x];
        return n;
    }

    bool window_shows_picture() const {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (pf::GetPixel(win, x, y) != picture_at(x, y, W, H)) return false;
        return true;
    }
};

}  // namespace fxfix
