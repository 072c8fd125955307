// Graphics contexts on small surfaces: the ink table, inks that let white
// through (all of it, or only what reaches the edges), colours, clips,
// bottom-up rows, locked and owned targets, depth and bounds, and every
// damaged bitmap header a plug-in could hand in.
#include <cstring>

#include "gfxfix.h"
#include "present/scr.h"

namespace gctx_test_t {

using namespace gfxfix;

class VeaGraphics : public GfxEnv {};

// Inks 1, 8 and 36 share one operation, so what sets ink 8 apart from the other two has to come
// from the mask, not from this table. A 0 marks an ink the table lacks, and the blit then answers
// VEA_E_NOT_OFFERED, as the next test shows for ink 5.
TEST_F(VeaGraphics, InksMapToTheirRasterOperations) {
    struct Case {
        int32_t ink;
        pf::DWORD rop;
    } cases[] = {{0, 0xCC0020}, {1, 0x8800C6}, {8, 0x8800C6}, {36, 0x8800C6}, {2, 0x440328},
                 {3, 0xBB0226}, {4, 0x330008}, {6, 0x1100A6}, {5, 0},        {7, 0},
                 {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(vgctx_ink_rop(c.ink), c.rop) << "ink " << c.ink;
}

TEST_F(VeaGraphics, AnInkOutsideTheTableAndABadColourFlagAreRefused) {
    Surface a(4, 4, kRed), b(4, 4, kBlue);
    IVeaGraphicsContext* src = context(memory_target(a));
    IVeaGraphicsContext* dst = context(memory_target(b));
    EXPECT_EQ(blit(dst, src, 4, 4, 5), VEA_E_NOT_OFFERED);
    // Each colour is followed by its flag, which may be 0 for a palette index or 1 for red, green
    // and blue. The value 2 is tried on the first colour here and on the second one below.
    VeaBlitColours bad{{0, 0, 0}, 2, {0, 0, 0}, 0};
    EXPECT_EQ(blit(dst, src, 4, 4, 0, &bad), VEA_E_INVALID_ARG);
    bad = VeaBlitColours{{0, 0, 0}, 0, {0, 0, 0}, 2};
    EXPECT_EQ(blit(dst, src, 4, 4, 0, &bad), VEA_E_INVALID_ARG);
    EXPECT_EQ(b.at(1, 1), kBlue) << "nothing drawn";
    // The same two contexts still draw, so the refusals above left them usable.
    EXPECT_EQ(blit(dst, src, 4, 4, 0), VEA_OK);
    EXPECT_EQ(b.at(1, 1), kRed);
    release(dst);
    release(src);
}

// Ink 1 lets every white pixel through; ink 8 only the white that reaches
// the image's edges, so the enclosed hole stays white.
TEST_F(VeaGraphics, InkOneMasksAllWhiteAndInkEightOnlyTheEdges) {
    const Dib image = Dib::rgb(8, 8, framed);
    for (int32_t ink : {1, 8, 36}) {
        // Each ink needs a fresh blue surface, or the pixels drawn by the ink before would be
        // taken for its own.
        Surface below(8, 8, kBlue);
        IVeaGraphicsContext* src = context(image.target());
        IVeaGraphicsContext* dst = context(memory_target(below));
        ASSERT_EQ(blit(dst, src, 8, 8, ink), VEA_OK) << ink;
        EXPECT_EQ(below.at(0, 0), kBlue) << "ink " << ink << ": the frame lets the blue through";
        EXPECT_EQ(below.at(7, 4), kBlue) << ink;
        EXPECT_EQ(below.at(1, 1), kRed) << ink;
        EXPECT_EQ(below.at(6, 5), kRed) << ink;
        // The hole at (3, 3) is white but closed in by red, so it is not joined to the edge. Ink
        // 36 goes with ink 1 here and lets the blue show through.
        EXPECT_EQ(below.at(3, 3), ink == 8 ? kWhite : kBlue) << "ink " << ink << ": the enclosed hole";
        EXPECT_EQ(below.at(4, 4), ink == 8 ? kWhite : kBlue) << ink;
        release(dst);
        release(src);
    }
}

TEST_F(VeaGraphics, InksWorkTheSameFromADeviceContext) {
    const Dib image = Dib::rgb(8, 8, framed);
    Surface picture(8, 8, kBlack);
    IVeaGraphicsContext* dib = context(image.target());
    IVeaGraphicsContext* pic = context(memory_target(picture));
    // A plain copy turns the bitmap into a picture held by a device context. The edge search then
    // has to work on a source that hands over no header or bits of its own.
    ASSERT_EQ(blit(pic, dib, 8, 8, 0), VEA_OK);
    // Both inks read the same picture, so a blit that changed its source while making the mask
    // would spoil the second round.
    for (int32_t ink : {1, 8}) {
        Surface below(8, 8, kBlue);
        IVeaGraphicsContext* dst = context(memory_target(below));
        ASSERT_EQ(blit(dst, pic, 8, 8, ink), VEA_OK);
        EXPECT_EQ(below.at(0, 0), kBlue);
        EXPECT_EQ(below.at(2, 2), kRed);
        EXPECT_EQ(below.at(3, 4), ink == 8 ? kWhite : kBlue) << "ink " << ink;
        release(dst);
    }
    release(pic);
    release(dib);
}

// A matte ink on an image with no white at its edges draws it opaque, not
// ANDed onto what lies below.
TEST_F(VeaGraphics, InkEightWithoutEdgeWhiteCopiesTheImage) {
    // Two red and two green columns with no white at all, so the edge search finds nothing to let
    // through.
    const Dib image = Dib::rgb(4, 4, [](int x, int) { return x < 2 ? kRed : kGreen; });
    Surface below(4, 4, kBlue);
    IVeaGraphicsContext* src = context(image.target());
    IVeaGraphicsContext* dst = context(memory_target(below));
    ASSERT_EQ(blit(dst, src, 4, 4, 8), VEA_OK);
    EXPECT_EQ(below.at(0, 0), kRed);
    EXPECT_EQ(below.at(3, 3), kGreen);
    release(dst);
    release(src);
}

// Bitmaps are stored bottom-up: row r of the picture is read from the
// stored row height - 1 - r.
TEST_F(VeaGraphics, SourceRowsCountFromTheTopOfABottomUpBitmap) {
    const COLORREF rows[4] = {kRed, kGreen, kBlue, kWhite};
    const Dib image = Dib::rgb(3, 4, [&](int, int y) { return rows[y]; });
    IVeaGraphicsContext* src = context(image.target());
    for (int r = 0; r < 4; ++r) {
        Surface out(3, 1, kBlack);
        IVeaGraphicsContext* dst = context(memory_target(out));
        // Rectangles of a blit run top, left, bottom, right. For r = 1 this is the single row {1,
        // 0, 2, 3}, which is stored row 4 - 1 - 1 = 2.
        const int32_t from[4] = {r, 0, r + 1, 3}, to[4] = {0, 0, 1, 3};
        ASSERT_EQ(dst->vt->Blit(dst, to, src, from, 0, nullptr, 0), VEA_OK);
        EXPECT_EQ(out.at(0, 0), rows[r]) << "row " << r;
        EXPECT_EQ(out.at(2, 0), rows[r]) << "row " << r;
        release(dst);
    }
    // Stretched: the two top rows over a 3 x 4 destination.
    Surface tall(3, 4, kBlack);
    IVeaGraphicsContext* dst = context(memory_target(tall));
    // Two source rows over four: each covers two, so row 0 shows red and row 3 green. Rows taken
    // from the wrong end of the bitmap would give blue and white.
    const int32_t from[4] = {0, 0, 2, 3}, to[4] = {0, 0, 4, 3};
    ASSERT_EQ(dst->vt->Blit(dst, to, src, from, 0, nullptr, 0), VEA_OK);
    EXPECT_EQ(tall.at(1, 0), kRed);
    EXPECT_EQ(tall.at(1, 3), kGreen);
    release(dst);
    release(src);
}

TEST_F(VeaGraphics, ColoursPaintAMonochromeSource) {
    // One bit deep. Pixels 0 and 1 stay black, which is bit 0, and pixels 2 and 3 are set to
    // white, bit 1.
    Surface mono(4, 1, kBlack, 1);
    pf::SetPixelV(mono.dc, 2, 0, kWhite);
    pf::SetPixelV(mono.dc, 3, 0, kWhite);
    Surface out(4, 1, kBlack);
    IVeaGraphicsContext* src = context(memory_target(mono));
    IVeaGraphicsContext* dst = context(memory_target(out));
    // 0 bits take the foreground, 1 bits the background.
    const VeaBlitColours colours{{200, 30, 30}, 1, {30, 180, 60}, 1};
    ASSERT_EQ(blit(dst, src, 4, 1, 0, &colours), VEA_OK);
    EXPECT_EQ(out.at(0, 0), kRed);
    EXPECT_EQ(out.at(3, 0), kGreen);
    // A palette index with no palette installed leaves the colours as they were.
    const VeaBlitColours indexed{{5, 0, 0}, 0, {6, 0, 0}, 0};
    EXPECT_EQ(blit(dst, src, 4, 1, 0, &indexed), VEA_OK);
    release(dst);
    release(src);
}

TEST_F(VeaGraphics, AClipRegionLimitsTheBlitAndABadOneIsRefused) {
    Surface a(6, 6, kRed), b(6, 6, kBlue);
    IVeaGraphicsContext* src = context(memory_target(a));
    IVeaGraphicsContext* dst = context(memory_target(b));
    // Covers columns 0 to 2, as the right side is not part of a region: x = 1 is inside it and x =
    // 4 outside.
    pf::HRGN clip = pf::CreateRectRgn(0, 0, 3, 6);
    ASSERT_EQ(blit(dst, src, 6, 6, 0, nullptr, clip), VEA_OK);
    EXPECT_EQ(b.at(1, 1), kRed);
    EXPECT_EQ(b.at(4, 1), kBlue) << "outside the clip";
    // The context's clip is its own again afterwards.
    EXPECT_EQ(pf::GetClipRgn(b.dc, clip), 0) << "no clip left selected";
    pf::DeleteObject(clip);
    // A number that is not the handle of a region.
    EXPECT_EQ(blit(dst, src, 6, 6, 0, nullptr, 0x7777), VEA_E_INVALID_ARG);
    release(dst);
    release(src);
}

TEST_F(VeaGraphics, RectanglesWhoseSidesOverflowAreRefused) {
    Surface a(2, 2, kRed), b(2, 2, kBlue);
    IVeaGraphicsContext* src = context(memory_target(a));
    IVeaGraphicsContext* dst = context(memory_target(b));
    // Both sides fit 32 bits, but the width INT32_MAX - INT32_MIN is 4294967295 and does not. The
    // rectangle is tried as destination and as source, followed by a null source.
    const int32_t wide[4] = {0, INT32_MIN, 2, INT32_MAX}, ok[4] = {0, 0, 2, 2};
    EXPECT_EQ(dst->vt->Blit(dst, wide, src, ok, 0, nullptr, 0), VEA_E_INVALID_ARG);
    EXPECT_EQ(dst->vt->Blit(dst, ok, src, wide, 0, nullptr, 0), VEA_E_INVALID_ARG);
    EXPECT_EQ(dst->vt->Blit(dst, ok, nullptr, ok, 0, nullptr, 0), VEA_E_INVALID_ARG);
    // From a bitmap, the first stored row (height less the bottom) must fit too.
    const Dib image = Dib::rgb(2, 2, [](int, int) { return kGreen; });
    IVeaGraphicsContext* dib = context(image.target());
    // The rectangle itself is a harmless 2 x 2. The height less the bottom, 2 - (INT32_MIN + 2),
    // is 2147483648, one more than a signed 32-bit number holds.
    const int32_t low[4] = {INT32_MIN, 0, INT32_MIN + 2, 2};
    // A plain copy, a mask of all white and a mask from the edges must each refuse it.
    for (int32_t ink : {0, 1, 8}) EXPECT_EQ(dst->vt->Blit(dst, ok, dib, low, ink, nullptr, 0), VEA_E_INVALID_ARG);
    EXPECT_EQ(b.at(0, 0), kBlue);
    release(dib);
    release(dst);
    release(src);
}

TEST_F(VeaGraphics, ANewContextWithoutAWindowIsALockedMemoryContext) {
    Surface s(5, 3, kRed);
    IVeaGraphicsContext* c = nullptr;
    ASSERT_EQ(vea_new_graphics_context(s.dc, 0, &c), VEA_OK);
    // Zeroed first, so the fields checked below hold what GetTarget wrote.
    VeaDrawTarget t{};
    ASSERT_EQ(c->vt->GetTarget(c, &t), VEA_OK);
    EXPECT_EQ(t.kind, 3u);
    EXPECT_EQ(t.dc, s.dc);
    EXPECT_EQ(t.word2, 0u);
    const VeaDrawTarget other = memory_target(s);
    // Locked means that the context keeps the target it was made with, and a request for another
    // one is answered with -1.
    EXPECT_EQ(c->vt->Retarget(c, &other), -1);
    // Its depth and bounds come from the bitmap selected into it.
    int32_t depth = 0, bounds[4] = {};
    EXPECT_EQ(c->vt->GetDepth(c, &depth), VEA_OK);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(c->vt->GetBounds(c, bounds), VEA_OK);
    // Bounds run left, top, right, bottom, unlike the rectangles of a blit, which begin with the
    // top. The surface is 5 wide and 3 high.
    EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{0, 0, 5, 3}));
    pf::SetViewportOrgEx(s.dc, 2, 1, nullptr);
    EXPECT_EQ(c->vt->GetBounds(c, bounds), VEA_OK);
    // The viewport origin moves the bounds without resizing them: 2 + 5 = 7 and 1 + 3 = 4.
    EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{2, 1, 7, 4}));
    release(c);
    // An unlocked context takes a new target.
    IVeaGraphicsContext* free = context(memory_target(s));
    const Dib image = Dib::indexed(4, 4);
    const VeaDrawTarget dib = image.target();
    EXPECT_EQ(free->vt->Retarget(free, &dib), VEA_OK);
    release(free);
}

