// Packed DIBs: entry counts, table and image sizes, where the bits start,
// bitmaps back to DIBs, and the colour and edge masks of white.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/dib.h"
#include "testkit/pig.h"
#include "tests/platform/gdi/helpers.h"

namespace {

using namespace pf;

// Colours here are written 0xRRGGBB, the order in which dib_decode's pixels are compared, and not
// as a COLORREF.
constexpr uint32_t W = 0xFFFFFF, K = 0x000000, R = 0xC00000;

struct DibMasks : gdit::GdiTest {};

// Builds the header as bytes and reads it back with gdi_read_bih, so the tests work on a parsed
// header. A negative h gives a top-down DIB.
BITMAPINFOHEADER header(int w, int h, int bpp, uint32_t comp = BI_RGB, uint32_t size = 0, uint32_t used = 0) {
    const std::vector<uint8_t> b = tk::tk_dib_header(w, h, bpp, comp, size, used);
    BITMAPINFOHEADER out;
    EXPECT_TRUE(gdi_read_bih(b.data(), b.size(), &out));
    return out;
}

// A mask DIB as rows: 'k' where the pixel reads black, '.' where white.
std::vector<std::string> mask_rows(MemHandle dib) {
    // The block stays locked through both the view and the decode, and is unlocked once the rows
    // are built.
    const uint8_t* p = static_cast<const uint8_t*>(mem_lock(dib));
    DibView v;
    EXPECT_EQ(0, dib_view_packed(p, static_cast<size_t>(mem_get_size(dib)), &v));
    std::vector<uint32_t> px;
    EXPECT_TRUE(dib_decode(v, DIB_RGB_COLORS, &px));
    std::vector<std::string> rows;
    // Rows are listed from the top of the picture. The loop needs a positive biHeight; a top-down
    // header would give no rows.
    for (int y = 0; y < v.h.biHeight; ++y) {
        std::string r;
        for (int x = 0; x < v.h.biWidth; ++x) r += px[static_cast<size_t>(y) * v.h.biWidth + x] == 0 ? 'k' : '.';
        rows.push_back(r);
    }
    mem_unlock(dib);
    return rows;
}

// Meant for well-formed DIBs. A non-zero answer fails the test but does not stop it, and the view
// is returned all the same.
DibView view_of(const std::vector<uint8_t>& dib) {
    DibView v;
    EXPECT_EQ(0, dib_view_packed(dib.data(), dib.size(), &v));
    return v;
}

// One-bit DIBs have 2 entries whatever the used count says. At 4 and 8 bits a used count of 0
// means the full table, and 300 at 8 bits is cut to 256. Above 8 bits there is no table, even with
// 9 stated.
TEST_F(DibMasks, EntryCountsAndSizes) {
    struct Case {
        int bpp;
        uint32_t used;
        int entries;
    } cases[] = {{1, 0, 2}, {1, 7, 2}, {4, 0, 16}, {4, 5, 5}, {4, 16, 16}, {8, 0, 256},
                 {8, 255, 255}, {8, 256, 256}, {8, 300, 256}, {16, 0, 0}, {24, 9, 0}, {32, 0, 0}};
    for (const Case& c : cases) {
        const BITMAPINFOHEADER h = header(3, 2, c.bpp, BI_RGB, 0, c.used);
        EXPECT_EQ(dib_num_colors(h), c.entries) << c.bpp << " bits, " << c.used << " used";
        EXPECT_EQ(dib_palette_size(h), 4 * c.entries);
    }
    // Rows are DWORD-aligned; a top-down height counts by its size.
    EXPECT_EQ(dib_image_size(header(3, 2, 24)), 2 * 12);
    // Three 24-bit pixels take 9 bytes, padded to 12, and two rows make 24. The sign of the height
    // must not reach the result.
    EXPECT_EQ(dib_image_size(header(3, -2, 24)), 2 * 12);
    // 33 bits need two DWORDs, so each of the 5 rows takes 8 bytes.
    EXPECT_EQ(dib_image_size(header(33, 5, 1)), 5 * 8);
    // Compressed without a stated size: one and a half times the rows.
    EXPECT_EQ(dib_image_size(header(10, 4, 8, BI_RLE8)), 12 * 4 * 3 / 2);
    // A stated size is taken as it stands, even 7, in place of the estimate of 72 from the line
    // above.
    EXPECT_EQ(dib_image_size(header(10, 4, 8, BI_RLE8, 7)), 7);
    EXPECT_EQ(dib_image_size(header(10, 4, 16, BI_BITFIELDS)), 20 * 4) << "bit fields are not compressed";
}

// The three colour masks are DWORDs stored low byte first between header and bits, so the bits
// start at 40 + 12 = 52.
TEST_F(DibMasks, BitFieldsStartTwelveBytesAfterTheHeader) {
    std::vector<uint8_t> dib = tk::tk_dib_header(2, 1, 16, BI_BITFIELDS, 0, 0);
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        for (int i = 0; i < 4; ++i) dib.push_back(static_cast<uint8_t>(m >> (8 * i)));
    // Two 16-bit pixels, all ones and all zeros, fill one DWORD-aligned row exactly.
    dib.insert(dib.end(), {0xFF, 0xFF, 0x00, 0x00});
    EXPECT_EQ(dib_bits(dib.data(), dib.size()), dib.data() + 52);
    DibView v;
    ASSERT_EQ(0, dib_view_packed(dib.data(), dib.size(), &v));
    std::vector<uint32_t> px;
    ASSERT_TRUE(dib_decode(v, DIB_RGB_COLORS, &px));
    EXPECT_EQ(px[0], 0xFFFFFFu) << "5-6-5 white";
    EXPECT_EQ(px[1], 0x000000u);
    // An 8-bit DIB's bits follow its 256 entries; a short table is damaged.
    const std::vector<uint8_t> eight = tk::tk_dib_packed(1, 1, 8, std::vector<uint32_t>(256, 0), {0});
    EXPECT_EQ(dib_bits(eight.data(), eight.size()), eight.data() + 40 + 1024);
    // Header and table need 40 + 1024 = 1064 bytes, so with 100 there is no place for the bits and
    // the answer is null.
    EXPECT_EQ(dib_bits(eight.data(), 100), nullptr);
}

// Damage of every kind tried here gives the same answer, 11: bits cut short, impossible header
// fields or another header size.
TEST_F(DibMasks, DamagedHeadersAndShortBits) {
    const std::vector<uint8_t> ok = tk::tk_dib_packed(4, 4, 8, {K, W}, std::vector<uint32_t>(16, 1));
    DibView v;
    EXPECT_EQ(0, dib_view_packed(ok.data(), ok.size(), &v));
    EXPECT_EQ(11, dib_view_packed(ok.data(), ok.size() - 1, &v)) << "the last row is cut";
    // Each row has one fault. 2049 x 2048 is 4196352 pixels, just over the 4194304 that make 4M.
    struct Case {
        int w, h, bpp;
        uint32_t comp, used;
        const char* what;
    } bad[] = {{0, 4, 8, 0, 0, "no width"},        {4, 0, 8, 0, 0, "no height"},
               {40000, 1, 8, 0, 0, "too wide"},    {2049, 2048, 1, 0, 0, "more than 4M pixels"},
               {4, 4, 7, 0, 0, "7 bits"},          {4, 4, 24, 1, 0, "RLE8 at 24 bits"},
               {4, -4, 8, 1, 0, "top-down RLE"},   {4, 4, 8, 5, 0, "compression 5"},
               {4, 4, 4, 0, 17, "17 colours at 4 bits"}};
    for (const Case& c : bad) {
        std::vector<uint8_t> d = tk::tk_dib_header(c.w, c.h, c.bpp, c.comp, 0, c.used);
        // The spare bytes give the 4 x 4 cases more data than their rows need, so they fail on
        // their header fields and not for being short.
        d.resize(d.size() + 4096);
        EXPECT_EQ(11, dib_view_packed(d.data(), d.size(), &v)) << c.what;
    }
    std::vector<uint8_t> core = tk::tk_dib_header(4, 4, 8, 0, 0, 0);
    // Byte 0 is the low byte of the header's own size field, so this turns 40 into 12, the size of
    // the old core header.
    core[0] = 12;
    core.resize(4096);
    EXPECT_EQ(11, dib_view_packed(core.data(), core.size(), &v)) << "only 40-byte headers";
}

TEST_F(DibMasks, FromBitmapDropsTheLastRow) {
    // A monochrome bitmap 8 wide, 3 tall: rows black, white, black.
    const uint8_t bits[] = {0x00, 0, 0xFF, 0, 0x00, 0};
    // CreateBitmap takes rows aligned to 16 bits, so each 8-pixel row is one data byte and one
    // padding byte.
    HBITMAP bm = CreateBitmap(8, 3, 1, 1, bits, sizeof bits);
    MemHandle all = dib_from_bitmap(bm, 0, 0, 0);
    MemHandle cut = dib_from_bitmap(bm, DIB_DROP_LAST_ROW, 0, 0);
    ASSERT_TRUE(all && cut);
    EXPECT_EQ(mask_rows(all), (std::vector<std::string>{"kkkkkkkk", "........", "kkkkkkkk"}));
    EXPECT_EQ(mask_rows(cut), (std::vector<std::string>{"kkkkkkkk", "........"}));
    // Depths above 8 become 24 bits without a table.
    MemHandle deep = dib_from_bitmap(bm, 0, 16, 0);
    BITMAPINFOHEADER h;
    ASSERT_TRUE(gdi_read_bih(mem_lock(deep), 40, &h));
    mem_unlock(deep);
    EXPECT_EQ(h.biBitCount, 24);
    // Eight pixels of 3 bytes make 24 bytes, already DWORD-aligned, for each of the three rows.
    // The 16 bits asked for became 24.
    EXPECT_EQ(h.biSizeImage, 3u * 24);
    for (MemHandle m : {all, cut, deep}) mem_free(m);
    DeleteObject(bm);
}

// 5 x 5: white in the top-left corner (three pixels), a white hole in the
// middle, a white pixel at the bottom-right corner, and a white pixel
// touching the corner only diagonally.
const std::vector<uint32_t> kPicture = {W, W, R, R, R,
                                        W, R, R, R, R,
                                        R, R, W, R, R,
                                        R, R, R, W, R,
                                        R, R, R, R, W};

// Four encodings of one picture must give identical masks, so the key comparison has to work on
// decoded colours and not on raw pixel values.
TEST_F(DibMasks, ColourAndEdgeMasksOfEveryDepth) {
    // The same picture at 8 bits (white is entry 2), 24 and 32 bits, and
    // 16 bits (white is all 15 colour bits, the top bit ignored).
    std::vector<uint32_t> idx, w16;
    for (uint32_t p : kPicture) {
        idx.push_back(p == W ? 2 : 1);
        // White alternates between 0xFFFF and 0x7FFF to show that the top bit does not count. The
        // other pixels are 0x7FFE, one step of blue below white, and must not match the key.
        w16.push_back(p == W ? (idx.size() % 2 ? 0xFFFF : 0x7FFF) : 0x7FFE);
    }
    const std::vector<std::vector<uint8_t>> dibs = {
        tk::tk_dib_packed(5, 5, 8, {K, R, W}, idx), tk::tk_dib_packed(5, 5, 24, {}, kPicture),
        tk::tk_dib_packed(5, 5, 32, {}, kPicture), tk::tk_dib_packed(5, 5, 16, {}, w16)};
    const std::vector<std::string> colour = {"kk...", "k....", "..k..", "...k.", "....k"};
    // Only white joined to the border by sides is kept. The pixel at (3,3) touches (4,4) by a
    // corner alone, and the hole at (2,2) is enclosed by red.
    const std::vector<std::string> edge = {"kk...", "k....", ".....", ".....", "....k"};
    for (size_t i = 0; i < dibs.size(); ++i) {
        const DibView v = view_of(dibs[i]);
        MemHandle m = 0;
        ASSERT_EQ(0, dib_make_color_mask(v, &m, RGB(255, 255, 255), 1)) << i;
        EXPECT_EQ(mask_rows(m), colour) << "colour mask, dib " << i;
        mem_free(m);
        ASSERT_EQ(0, dib_make_edge_mask(v, &m, RGB(255, 255, 255), 1)) << i;
        // A call that answers 0 can still leave no mask, so the handle is checked before it is
        // read.
        ASSERT_TRUE(m);
        EXPECT_EQ(mask_rows(m), edge) << "edge mask: the hole and the diagonal pixel stay out, dib " << i;
        mem_free(m);
    }
    // Without the black-key flag the key areas are white and the rest black.
    const DibView v = view_of(dibs[1]);
    MemHandle m = 0;
    ASSERT_EQ(0, dib_make_color_mask(v, &m, RGB(255, 255, 255), 0));
    EXPECT_EQ(mask_rows(m), (std::vector<std::string>{"..kkk", ".kkkk", "kk.kk", "kkk.k", "kkkk."}));
    mem_free(m);
}

// Finding no key colour on the border is not an error: the answer is 0 and the handle is 0.
TEST_F(DibMasks, NoKeyOnTheBorderGivesNoEdgeMask) {
    std::vector<uint32_t> px(16, R);
    px[5] = px[6] = px[9] = W;   // white inside only
    const std::vector<uint8_t> dib = tk::tk_dib_packed(4, 4, 24, {}, px);
    // Starting from 1 shows that the call writes the 0 itself and does not just leave the handle
    // untouched.
    MemHandle m = 1;
    EXPECT_EQ(0, dib_make_edge_mask(view_of(dib), &m, RGB(255, 255, 255), 1));
    EXPECT_EQ(m, 0u);
    // The colour mask does not ask about the border, so the same three white pixels at (1,1),
    // (2,1) and (1,2) appear in it.
    ASSERT_EQ(0, dib_make_color_mask(view_of(dib), &m, RGB(255, 255, 255), 1));
    EXPECT_EQ(mask_rows(m), (std::vector<std::string>{"....", ".kk.", ".k..", "...."}));
    mem_free(m);
}

// The mask bitmap has the picture's 5 columns but 6 rows. Key pixels are 0 bits and the others 1
// bits.
TEST_F(DibMasks, MaskBitmapIsOneRowTaller) {
    const std::vector<uint8_t> dib = tk::tk_dib_packed(5, 5, 24, {}, kPicture);
    HBITMAP bm = dib_make_mask_bitmap(view_of(dib), RGB(255, 255, 255));
    BITMAP b;
    ASSERT_TRUE(GetObject(bm, sizeof b, &b));
    EXPECT_EQ(b.bmWidth, 5);
    EXPECT_EQ(b.bmHeight, 6);
    EXPECT_EQ(b.bmBitsPixel, 1);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)) << "a key pixel is 0";
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 255));
    // The bitmap has to leave the DC before it is deleted, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}

}  // namespace
