// Fixture of the graphics-context, mask, update-region and transition
// tests: the Vea host started over the headless graphics layer, small
// images built pixel by pixel as packed DIBs, and memory surfaces to draw
// into and read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "plugin/vgctx.h"
#include "tests/plugin/host/hostfix.h"

namespace gfxfix {

using pf::COLORREF;
using pf::RGB;

constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(200, 30, 30), kBlue = RGB(20, 40, 220),
                   kGreen = RGB(30, 180, 60), kBlack = RGB(0, 0, 0);

// A packed DIB in two parts, as a plug-in holds one: the header (with its
// colour table) and the bits, rows stored bottom-up.
struct Dib {
    std::vector<uint8_t> header;
    std::vector<uint8_t> bits;
    int width = 0, height = 0;

    // A 24-bit image whose pixel (x, y), counted from the top, is colour(x, y).
    static Dib rgb(int w, int h, const std::function<COLORREF(int, int)>& colour) {
        Dib d;
        d.width = w, d.height = h;
        pf::BITMAPINFOHEADER bih;
        bih.biWidth = w;
        bih.biHeight = h;
        bih.biBitCount = 24;
        d.header.resize(40);
        pf::gdi_write_bih(bih, d.header.data(), d.header.size());
        const int row = (w * 3 + 3) & ~3;
        d.bits.assign(static_cast<size_t>(row) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = d.bits.data() + static_cast<size_t>(h - 1 - y) * row + x * 3;
                const COLORREF c = colour(x, y);
                p[0] = pf::GetBValue(c), p[1] = pf::GetGValue(c), p[2] = pf::GetRValue(c);
            }
        return d;
    }

    // An 8-bit image with a grey table, every pixel index 0.
    static Dib indexed(int w, int h) {
        Dib d;
        d.width = w, d.height = h;
        pf::BITMAPINFOHEADER bih;
        bih.biWidth = w;
        bih.biHeight = h;
        bih.biBitCount = 8;
        d.header.resize(40 + 256 * 4);
        pf::gdi_write_bih(bih, d.header.data(), d.header.size());
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) d.header[40 + 4 * i + k] = static_cast<uint8_t>(i);
        d.bits.assign(static_cast<size_t>((w + 3) & ~3) * h, 0);
        return d;
    }

    VeaDrawTarget target(uint32_t dc = 0) const {
        return VeaDrawTarget{VEA_TARGET_DIB, dc, reinterpret_cast<uintptr_t>(header.data()),
                             reinterpret_cast<uintptr_t>(bits.data()), bits.size()};
    }
};

// The 8 x 8 image of the ink tests: a white frame at the edges, red inside,
// and a white 2 x 2 hole in the middle that the red encloses.
inline COLORREF framed(int x, int y) {
    if (x == 0 || y == 0 || x == 7 || y == 7) return kWhite;
    if (x >= 3 && x <= 4 && y >= 3 && y <= 4) return kWhite;
    return kRed;
}

// A bitmap in a memory device context, filled with one colour.
struct Surface {
    pf::HDC dc = 0;
    pf::HGDIOBJ old = 0;
    int width = 0, height = 0;
    Surface(int w, int h, COLORREF fill, int bits = 32) : width(w), height(h) {
        pf::HDC screen = pf::GetDC(0);
        dc = pf::CreateCompatibleDC(screen);
        pf::HBITMAP bm = bits == 1 ? pf::CreateBitmap(w, h, 1, 1, nullptr) : pf::CreateCompatibleBitmap(screen, w, h);
        old = pf::SelectObject(dc, bm);
        pf::ReleaseDC(0, screen);
        pf::HBRUSH b = pf::CreateSolidBrush(fill);
        pf::RECT r{0, 0, w, h};
        pf::FillRect(dc, &r, b);
        pf::DeleteObject(b);
    }
    ~Surface() {
        pf::DeleteObject(pf::SelectObject(dc, old));
        pf::DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return pf::GetPixel(dc, x, y) & 0xFFFFFF; }
    pf::HBITMAP bitmap() const { return static_cast<pf::HBITMAP>(pf::GetCurrentObject(dc, pf::OBJ_BITMAP)); }
};

class GfxEnv : public hosttest::HostEnv {
protected:
    void SetUp() override {
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        pf::gdi_set_display_depth(32);
        HostEnv::SetUp();
    }
    void TearDown() override {
        HostEnv::TearDown();
        pf::win_reset();
        pf::gdi_reset();
    }

    // A new context, unlocked, holding the target.
    IVeaGraphicsContext* context(const VeaDrawTarget& t, VeaResult want = VEA_OK, int32_t owns = 0) {
        auto* c = make<IVeaGraphicsContext>(VEA_CLSID_GRAPHICS_CONTEXT, VEA_IID_GRAPHICS_CONTEXT);
        if (!c) return nullptr;
        IVeaGraphicsContextSetup* s = setup(c);
        EXPECT_EQ(s->vt->TakeTarget(s, &t, owns, 0), want);
        release(s);
        return c;
    }
    static IVeaGraphicsContextSetup* setup(IVeaGraphicsContext* c) {
        void* p = nullptr;
        const VeaGuid iid = VEA_IID_GRAPHICS_CONTEXT_SETUP;
        EXPECT_EQ(c->vt->QueryInterface(c, &iid, &p), VEA_OK);
        return static_cast<IVeaGraphicsContextSetup*>(p);
    }
    static VeaDrawTarget memory_target(const Surface& s) {
        return VeaDrawTarget{VEA_TARGET_MEMORY, s.dc, s.bitmap(), 0, 0};
    }
    // A blit of the whole w x h source to the destination's origin.
    static VeaResult blit(IVeaGraphicsContext* dst, IVeaGraphicsContext* src, int w, int h, int32_t ink,
                          const VeaBlitColours* colours = nullptr, uint32_t clip = 0) {
        const int32_t r[4] = {0, 0, h, w};
        return dst->vt->Blit(dst, r, src, r, ink, colours, clip);
    }
};

}  // namespace gfxfix