TEST_F(VeaGraphics, DepthFollowsTheTargetAndAnUnknownKindIsRefused) {
    const Dib grey = Dib::indexed(4, 4);
    IVeaGraphicsContext* c = context(grey.target());
    int32_t depth = 0;
    EXPECT_EQ(c->vt->GetDepth(c, &depth), VEA_OK);
    EXPECT_EQ(depth, 8);
    int32_t bounds[4] = {};
    EXPECT_EQ(c->vt->GetBounds(c, bounds), VEA_OK);
    EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{0, 0, 4, 4}));
    // A second interface of the same context, with its own release at the end of the test.
    IVeaGraphicsContextSetup* s = setup(c);
    for (uint32_t kind : {0u, 4u, 5u, 6u, 8u}) {
        const VeaDrawTarget t{kind, 0, 0, 0, 0};
        EXPECT_EQ(s->vt->TakeTarget(s, &t, 0, 0), VEA_E_INVALID_ARG) << kind;
    }
    // Images of the image library: no bridge, so no bounds, depth or blit.
    const VeaDrawTarget image{VEA_TARGET_IMAGE, 9, 0, 0, 0};
    // The target is accepted here. The failure comes when something needs its pixels or size, as
    // the three VEA_E_NOT_READY answers show.
    EXPECT_EQ(s->vt->TakeTarget(s, &image, 0, 0), VEA_OK);
    EXPECT_EQ(c->vt->GetDepth(c, &depth), VEA_E_NOT_READY);
    EXPECT_EQ(c->vt->GetBounds(c, bounds), VEA_E_NOT_READY);
    Surface out(2, 2, kBlue);
    IVeaGraphicsContext* dst = context(memory_target(out));
    EXPECT_EQ(blit(dst, c, 2, 2, 0), VEA_E_NOT_READY);
    release(dst);
    release(s);
    release(c);
}

