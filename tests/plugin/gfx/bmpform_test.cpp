// Bitmaps of every form a picture file holds, handed to a graphics context
// as a BMP file's header part and bits: each header version, top-down
// rows, bit fields and run-length streams draw exactly as the plain
// 40-byte, 24-bit bitmap of the same raster, whatever the ink and however
// the source is cut or stretched; pixels a run-length stream skips keep
// what lies below on a plain copy and are colour 0 otherwise.
#include "gfxfix.h"
#include "shell/mem.h"
#include "testkit/bmp.h"

namespace bmpform_test_t {

using namespace gfxfix;

constexpr COLORREF kBelow = RGB(90, 20, 120);   // in no raster's palette
constexpr int kW = 40, kH = 30;

// A BMP file seen as a plug-in holds a bitmap: header part and bits.
struct BmpTarget {
    std::vector<uint8_t> file;
    VeaDrawTarget target() const {
        const uint32_t off = mem_get_u32(file.data() + 10);
        return VeaDrawTarget{VEA_TARGET_DIB, 0, reinterpret_cast<uintptr_t>(file.data() + 14),
                             reinterpret_cast<uintptr_t>(file.data() + off), file.size() - off};
    }
};

struct Blit {
    const char* what;
    int32_t ink;
    int32_t src[4], dst[4];   // top, left, bottom, right
    bool plain_copy;          // a copy of the whole picture, unstretched
};

const Blit kBlits[] = {
    {"copy", 0, {0, 0, 9, 13}, {3, 2, 12, 15}, true},
    {"copy of a part", 0, {2, 3, 8, 12}, {1, 1, 7, 10}, false},
    {"copy stretched", 0, {0, 0, 9, 13}, {0, 0, 27, 39}, false},
    {"matte", 8, {0, 0, 9, 13}, {3, 2, 12, 15}, false},
    {"transparent", 1, {0, 0, 9, 13}, {3, 2, 12, 15}, false},
    {"merge paint", 3, {1, 1, 9, 12}, {5, 20, 13, 31}, false},
};

class BmpForms : public GfxEnv {
protected:
    // The surface the blit leaves, read back top row first.
    std::vector<COLORREF> drawn(const BmpTarget& bmp, const Blit& b) {
        Surface out(kW, kH, kBelow);
        IVeaGraphicsContext* src = context(bmp.target());
        IVeaGraphicsContext* dst = context(memory_target(out));
        EXPECT_EQ(dst->vt->Blit(dst, b.dst, src, b.src, b.ink, nullptr, 0), VEA_OK) << b.what;
        release(dst);
        release(src);
        std::vector<COLORREF> px;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px.push_back(out.at(x, y));
        return px;
    }
};

TEST_F(BmpForms, EachFormDrawsAsThePlainBitmapOfItsRaster) {
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    const BmpTarget plain{tk::tk_bmp_file(raster, tk::tk_bmp_plain())};
    for (const Blit& b : kBlits) {
        const std::vector<COLORREF> twin = drawn(plain, b);
        for (const tk::BmpForm& form : tk::tk_bmp_forms()) {
            SCOPED_TRACE(form.name + ", " + b.what);
            std::vector<COLORREF> want = twin;
            // A plain copy leaves what was below where a stream skips.
            if (form.skip_entry0 && b.plain_copy)
                for (int y = 0; y < raster.height; ++y)
                    for (int x = 0; x < raster.width; ++x)
                        if (raster.pixels[static_cast<size_t>(y) * raster.width + x] == raster.palette[0])
                            want[static_cast<size_t>(b.dst[0] + y) * kW + b.dst[1] + x] = kBelow;
            const std::vector<COLORREF> got = drawn(BmpTarget{tk::tk_bmp_file(raster, form)}, b);
            int wrong = 0;
            for (size_t i = 0; i < got.size() && wrong < 5; ++i)
                if (got[i] != want[i]) {
                    ++wrong;
                    ADD_FAILURE() << "pixel (" << i % kW << ", " << i / kW << ") is " << std::hex << got[i]
                                  << ", not " << want[i];
                }
        }
    }
}

// The twin itself by the rules: the copy puts the raster's colours where
// the destination says, the matte ink lets the white at the edges through.
TEST_F(BmpForms, ThePlainBitmapShowsItsRaster) {
    const BmpTarget plain{tk::tk_bmp_file(tk::tk_bmp_sample(), tk::tk_bmp_plain())};
    const std::vector<COLORREF> copy = drawn(plain, kBlits[0]);
    auto at = [&](const std::vector<COLORREF>& px, int x, int y) { return px[static_cast<size_t>(y) * kW + x]; };
    EXPECT_EQ(at(copy, 2, 3), kWhite) << "top left";
    EXPECT_EQ(at(copy, 2 + 3, 3), RGB(255, 0, 0)) << "the red run of the top row";
    EXPECT_EQ(at(copy, 2 + 12, 3), RGB(0, 0, 0x84)) << "top right, colour 0";
    EXPECT_EQ(at(copy, 2 + 12, 3 + 5), RGB(0, 0, 0)) << "the black ending the mixed row";
    EXPECT_EQ(at(copy, 1, 3), kBelow) << "left of the picture";
    const std::vector<COLORREF> matte = drawn(plain, kBlits[3]);
    EXPECT_EQ(at(matte, 2, 3), kBelow) << "white at the edge lets the surface through";
    EXPECT_EQ(at(matte, 2 + 6, 3 + 1), RGB(255, 0, 0));
}

// Bounds and depth of a context over each form: top-down rows count as
// rows, not as a negative height.
TEST_F(BmpForms, BoundsAndDepthOfEachForm) {
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    for (const tk::BmpForm& form : tk::tk_bmp_forms()) {
        const BmpTarget bmp{tk::tk_bmp_file(raster, form)};
        IVeaGraphicsContext* c = context(bmp.target());
        int32_t bounds[4] = {-1, -1, -1, -1}, depth = 0;
        EXPECT_EQ(c->vt->GetBounds(c, bounds), VEA_OK) << form.name;
        EXPECT_EQ(bounds[2], 13) << form.name;
        EXPECT_EQ(bounds[3], 9) << form.name;
        EXPECT_EQ(c->vt->GetDepth(c, &depth), VEA_OK) << form.name;
        EXPECT_EQ(depth, form.bpp) << form.name;
        release(c);
    }
}

}  // namespace bmpform_test_t
