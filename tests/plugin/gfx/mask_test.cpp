// Masks of images as graphics contexts: the edge mask against the colour
// mask on an image with an enclosed white hole, both polarities, masks of
// a context's bitmap, an image with nothing to mask, and damaged headers.
#include "gfxfix.h"

namespace mask_test_t {

using namespace gfxfix;

class VeaMask : public GfxEnv {
protected:
    IVeaMaskServices* masks = nullptr;
    void SetUp() override {
        GfxEnv::SetUp();
        masks = host<IVeaMaskServices>(VEA_IID_MASK_SERVICES);
        ASSERT_NE(masks, nullptr);
    }
    void TearDown() override {
        release(masks);
        GfxEnv::TearDown();
    }

    // The mask's pixel, read through its context's memory device context.
    static COLORREF at(IVeaGraphicsContext* mask, int x, int y) {
        VeaDrawTarget t{};
        EXPECT_EQ(mask->vt->GetTarget(mask, &t), VEA_OK);
        return pf::GetPixel(t.dc, x, y) & 0xFFFFFF;
    }

    using Of = VeaResult (*)(IVeaMaskServices*, const void*, const void*, uintptr_t, IVeaGraphicsContext**, int32_t);
    IVeaGraphicsContext* of_bitmap(Of slot, const Dib& d, int32_t polarity, VeaResult want = VEA_OK) {
        IVeaGraphicsContext* out = reinterpret_cast<IVeaGraphicsContext*>(1);
        EXPECT_EQ(slot(masks, d.header.data(), d.bits.data(), d.bits.size(), &out, polarity), want);
        return out;
    }
};

TEST_F(VeaMask, TheEdgeMaskLeavesTheEnclosedHoleAndTheColourMaskTakesIt) {
    const Dib image = Dib::rgb(8, 8, framed);
    for (int32_t polarity : {0, 1}) {
        // Polarity clear: the masked white areas are black; set: white.
        const COLORREF area = polarity ? kWhite : kBlack, rest = polarity ? kBlack : kWhite;
        IVeaGraphicsContext* edge = of_bitmap(masks->vt->EdgeMaskOfBitmap, image, polarity);
        IVeaGraphicsContext* colour = of_bitmap(masks->vt->ColourMaskOfBitmap, image, polarity);
        ASSERT_NE(edge, nullptr);
        ASSERT_NE(colour, nullptr);
        for (IVeaGraphicsContext* m : {edge, colour}) {
            EXPECT_EQ(at(m, 0, 0), area) << polarity;
            EXPECT_EQ(at(m, 7, 3), area) << polarity;
            EXPECT_EQ(at(m, 2, 2), rest) << polarity;
        }
        EXPECT_EQ(at(edge, 3, 3), rest) << "the enclosed hole is not the edge's";
        EXPECT_EQ(at(colour, 3, 3), area) << "but is white";
        // A mask context is a locked memory context of the mask's size.
        int32_t bounds[4] = {};
        EXPECT_EQ(edge->vt->GetBounds(edge, bounds), VEA_OK);
        EXPECT_EQ(bounds[2], 8);
        EXPECT_EQ(bounds[3], 8);
        const VeaDrawTarget none{};
        EXPECT_EQ(edge->vt->Retarget(edge, &none), -1);
        release(edge);
        release(colour);
    }
}

TEST_F(VeaMask, MasksOfAContextReadItsBitmap) {
    const Dib image = Dib::rgb(8, 8, framed);
    Surface picture(8, 8, kBlack);
    IVeaGraphicsContext* dib = context(image.target());
    IVeaGraphicsContext* pic = context(memory_target(picture));
    ASSERT_EQ(blit(pic, dib, 8, 8, 0), VEA_OK);
    for (IVeaGraphicsContext* source : {dib, pic}) {
        IVeaGraphicsContext* edge = nullptr;
        IVeaGraphicsContext* colour = nullptr;
        ASSERT_EQ(masks->vt->EdgeMaskOfContext(masks, source, &edge, 0), VEA_OK);
        ASSERT_EQ(masks->vt->ColourMaskOfContext(masks, source, &colour, 0), VEA_OK);
        ASSERT_NE(edge, nullptr);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(at(edge, 0, 0), kBlack);
        EXPECT_EQ(at(edge, 4, 4), kWhite);
        EXPECT_EQ(at(colour, 4, 4), kBlack);
        release(edge);
        release(colour);
    }
    // A context without a device context cannot be captured.
    IVeaGraphicsContext* bare = context(VeaDrawTarget{VEA_TARGET_MEMORY, 0, 0, 0, 0});
    IVeaGraphicsContext* out = nullptr;
    EXPECT_EQ(masks->vt->EdgeMaskOfContext(masks, bare, &out, 0), VEA_E_NOT_LOADED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(masks->vt->ColourMaskOfContext(masks, nullptr, &out, 0), VEA_E_INVALID_ARG);
    release(bare);
    release(pic);
    release(dib);
}

TEST_F(VeaMask, NothingToMaskGivesZeroAndNull) {
    const Dib image = Dib::rgb(6, 6, [](int x, int y) { return x == 3 && y == 3 ? kWhite : kRed; });
    const int dcs = pf::gdi_dc_count();
    EXPECT_EQ(of_bitmap(masks->vt->EdgeMaskOfBitmap, image, 0), nullptr);
    EXPECT_EQ(pf::gdi_dc_count(), dcs);
    // The colour mask still finds the one white pixel.
    IVeaGraphicsContext* colour = of_bitmap(masks->vt->ColourMaskOfBitmap, image, 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(at(colour, 3, 3), kBlack);
    EXPECT_EQ(pf::gdi_dc_count(), dcs + 1);
    release(colour);
    EXPECT_EQ(pf::gdi_dc_count(), dcs) << "the mask's memory context went with it";
}

TEST_F(VeaMask, DamagedBitmapsAreRefused) {
    Dib image = Dib::indexed(8, 4);
    for (Of slot : {masks->vt->EdgeMaskOfBitmap, masks->vt->ColourMaskOfBitmap}) {
        // All black: no white at the edges, and a colour mask with no area.
        IVeaGraphicsContext* whole = of_bitmap(slot, image, 0);
        EXPECT_EQ(whole != nullptr, slot == masks->vt->ColourMaskOfBitmap);
        release(whole);
        IVeaGraphicsContext* out = reinterpret_cast<IVeaGraphicsContext*>(1);
        EXPECT_EQ(slot(masks, image.header.data(), image.bits.data(), image.bits.size() - 1, &out, 0),
                  VEA_E_INVALID_ARG);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(slot(masks, nullptr, image.bits.data(), image.bits.size(), &out, 0), VEA_E_INVALID_ARG);
        image.header[14] = 2;   // two bits a pixel
        EXPECT_EQ(slot(masks, image.header.data(), image.bits.data(), image.bits.size(), &out, 0), VEA_E_INVALID_ARG);
        image.header[14] = 8;
    }
}

}  // namespace mask_test_t