// A context that owns a device context of the presentation gives it back
// when it goes, and so does one that owns a window's.
TEST_F(VeaGraphics, AnOwnedTargetGivesItsDeviceContextBack) {
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "GfxLike";
    pf::RegisterClass(&wc);
    pf::HWND w = pf::CreateWindowEx(0, "GfxLike", "g", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    // The presentation needs its window before it can hand out a device context for it below.
    scr_set_window(w);
    // Counted after the window is set up, so the difference is down to the two device contexts
    // taken next.
    const int before = pf::gdi_dc_count();
    // The last argument, 1, makes the context the owner of its target. One device context comes
    // from the presentation and the other from the window, and each has to go back to where it
    // came from.
    IVeaGraphicsContext* screen = context(VeaDrawTarget{VEA_TARGET_MEMORY, scr_get_dc(w), 0, 0, 0}, VEA_OK, 1);
    IVeaGraphicsContext* window = context(VeaDrawTarget{VEA_TARGET_WINDOW, pf::GetDC(w), w, 0, 0}, VEA_OK, 1);
    EXPECT_EQ(pf::gdi_dc_count(), before + 2);
    int32_t bounds[4] = {};
    EXPECT_EQ(window->vt->GetBounds(window, bounds), VEA_OK);
    // The sides are compared by difference, so the test does not depend on where the window's
    // bounds begin.
    EXPECT_EQ(bounds[2] - bounds[0], 40);
    EXPECT_EQ(bounds[3] - bounds[1], 30);
    int32_t depth = 0;
    EXPECT_EQ(window->vt->GetDepth(window, &depth), VEA_OK);
    EXPECT_EQ(depth, 32);
    release(window);
    release(screen);
    // Checked before scr_shutdown(), so it is the two releases that bring the count back and not
    // the end of the presentation.
    EXPECT_EQ(pf::gdi_dc_count(), before);
    scr_shutdown();
}

// Each damaged header of a device-independent bitmap, and bits too short
// for it, are refused before a pixel is read.
struct Damage {
    const char* what;
    // Edits the parsed header in place; damaged() writes the result back into a copy.
    std::function<void(pf::BITMAPINFOHEADER&)> change;
    // Added to the length given for the bits, for damage that lies outside the header. At 0 the
    // length is the true one.
    int64_t size_delta = 0;
};

inline std::vector<Damage> damages() {
    using H = pf::BITMAPINFOHEADER;
    // Each entry spoils one thing in an 8 x 4 bitmap of 8 bits, whose bits take 32 bytes; hence 33
    // is a stream too long, and -1 leaves 31. Sides may go up to 32767, so the last entry passes
    // the range checks and fails on size: rows padded to 32768 bytes, 32767 times, need 1073709056
    // bytes.
    return {
        {"header size 20", [](H& h) { h.biSize = 20; }},
        {"header size 64", [](H& h) { h.biSize = 64; }},
        {"header size 0", [](H& h) { h.biSize = 0; }},
        {"width 0", [](H& h) { h.biWidth = 0; }},
        {"width -4", [](H& h) { h.biWidth = -4; }},
        {"width 32768", [](H& h) { h.biWidth = 32768; }},
        {"height 0", [](H& h) { h.biHeight = 0; }},
        {"height -32768", [](H& h) { h.biHeight = -32768; }},
        {"height 32768", [](H& h) { h.biHeight = 32768; }},
        {"2 bits", [](H& h) { h.biBitCount = 2; }},
        {"0 bits", [](H& h) { h.biBitCount = 0; }},
        {"64 bits", [](H& h) { h.biBitCount = 64; }},
        {"two planes", [](H& h) { h.biPlanes = 2; }},
        {"257 colours", [](H& h) { h.biClrUsed = 257; }},
        {"run-length 8 top-down", [](H& h) { h.biCompression = pf::BI_RLE8, h.biHeight = -4; }},
        {"run-length 4 on 8 bits", [](H& h) { h.biCompression = pf::BI_RLE4; }},
        {"a run-length stream longer than the bits", [](H& h) { h.biCompression = pf::BI_RLE8, h.biSizeImage = 33; }},
        {"compression 4", [](H& h) { h.biCompression = 4; }},
        {"compression 5", [](H& h) { h.biCompression = 5; }},
        {"bit fields on 8 bits", [](H& h) { h.biCompression = pf::BI_BITFIELDS; }},
        {"bits one byte short", [](H&) {}, -1},
        {"a side too big for the bits", [](H& h) { h.biWidth = 32767, h.biHeight = 32767; }},
    };
}

inline std::vector<uint8_t> damaged(const Dib& base, const Damage& d) {
    // A copy, so the base bitmap stays good for the next case.
    std::vector<uint8_t> header = base.header;
    pf::BITMAPINFOHEADER h;
    pf::gdi_read_bih(header.data(), header.size(), &h);
    d.change(h);
    pf::gdi_write_bih(h, header.data(), header.size());
    // Without this the three header size cases would hand over a good header, since the size set
    // by change() is lost in the writing.
    mem_put_u32(header.data(), h.biSize);   // the writer keeps 40
    return header;
}

TEST_F(VeaGraphics, EachDamagedHeaderIsRefused) {
    const Dib base = Dib::indexed(8, 4);
    IVeaGraphicsContext* c = context(base.target());
    IVeaGraphicsContextSetup* s = setup(c);
    for (const Damage& d : damages()) {
        const std::vector<uint8_t> header = damaged(base, d);
        VeaDrawTarget t = base.target();
        // Points into this round's local header, so both calls have to be made before the round
        // ends.
        t.word2 = reinterpret_cast<uintptr_t>(header.data());
        // Added as signed numbers, so that a delta of -1 shortens the length by one: 32 becomes
        // 31.
        t.word4 = static_cast<uintptr_t>(static_cast<int64_t>(base.bits.size()) + d.size_delta);
        // There are two ways to give a context a target, and both have to check it.
        EXPECT_EQ(s->vt->TakeTarget(s, &t, 0, 0), VEA_E_INVALID_ARG) << d.what;
        EXPECT_EQ(c->vt->Retarget(c, &t), VEA_E_INVALID_ARG) << d.what;
    }
    // Bit fields on 32 bits and a table of 256 colours pass.
    Dib wide = Dib::rgb(2, 2, [](int, int) { return kRed; });
    pf::BITMAPINFOHEADER h;
    pf::gdi_read_bih(wide.header.data(), 40, &h);
    h.biBitCount = 32;
    h.biCompression = pf::BI_BITFIELDS;
    // Bit fields put three 4-byte masks after the 40-byte header: 40 + 12 = 52.
    wide.header.resize(52, 0);
    pf::gdi_write_bih(h, wide.header.data(), wide.header.size());
    // Two rows of two pixels at 4 bytes each.
    wide.bits.assign(16, 0);
    VeaDrawTarget t = wide.target();
    EXPECT_EQ(s->vt->TakeTarget(s, &t, 0, 0), VEA_OK);
    const VeaDrawTarget good = base.target();
    // The untouched base is still accepted, so the refusals above were due to the damage and left
    // the context able to take a target.
    EXPECT_EQ(s->vt->TakeTarget(s, &good, 0, 0), VEA_OK);
    release(s);
    release(c);
}

// A source context of a plug-in's own making answers a damaged target: it
// is checked at the blit too.
struct ForeignContext {
    // Has to stay the first member: foreign_target() casts the interface pointer it is given
    // straight back to the whole struct.
    IVeaGraphicsContext iface;
    VeaDrawTarget target;
};
// Hands out the target just as the test left it, so no check is made on the way to the blit.
VeaResult foreign_target(IVeaGraphicsContext* self, VeaDrawTarget* out) {
    *out = reinterpret_cast<ForeignContext*>(self)->target;
    return VEA_OK;
}

TEST_F(VeaGraphics, ADamagedTargetOfAPluginsOwnContextIsRefusedAtTheBlit) {
    const Dib base = Dib::indexed(8, 4);
    // All entries but GetTarget are null, so the blit can rely on no other method of a source it
    // did not make.
    IVeaGraphicsContextVtbl table{};
    table.GetTarget = foreign_target;
    ForeignContext foreign{{&table}, base.target()};
    Surface out(8, 4, kBlue);
    IVeaGraphicsContext* dst = context(memory_target(out));
    // The undamaged target draws first, which shows that a foreign source works and that the
    // refusals below are due to the damage.
    EXPECT_EQ(blit(dst, &foreign.iface, 8, 4, 0), VEA_OK);
    EXPECT_EQ(out.at(0, 0), kBlack) << "the grey table's first entry";
    for (const Damage& d : damages()) {
        const std::vector<uint8_t> header = damaged(base, d);
        foreign.target.word2 = reinterpret_cast<uintptr_t>(header.data());
        foreign.target.word4 = static_cast<uintptr_t>(static_cast<int64_t>(base.bits.size()) + d.size_delta);
        // Uses ink 1 where the good target used ink 0, so the check is seen on the way through the
        // mask.
        EXPECT_EQ(blit(dst, &foreign.iface, 8, 4, 1), VEA_E_INVALID_ARG) << d.what;
    }
    release(dst);
}

}  // namespace gctx_test_t
