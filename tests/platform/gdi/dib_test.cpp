// Device-independent bitmaps: every depth and orientation, bit fields,
// core headers, palette-index tables, RLE escapes, GetDIBits quantisation,
// DIB sections, and a table of damaged DIBs that must fail cleanly.
#include <cstring>

#include "helpers.h"

namespace {

using namespace gdit;
using Pic = std::vector<std::string>;
using Dib = GdiTest;

// Reference packing of pixel values into DIB rows: indices for <= 8 bits,
// COLORREFs otherwise, encoded with the given channel masks.
struct Format {
    // Bits per pixel: 1, 4, 8, 16, 24 or 32. It picks the branch in make_bits, where 16 and 32
    // share the masked default branch.
    int bpp;
    // BI_BITFIELDS makes info_for write the three masks between the header and the colour table.
    uint32_t comp = BI_RGB;
    // A zero mask makes make_bits use the usual layout of the depth: 5-5-5 for 16 bits, 8-8-8 with
    // blue in the low byte for 32.
    uint32_t rmask = 0, gmask = 0, bmask = 0;
};

// Places the top bits of an 8-bit channel value into the run of ones in the mask. The mask 0x07E0
// gives shift 5 and 6 bits, so 255 >> 2 = 63, and 63 << 5 = 0x07E0.
uint32_t pack(uint32_t mask, int v8) {
    // The search for the lowest set bit below would find nothing in a zero mask and shift past the
    // width of the word.
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while (((mask >> (shift + bits)) & 1)) ++bits;
    // Low bits are dropped, not rounded. The expected bytes therefore depend on truncation, though
    // channels of 0 and 255 come out exact either way.
    return (static_cast<uint32_t>(v8 >> (8 - std::min(bits, 8))) << shift) & mask;
}

// Takes the rows from the top down whatever the orientation asked for, and needs at least one row,
// since rows[0] sets the width for the rest. The values are table indices up to 8 bits and
// COLORREFs above that.
std::vector<uint8_t> make_bits(const Format& f, const std::vector<std::vector<uint32_t>>& rows, bool topdown) {
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    // DIB rows are padded to a multiple of 4 bytes: three 24-bit pixels are 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes of which 9 hold pixels.
    const size_t stride = ((static_cast<size_t>(w) * f.bpp + 31) / 32) * 4;
    std::vector<uint8_t> out(stride * h, 0);
    for (int y = 0; y < h; ++y) {
        // For a bottom-up image the first row given goes into the last stride of the buffer.
        uint8_t* r = out.data() + stride * (topdown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint32_t v = rows[y][x];
            switch (f.bpp) {
            // The leftmost pixel is the highest bit, so the indices 0, 1, 1 become 0x60. The OR
            // relies on the buffer starting as zeros.
            case 1: r[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
            // The left pixel of each pair takes the high nibble.
            case 4: r[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: r[x] = static_cast<uint8_t>(v); break;
            // A COLORREF has red in its low byte, while a 24-bit DIB stores blue first, hence the
            // reversed order.
            case 24: r[3 * x] = GetBValue(v); r[3 * x + 1] = GetGValue(v); r[3 * x + 2] = GetRValue(v); break;
            default: {
                uint32_t rm = f.rmask ? f.rmask : (f.bpp == 16 ? 0x7C00 : 0xFF0000);
                uint32_t gm = f.gmask ? f.gmask : (f.bpp == 16 ? 0x03E0 : 0xFF00);
                uint32_t bm = f.bmask ? f.bmask : (f.bpp == 16 ? 0x001F : 0xFF);
                uint32_t p = pack(rm, GetRValue(v)) | pack(gm, GetGValue(v)) | pack(bm, GetBValue(v));
                // Stores the packed value low byte first: red under the 5-6-5 masks is 0xF800 and
                // becomes the bytes 00, F8.
                for (int i = 0; i < f.bpp / 8; ++i) r[x * f.bpp / 8 + i] = static_cast<uint8_t>(p >> (8 * i));
            }
            }
        }
    }
    return out;
}

// Builds header, masks and colour table in the order a DIB needs them. A negative h marks a
// top-down image.
Bytes info_for(const Format& f, int w, int h, const std::vector<COLORREF>& table) {
    // The table passed here is empty because its entries have to come after the masks. Only their
    // count goes into the header at this point.
    Bytes b = dib_info(w, h, f.bpp, f.comp, {}, static_cast<uint32_t>(table.size()));
    if (f.comp == BI_BITFIELDS) b.u32(f.rmask).u32(f.gmask).u32(f.bmask);
    for (COLORREF c : table) b.rgbq(c);
    return b;
}

// Draws the whole image unstretched at the origin of a fresh DC and returns it as text. The DC
// starts white, so pixels the DIB leaves out read as '.'. The value returned by StretchDIBits goes
// to result if that is given.
Pic draw_dib(const Bytes& info, const std::vector<uint8_t>& bits, int w, int h, int* result = nullptr) {
    MemDc d(w, h);
    int r = StretchDIBits(d.dc, 0, 0, w, h, 0, 0, w, h, bits.data(), bits.size(), info.data(), info.size(),
                          DIB_RGB_COLORS, SRCCOPY);
    if (result) *result = r;
    return picture(d.dc, w, h, kLegend);
}

// Draws the same 3x2 picture through each format in both orientations. Because make_bits places
// the rows to match the sign of the height, the expected picture does not change with the
// orientation.
TEST_F(Dib, DepthsOrientationsAndBitFields) {
    const std::vector<COLORREF> table = {kRed, kGreen, kBlue, kWhite};
    const Pic want = {"rgb", "b.r"};
    struct Case { const char* name; Format f; };
    const Case cases[] = {
        {"1", {1}}, {"4", {4}}, {"8", {8}}, {"16 5-5-5", {16}}, {"24", {24}}, {"32", {32}},
        {"16 5-6-5 fields", {16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F}},
        {"32 swapped fields", {32, BI_BITFIELDS, 0x000000FF, 0x0000FF00, 0x00FF0000}},
    };
    for (const Case& c : cases) {
        for (bool topdown : {false, true}) {
            std::vector<std::vector<uint32_t>> rows;
            std::vector<COLORREF> tab;
            // One bit cannot index the four-entry table, so this depth has its own rows and its
            // own expected picture.
            if (c.f.bpp == 1) {   // two colours only: red and blue
                tab = {kRed, kBlue};
                rows = {{0, 1, 1}, {1, 0, 0}};
            } else if (c.f.bpp <= 8) {
                tab = table;
                rows = {{0, 1, 2}, {2, 3, 0}};
            } else {
                rows = {{kRed, kGreen, kBlue}, {kBlue, kWhite, kRed}};
            }
            Bytes info = info_for(c.f, 3, topdown ? -2 : 2, tab);
            int r = 0;
            Pic got = draw_dib(info, make_bits(c.f, rows, topdown), 3, 2, &r);
            // A copy from the origin returns the positive row count for the top-down image too,
            // whose header height is -2.
            EXPECT_EQ(r, 2) << c.name;
            const Pic expect = c.f.bpp == 1 ? Pic{"rbb", "brr"} : want;
            EXPECT_EQ(got, expect) << c.name << (topdown ? " top-down" : "");
        }
    }
}

// Covers the two other table layouts: three-byte entries after a 12-byte core header, and 16-bit
// indices into the palette selected in the DC.
TEST_F(Dib, CoreHeaderAndPaletteIndexTables) {
    Bytes core;
    // The core header holds its own size, then width 2, height 1, one plane and one bit per pixel
    // as 16-bit fields.
    core.u32(12).u16(2).u16(1).u16(1).u16(1);
    core.raw({0, 0, 255, 255, 0, 0});   // RGB triples: red, blue
    // 0x40 is 01 in its top two bits: pixel 0 takes entry 0 and pixel 1 takes entry 1.
    std::vector<uint8_t> bits = {0x40, 0, 0, 0};
    EXPECT_EQ(draw_dib(core, bits, 2, 1), (Pic{"rb"}));

    // The order blue, red, green differs from the index table below, so using the bits as direct
    // palette entries would give blue and red instead of green and red.
    PALETTEENTRY pe[3] = {{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}};
    HPALETTE pal = gdi_create_palette(pe, 3);
    MemDc d(2, 1);
    SelectPalette(d.dc, pal, FALSE);
    Bytes info = dib_info(2, 1, 1);
    info.u16(2).u16(1);   // palette indices: 0 -> entry 2 (green), 1 -> entry 1 (red)
    std::vector<uint8_t> b1 = {0x40, 0, 0, 0};
    EXPECT_GT(StretchDIBits(d.dc, 0, 0, 2, 1, 0, 0, 2, 1, b1.data(), b1.size(), info.data(), info.size(),
                            DIB_PAL_COLORS, SRCCOPY), 0);
    EXPECT_EQ(picture(d.dc, 2, 1, kLegend)[0], "gr");
    // Puts the default palette back so that pal is no longer selected when it is deleted.
    SelectPalette(d.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
}

// Copies one pixel from source (0, 0) of a 1x3 image. That is the bottom row, blue, when the image
// is bottom-up, and the top row, red, when a top-down image is copied unstretched from the origin.
TEST_F(Dib, StretchDibSourceCountsFromTheBottomOfBottomUpImages) {
    const std::vector<COLORREF> tab = {kRed, kGreen, kBlue, kWhite};
    Format f{8};
    std::vector<std::vector<uint32_t>> rows = {{0}, {1}, {2}};   // top red, green, bottom blue
    for (bool topdown : {false, true}) {
        Bytes info = info_for(f, 1, topdown ? -3 : 3, tab);
        auto bits = make_bits(f, rows, topdown);
        MemDc d(1, 1);
        StretchDIBits(d.dc, 0, 0, 1, 1, 0, 0, 1, 1, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(GetPixel(d.dc, 0, 0), topdown ? kRed : kBlue);
    }
}

TEST_F(Dib, PartOfALargeImageDecodesOnlyWhatItShows) {
    // A 4x300 8-bit image, row r in colour r % 3; pieces of it land where
    // they should whatever the orientation and direction.  An offset copy
    // addresses a top-down image as if it were bottom-up, so the same
    // source y picks the same rows in both orientations.
    const std::vector<COLORREF> tab = {kRed, kGreen, kBlue, kWhite};
    std::vector<std::vector<uint32_t>> rows;
    // The row number modulo 3 as colour makes a copy that is off by one or two rows show up as a
    // different colour order.
    for (int r = 0; r < 300; ++r) rows.push_back(std::vector<uint32_t>(4, static_cast<uint32_t>(r % 3)));
    Format f{8};
    for (bool topdown : {false, true}) {
        Bytes info = info_for(f, 4, topdown ? -300 : 300, tab);
        auto bits = make_bits(f, rows, topdown);
        MemDc d(4, 3);
        // sy is 146, so the copy takes rows 146 to 148 from the bottom, and 299 - 148 = 151 is the
        // topmost of them.
        const int sy = 300 - 154;   // image rows 151..153, counted from the bottom
        StretchDIBits(d.dc, 0, 0, 4, 3, 0, sy, 4, 3, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        // 151 % 3 = 1, 152 % 3 = 2 and 153 % 3 = 0, so the rows read green, blue, red.
        EXPECT_EQ(picture(d.dc, 4, 3, kLegend), (Pic{"gggg", "bbbb", "rrrr"})) << topdown;
        // Upside down: height -3 from y 2 covers rows 0..2.
        StretchDIBits(d.dc, 0, 2, 4, -3, 0, sy, 4, 3, bits.data(), bits.size(), info.data(), info.size(),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(picture(d.dc, 4, 3, kLegend), (Pic{"rrrr", "bbbb", "gggg"})) << topdown;
    }
}

// Colour table of the RLE cases: 0 black, 1 red, 2 green, 3 blue.
const std::vector<COLORREF> kRleTable = {kBlack, kRed, kGreen, kBlue};

// The stream codes the bottom row first, so its first line is the last string of the expected
// picture. Pixels jumped over by the delta, cut off by an end of line or above the end of the
// bitmap keep the white of the DC.
TEST_F(Dib, Rle8EscapesLeaveSkippedPixelsAlone) {
    std::vector<uint8_t> rle = {
        3, 1,                 // bottom row: three red
        0, 3, 2, 3, 2, 0,     // absolute: green blue green, padded to a word
        0, 0,                 // end of line
        0, 2, 2, 0,           // delta: two to the right
        2, 3,                 // two blue
        0, 0,                 // end of line
        0, 1,                 // end of bitmap: the top row stays as it was
    };
    Bytes info = dib_info(6, 3, 8, BI_RLE8, kRleTable, 4);
    EXPECT_EQ(draw_dib(info, rle, 6, 3), (Pic{"......", "..bb..", "rrrgbg"}));
}

// A run alternates the two nibbles of its byte, high first: five pixels of 0x12 are 1, 2, 1, 2, 1.
// The three absolute nibbles fill two bytes, which is already a whole word, so no padding follows.
TEST_F(Dib, Rle4EscapesAndNibbleOrder) {
    std::vector<uint8_t> rle = {
        5, 0x12,              // alternating red, green
        0, 0,
        0, 3, 0x31, 0x20,     // absolute nibbles: blue red green
        0, 2, 1, 0,           // delta one to the right
        1, 0x30,              // one blue
        0, 1,
    };
    Bytes info = dib_info(5, 2, 4, BI_RLE4, kRleTable, 4);
    EXPECT_EQ(draw_dib(info, rle, 5, 2), (Pic{"brg.b", "rgrgr"}));
}

// DIB blits of every kind one after another: blocks one kind keeps for
// the next (colour tables, decoded RLE rows) never show through in a kind
// that has none, or carry one image's entries into another's.
TEST_F(Dib, BlitsOfEveryKindInTurnDrawTheirOwnPixels) {
    // One DIB with the size to draw it at and the picture it must give whatever was drawn before
    // it.
    struct Case {
        const char* name;
        Bytes info;
        std::vector<uint8_t> bits;
        int w, h;
        Pic want;
    };
    // Formats for make_bits and info_for. The RLE cases write their streams by hand instead.
    const Format f8{8}, f4{4}, f24{24};
    const std::vector<Case> cases = {
        {"8 bits, a table", info_for(f8, 3, 1, {kRed, kGreen, kBlue}), make_bits(f8, {{2, 1, 0}}, false), 3, 1,
         {"bgr"}},
        {"24 bits", info_for(f24, 3, 1, {}), make_bits(f24, {{kBlack, kGreen, kWhite}}, false), 3, 1, {"#g."}},
        {"RLE8", dib_info(3, 1, 8, BI_RLE8, kRleTable, 4), {2, 3, 1, 2, 0, 1}, 3, 1, {"bbg"}},
        {"4 bits, a shorter table", info_for(f4, 3, 1, {kGreen, kBlack}), make_bits(f4, {{1, 0, 1}}, false), 3, 1,
         {"#g#"}},
        {"24 bits again", info_for(f24, 2, 1, {}), make_bits(f24, {{kRed, kBlue}}, false), 2, 1, {"rb"}},
        {"RLE4", dib_info(3, 1, 4, BI_RLE4, kRleTable, 4), {3, 0x13, 0, 1}, 3, 1, {"rbr"}},
        {"8 bits, the first table again", info_for(f8, 3, 1, {kRed, kGreen, kBlue}), make_bits(f8, {{0, 0, 1}}, false),
         3, 1, {"rrg"}},
    };
    // The second round makes the first case follow the last one, and runs the whole list with
    // whatever the first round left behind.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(draw_dib(c.info, c.bits, c.w, c.h), c.want);
        }
}

// Each case breaks one rule of the format. The drawing and creating calls must all answer 0, and
// StretchDIBits must leave the DC as it was.
TEST_F(Dib, DamagedDibsFail) {
    // Pairs a valid 6x3 RLE8 header with a stream, so that the stream is the only damage.
    auto rle8 = [](std::vector<uint8_t> s) { return std::make_pair(dib_info(6, 3, 8, BI_RLE8, kRleTable, 4), s); };
    auto rle4 = [](std::vector<uint8_t> s) { return std::make_pair(dib_info(5, 2, 4, BI_RLE4, kRleTable, 4), s); };
    Bytes header_only = dib_info(2, 2, 8, BI_RGB, {kRed, kBlue, kGreen, kBlack}, 16);   // says 16 colours, has 4
    Bytes full_table_missing = dib_info(2, 2, 8, BI_RGB, {kRed, kBlue});                 // 256 needed
    Bytes short_header = dib_info(2, 2, 24);
    // Cuts the 40-byte header short, so the fields at its end are not there to be read.
    short_header.b.resize(30);
    Bytes odd_size = dib_info(2, 2, 24);
    // Changes the low byte of the header's size field to 20, which is neither the 12 of a core
    // header nor the 40 of an info header.
    odd_size.b[0] = 20;
    // Asks for bit fields but ends right after the header, where the three masks should follow.
    Bytes fields_no_masks = dib_info(2, 2, 16, BI_BITFIELDS);
    struct Case { const char* name; Bytes info; std::vector<uint8_t> bits; };
    // A 4x4 image at 24 bits needs 48 bytes and gets 11. In "rows past the top" three line ends
    // lead to row 3 of a three-row image, where a run then tries to draw. 100000 x 100000 at 24
    // bits needs 30,000,000,000 bytes, more than 32 bits can count, and INT32_MIN has no positive
    // counterpart in 32 bits.
    const Case cases[] = {
        {"short bits", dib_info(4, 4, 24), std::vector<uint8_t>(11)},
        {"rle8 without end", rle8({3, 1}).first, rle8({3, 1}).second},
        {"rle8 delta off the image", rle8({0, 2, 10, 0, 0, 1}).first, {0, 2, 10, 0, 0, 1}},
        {"rle8 delta above the image", rle8({0, 2, 0, 9, 0, 1}).first, {0, 2, 0, 9, 0, 1}},
        {"rle8 absolute past the data", rle8({0, 5, 1, 2}).first, {0, 5, 1, 2}},
        {"rle8 delta cut short", rle8({0, 2, 1}).first, {0, 2, 1}},
        {"rle8 rows past the top", rle8({}).first, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}},
        {"rle4 absolute past the data", rle4({0, 6, 0x12}).first, {0, 6, 0x12}},
        {"top-down rle", dib_info(6, -3, 8, BI_RLE8, kRleTable, 4), {0, 1}},
        {"colour count larger than the table", header_only, std::vector<uint8_t>(8)},
        {"table shorter than the depth", full_table_missing, std::vector<uint8_t>(8)},
        {"huge width x height", dib_info(100000, 100000, 24), std::vector<uint8_t>(64)},
        {"huge negative height", dib_info(4, INT32_MIN, 24), std::vector<uint8_t>(64)},
        {"zero width", dib_info(0, 2, 24), std::vector<uint8_t>(64)},
        {"bit count 3", dib_info(2, 2, 3), std::vector<uint8_t>(64)},
        {"rle8 on 4 bits", dib_info(2, 2, 4, BI_RLE8, kRleTable, 4), {0, 1}},
        {"bit fields on 24 bits", dib_info(2, 2, 24, BI_BITFIELDS), std::vector<uint8_t>(64)},
        {"bit fields without masks", fields_no_masks, std::vector<uint8_t>(64)},
        {"unknown compression", dib_info(2, 2, 24, 7), std::vector<uint8_t>(64)},
        {"short header", short_header, std::vector<uint8_t>(64)},
        {"unknown header size", odd_size, std::vector<uint8_t>(64)},
    };
    for (const Case& c : cases) {
        MemDc d(6, 3, kWhite);
        int r = StretchDIBits(d.dc, 0, 0, 6, 3, 0, 0, 6, 3, c.bits.data(), c.bits.size(), c.info.data(),
                              c.info.size(), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(r, 0) << c.name;
        // Some streams begin with a usable part, such as the three red pixels before the missing
        // end. Nothing of it may reach the DC.
        EXPECT_EQ(picture(d.dc, 6, 3, kLegend), (Pic{"......", "......", "......"})) << c.name;
        EXPECT_EQ(SetDIBits(d.dc, d.bm, 0, 3, c.bits.data(), c.bits.size(), c.info.data(), c.info.size(),
                            DIB_RGB_COLORS), 0) << c.name;
        EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 2, 0, 0, 0, 2, c.bits.data(), c.bits.size(),
                                    c.info.data(), c.info.size(), DIB_RGB_COLORS), 0) << c.name;
        EXPECT_EQ(CreateDIBitmap(0, c.info.data(), c.info.size(), CBM_INIT, c.bits.data(), c.bits.size(),
                                 c.info.data(), c.info.size(), DIB_RGB_COLORS), 0u) << c.name;
    }
    // A made-up DC handle with null buffers of size 0 has to give 0 as well.
    EXPECT_EQ(StretchDIBits(0x4242, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, 0, nullptr, 0, 0, SRCCOPY), 0);
}

// Reads a 3x2 bitmap back, first its header alone, then its rows in both orientations, then a
// range of scans that runs past the image.
TEST_F(Dib, GetDibitsHeaderQueryAndRows) {
    MemDc d(3, 2);
    SetPixel(d.dc, 0, 0, kRed);
    SetPixel(d.dc, 2, 1, kBlue);
    SelectObject(d.dc, d.old);   // GetDIBits reads a bitmap that no DC holds
    HDC screen = CreateCompatibleDC(0);

    // A bit count of 0 together with a null bits pointer asks for the bitmap's own description,
    // which the call writes into q.
    Bytes q = dib_info(0, 0, 0);
    EXPECT_NE(GetDIBits(screen, d.bm, 0, 2, nullptr, 0, q.b.data(), q.size(), DIB_RGB_COLORS), 0);
    BITMAPINFOHEADER h;
    ASSERT_TRUE(gdi_read_bih(q.data(), q.size(), &h));
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 32);
    // Two rows of three 4-byte pixels: 2 * 12 = 24.
    EXPECT_EQ(h.biSizeImage, 24u);

    for (bool topdown : {false, true}) {
        Bytes i24 = dib_info(3, topdown ? -2 : 2, 24);
        // The 0xEE filling shows that the padding bytes are really written, as they would not be
        // zero otherwise.
        std::vector<uint8_t> bits(24, 0xEE);
        EXPECT_EQ(GetDIBits(screen, d.bm, 0, 2, bits.data(), bits.size(), i24.b.data(), i24.size(),
                            DIB_RGB_COLORS), 2);
        // A row is 12 bytes, 9 of pixels and 3 of padding, so the second row in memory starts at
        // 12.
        const uint8_t* top = bits.data() + (topdown ? 0 : 12);
        const uint8_t* bottom = bits.data() + (topdown ? 12 : 0);
        EXPECT_EQ(top[0] | top[1] << 8 | top[2] << 16, 0xFF0000);     // red: bytes B, G, R
        EXPECT_EQ(bottom[6] | bottom[7] << 8 | bottom[8] << 16, 0x0000FF);
        EXPECT_EQ(top[9] | top[10] << 8 | top[11] << 16, 0);       // row padding is zeroed
        // Two rows need 24 bytes; a buffer of 23 is refused outright instead of receiving one row.
        EXPECT_EQ(GetDIBits(screen, d.bm, 0, 2, bits.data(), 23, i24.b.data(), i24.size(), DIB_RGB_COLORS), 0);
    }
    Bytes i24 = dib_info(3, 2, 24);
    std::vector<uint8_t> one(12);
    // Five scans are asked for from scan 1, but only one is left, so the call returns 1 and a
    // 12-byte buffer is enough.
    EXPECT_EQ(GetDIBits(screen, d.bm, 1, 5, one.data(), one.size(), i24.b.data(), i24.size(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(one[0] | one[1] << 8 | one[2] << 16, 0xFF0000);   // scan 1 is the top row
    SelectObject(d.dc, d.bm);
    DeleteDC(screen);
}

// Checks how colours missing from the target table are mapped. The palette comes from the DC
// passed to GetDIBits, not from the one the bitmap was drawn in.
TEST_F(Dib, GetDibitsQuantisesToThePalette) {
    MemDc d(4, 1);
    SetPixel(d.dc, 0, 0, RGB(250, 10, 10));
    SetPixel(d.dc, 1, 0, RGB(0, 0, 255));
    SetPixel(d.dc, 2, 0, RGB(20, 20, 20));
    PALETTEENTRY pe[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 200, 0}};
    HPALETTE pal = gdi_create_palette(pe, 3);
    // This second DC carries the palette. It does not hold d.bm.
    HDC other = CreateCompatibleDC(0);
    SelectPalette(other, pal, FALSE);
    SelectObject(d.dc, d.old);
    // Leaves room for 256 entries after the header, since the call writes the colour table as well
    // as the bits.
    Bytes i8 = dib_info(4, 1, 8, BI_RGB, std::vector<COLORREF>(256, 0));
    std::vector<uint8_t> bits(4);
    ASSERT_EQ(GetDIBits(other, d.bm, 0, 1, bits.data(), bits.size(), i8.b.data(), i8.size(), DIB_RGB_COLORS), 1);
    // Blue 255 goes to entry 2, whose blue is 200, and the dark grey goes to black. White differs
    // from red in two channels by 255; entry 2 differs by as much in two and by 55 more in the
    // third.
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 2, 0, 1}));   // the unset pixel is white: nearest is red
    // The table written back is the palette, padded with black.
    EXPECT_EQ(i8.b[40 + 4 * 2 + 0], 200);
    // Entries are stored blue, green, red, so entry 2 starts at 40 + 8 = 48 and its red is at byte
    // 50.
    EXPECT_EQ(i8.b[40 + 4 * 2 + 2], 0);
    EXPECT_EQ(i8.b[40 + 4 * 5 + 0], 0);

    // 4 bits with the default palette use the 16 standard colours.
    SelectPalette(other, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    Bytes i4 = dib_info(4, 1, 4, BI_RGB, std::vector<COLORREF>(16, 0));
    ASSERT_EQ(GetDIBits(other, d.bm, 0, 1, bits.data(), bits.size(), i4.b.data(), i4.size(), DIB_RGB_COLORS), 1);
    // The left pixel sits in the high nibble: 9 and 12 make 0x9C.
    EXPECT_EQ(bits[0], 0x9C);   // light red (9), pure blue (12)
    // Palette indices instead of colours.
    SelectPalette(other, pal, FALSE);
    Bytes ip = dib_info(4, 1, 8);
    // With DIB_PAL_COLORS the table is 256 indices of 16 bits, 512 bytes, in place of 1024 bytes
    // of colours.
    ip.b.resize(40 + 512);
    ASSERT_EQ(GetDIBits(other, d.bm, 0, 1, bits.data(), bits.size(), ip.b.data(), ip.size(), DIB_PAL_COLORS), 1);
    // Index 7 is the low byte at offset 54 and holds 7, as the table written for palette indices
    // counts up from 0.
    EXPECT_EQ(ip.b[40 + 2 * 7], 7);
    SelectObject(d.dc, d.bm);
    // The palette is still selected in this DC, so the DC goes first and the palette after it.
    DeleteDC(other);
    DeleteObject(pal);
}

// Nine pixels are one more than a byte holds, so pixel 8 lands in the top bit of the second byte.
// The row is still padded to 4 bytes.
TEST_F(Dib, MonoBitmapsGiveOneBitRows) {
    HBITMAP m = CreateBitmap(9, 1, 1, 1, nullptr);
    MemDc d(1, 1);
    HGDIOBJ o = SelectObject(d.dc, m);
    SetPixel(d.dc, 0, 0, kWhite);
    SetPixel(d.dc, 8, 0, kWhite);
    SelectObject(d.dc, o);
    // Both table entries start black, so the white found in entry 1 below must have been written
    // by the call.
    Bytes i1 = dib_info(9, 1, 1, BI_RGB, {0, 0});
    std::vector<uint8_t> bits(4);
    ASSERT_EQ(GetDIBits(d.dc, m, 0, 1, bits.data(), bits.size(), i1.b.data(), i1.size(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x80, 0x80, 0, 0}));
    // Byte 44 is the blue of entry 1: 40 bytes of header and 4 of entry 0 come before it.
    EXPECT_EQ(i1.b[44], 255);   // entry 1 is white
    DeleteObject(m);
}

// Writes an RLE image into an existing bitmap, then creates bitmaps from a DIB with and without a
// reference DC.
TEST_F(Dib, SetDibitsAndCreateDibitmap) {
    Bytes info = dib_info(6, 3, 8, BI_RLE8, kRleTable, 4);
    // The delta moves two right and one up from the bottom left, so the two blue pixels land at x
    // 2 and 3 of the middle row.
    std::vector<uint8_t> rle = {0, 2, 2, 1, 2, 3, 0, 1};   // only two blue pixels on the middle row
    MemDc d(6, 3, kGreen);
    SelectObject(d.dc, d.old);
    // The result counts the scans handled, 3, although two of them hold no pixels. The green
    // underneath must show through the skipped ones.
    EXPECT_EQ(SetDIBits(d.dc, d.bm, 0, 3, rle.data(), rle.size(), info.data(), info.size(), DIB_RGB_COLORS), 3);
    SelectObject(d.dc, d.bm);
    EXPECT_EQ(picture(d.dc, 6, 3, kLegend), (Pic{"gggggg", "ggbbgg", "gggggg"}));

    Format f{24};
    auto bits = make_bits(f, {{kRed, kBlue}}, false);
    Bytes i24 = dib_info(2, 1, 24);
    HBITMAP c = CreateDIBitmap(0, i24.data(), i24.size(), CBM_INIT, bits.data(), bits.size(), i24.data(),
                               i24.size(), DIB_RGB_COLORS);
    ASSERT_NE(c, 0u);
    // A new memory DC holds a 1x1 monochrome bitmap until another is selected into it, and
    // CreateDIBitmap takes its format from there.
    HDC mdc = CreateCompatibleDC(0);
    // Compatible with a fresh memory DC means monochrome, as on the platform.
    HBITMAP mono = CreateDIBitmap(mdc, i24.data(), i24.size(), CBM_INIT, bits.data(), bits.size(),
                                  i24.data(), i24.size(), DIB_RGB_COLORS);
    BITMAP bm;
    GetObject(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Selects the bitmap made without a DC, to show that it kept both colours.
    HGDIOBJ o = SelectObject(mdc, c);
    EXPECT_EQ(GetPixel(mdc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(mdc, 1, 0), kBlue);
    SelectObject(mdc, o);
    DeleteObject(c);
    DeleteObject(mono);
    DeleteDC(mdc);
}

TEST_F(Dib, SetDibitsToDeviceDrawsABandOfScans) {
    Format f{8};
    const std::vector<COLORREF> tab = {kRed, kGreen, kBlue, kWhite};
    // Rows top to bottom: red, green, blue; pass only scans 1..2 (green, red).
    auto all = make_bits(f, {{0, 0}, {1, 1}, {2, 2}}, false);
    // A row of two 8-bit pixels takes 4 bytes after padding, so this skips scan 0, the blue bottom
    // row.
    std::vector<uint8_t> band(all.begin() + 4, all.end());
    // The header describes the full three-row image although only two rows are passed. The start
    // scan and the scan count tell the call which rows it has.
    Bytes info = info_for(f, 2, 3, tab);
    MemDc d(2, 3);
    EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 3, 0, 0, 1, 2, band.data(), band.size(), info.data(),
                                info.size(), DIB_RGB_COLORS), 2);
    // The band keeps its place in the full image, so the bottom row, whose scan was not passed,
    // stays white.
    EXPECT_EQ(picture(d.dc, 2, 3, kLegend), (Pic{"rr", "gg", ".."}));
}

// Checks that a section's memory and its DC show the same pixels, in both directions, against the
// packing of make_bits.
TEST_F(Dib, DibSectionsAtTrueColourDepths) {
    struct Case { Format f; size_t bytes; };
    const Case cases[] = {{{16}, 2}, {{24}, 3}, {{32}, 4}, {{16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F}, 2}};
    for (const Case& c : cases) {
        // A single top-down row without a table puts pixel 0 at the start of the memory and pixel
        // 1 at c.bytes.
        Bytes info = info_for(c.f, 2, -1, {});
        void* p = nullptr;
        HBITMAP s = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &p);
        ASSERT_NE(s, 0u) << c.f.bpp;
        // Pixel 1 written through the pointer in the reference packing.
        auto ref = make_bits(c.f, {{kBlack, kBlue}}, true);
        // Copies pixel 1 alone, so that pixel 0 is left for SetPixel to write through the DC.
        std::memcpy(static_cast<uint8_t*>(p) + c.bytes, ref.data() + c.bytes, c.bytes);
        HDC dc = CreateCompatibleDC(0);
        HGDIOBJ o = SelectObject(dc, s);
        EXPECT_EQ(GetPixel(dc, 1, 0), kBlue) << c.f.bpp;
        SetPixel(dc, 0, 0, kGreen);
        auto want = make_bits(c.f, {{kGreen, kBlue}}, true);
        // Compares the two pixels and leaves the padding out: at 24 bits they take 6 of the row's
        // 8 bytes.
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + 2 * c.bytes),
                  std::vector<uint8_t>(want.begin(), want.begin() + 2 * c.bytes)) << c.f.bpp;
        SelectObject(dc, o);
        DeleteDC(dc);
        DeleteObject(s);
    }
}

// For output the caller's masks decide the packing, so a request without them is refused, and so
// is one for RLE.
TEST_F(Dib, GetDibitsWithBitFields) {
    MemDc d(2, 1);
    SetPixel(d.dc, 0, 0, kRed);
    SetPixel(d.dc, 1, 0, kGreen);
    SelectObject(d.dc, d.old);
    Bytes i16 = dib_info(2, 1, 16, BI_BITFIELDS);
    i16.u32(0xF800).u32(0x07E0).u32(0x001F);
    std::vector<uint8_t> bits(4);
    ASSERT_EQ(GetDIBits(d.dc, d.bm, 0, 1, bits.data(), bits.size(), i16.b.data(), i16.size(), DIB_RGB_COLORS), 1);
    // Red packs to 0xF800 and green to 0x07E0, each stored low byte first.
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x00, 0xF8, 0xE0, 0x07}));
    Bytes short_masks = dib_info(2, 1, 16, BI_BITFIELDS);
    EXPECT_EQ(GetDIBits(d.dc, d.bm, 0, 1, bits.data(), bits.size(), short_masks.b.data(), short_masks.size(),
                        DIB_RGB_COLORS), 0);
    Bytes rle = dib_info(2, 1, 8, BI_RLE8);
    // Makes room for a full table of 256 four-byte entries, so that the refusal comes from the
    // compression and not from a short buffer.
    rle.b.resize(40 + 1024);
    EXPECT_EQ(GetDIBits(d.dc, d.bm, 0, 1, bits.data(), bits.size(), rle.b.data(), rle.size(), DIB_RGB_COLORS), 0);
    SelectObject(d.dc, d.bm);
}

// Goes back and forth between the pointer and the DC at 8 bits, where a drawn colour has to be
// turned into a table index.
TEST_F(Dib, DibSectionBitsFollowDrawingAndBack) {
    Bytes info = dib_info(4, 2, 8, BI_RGB, {kBlack, kRed, kGreen, kBlue}, 4);
    void* p = nullptr;
    HBITMAP s = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &p);
    ASSERT_NE(s, 0u);
    ASSERT_NE(p, nullptr);
    uint8_t* bits = static_cast<uint8_t*>(p);
    // The section is bottom-up with rows of 4 bytes: bytes 0 to 3 are the bottom row and 4 to 7
    // the top one.
    bits[0] = 3;   // bottom-left blue
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ o = SelectObject(dc, s);
    EXPECT_EQ(GetPixel(dc, 0, 1), kBlue);
    // The right and bottom edges are excluded, so this fills x 1 and 2 of the top row and leaves x
    // 3 at index 0.
    RECT r{1, 0, 3, 1};
    // The colour is not in the table, so the fill has to store the index of the nearest entry, red
    // at 1.
    HBRUSH br = CreateSolidBrush(RGB(250, 5, 5));
    FillRect(dc, &r, br);
    EXPECT_EQ(bits[4 + 1], 1);   // top row, nearest entry red
    EXPECT_EQ(bits[4 + 2], 1);
    EXPECT_EQ(bits[4 + 3], 0);
    bits[7] = 2;
    EXPECT_EQ(GetPixel(dc, 3, 0), kGreen);
    BITMAP bm;
    GetObject(s, sizeof bm, &bm);
    // The bitmap reports the same address that CreateDIBSection gave out, not a copy of the bits.
    EXPECT_EQ(bm.bmBits, p);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    SelectObject(dc, o);
    DeleteObject(br);
    DeleteObject(s);
    DeleteDC(dc);
    // A section needs plain rows that can be written in place, so an RLE header is refused.
    Bytes rle = dib_info(4, 2, 8, BI_RLE8, {kBlack});
    EXPECT_EQ(CreateDIBSection(0, rle.data(), rle.size(), DIB_RGB_COLORS, &p), 0u);
    // p still held the old section's address before the call, so the failing call must have set it
    // to null itself.
    EXPECT_EQ(p, nullptr);
}

}  // namespace

namespace {

using namespace gdit;
using DibMutation = GdiTest;

// Bytes of valid DIBs with bytes changed and tails cut, from a fixed seed:
// every call must answer without reading outside what it was given (the
// sanitizer build checks that) and leave the DC usable.
TEST_F(DibMutation, DamagedCopiesOfValidDibsAreHandled) {
    // A valid header with its table and bits, copied before each round changes it.
    struct Seed { Bytes info; std::vector<uint8_t> bits; };
    // The seeds cover RLE8, RLE4, top-down bit fields and a one-bit table, which lead through
    // different parsing paths.
    std::vector<Seed> seeds;
    seeds.push_back({dib_info(6, 3, 8, BI_RLE8, {kBlack, kRed, kGreen, kBlue}, 4),
                     {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 0, 2, 3, 0, 0, 0, 1}});
    seeds.push_back({dib_info(5, 2, 4, BI_RLE4, {kBlack, kRed, kGreen, kBlue}, 4),
                     {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 2, 1, 0, 1, 0x30, 0, 1}});
    Bytes fields = dib_info(3, -2, 16, BI_BITFIELDS);
    fields.u32(0xF800).u32(0x07E0).u32(0x001F);
    // Three 16-bit pixels take 6 bytes, padded to 8, so two rows need exactly 16 bytes.
    seeds.push_back({fields, std::vector<uint8_t>(16, 0x5A)});
    seeds.push_back({dib_info(3, 2, 1, BI_RGB, {kRed, kBlue}), std::vector<uint8_t>(8, 0xA5)});
    uint32_t rnd = 12345;
    // A linear congruential generator. Its lowest bits repeat after short periods, so they are
    // shifted out before the modulo operations use the value. The fixed start makes a failing
    // round repeatable.
    auto next = [&] { rnd = rnd * 1103515245u + 12345u; return rnd >> 8; };
    MemDc d(8, 8);
    for (int round = 0; round < 3000; ++round) {
        const Seed& s = seeds[round % seeds.size()];
        std::vector<uint8_t> info = s.info.b, bits = s.bits;
        // Counts down to 0 inclusive, so between one and four bytes are changed, each in the
        // header or in the bits.
        for (int k = next() % 4; k >= 0; --k) {
            std::vector<uint8_t>& v = (next() & 1) ? info : bits;
            if (!v.empty()) v[next() % v.size()] = static_cast<uint8_t>(next());
        }
        // About one round in four loses part of its bits. The new length is always below the old
        // one and may be 0.
        if (next() % 4 == 0 && !bits.empty()) bits.resize(next() % bits.size());
        // About one round in eight also loses the end of its header, possibly all of it. info is
        // not empty here, as only bits was cut before.
        if (next() % 8 == 0) info.resize(next() % info.size());
        int r = StretchDIBits(d.dc, 0, 0, 8, 8, 0, 0, 6, 3, bits.data(), bits.size(), info.data(), info.size(),
                              DIB_RGB_COLORS, SRCCOPY);
        // A changed DIB may still be valid, so success and the failure value 0 both pass.
        EXPECT_GE(r, 0);
        // Reads the same bytes with the table taken as 16-bit palette indices, which moves the
        // place where the table ends.
        SetDIBitsToDevice(d.dc, 1, 1, 4, 4, 0, 0, 0, 3, bits.data(), bits.size(), info.data(), info.size(),
                          DIB_PAL_COLORS);
        HBITMAP b = CreateDIBitmap(0, info.data(), info.size(), CBM_INIT, bits.data(), bits.size(), info.data(),
                                   info.size(), DIB_RGB_COLORS);
        // Bitmaps that do get created are deleted at once, so 3000 rounds do not pile up handles.
        if (b) DeleteObject(b);
        void* p = nullptr;
        HBITMAP sec = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &p);
        if (sec) DeleteObject(sec);
        // Stops at the first round that leaves the DC unreadable, since the later rounds draw into
        // the same one.
        ASSERT_NE(GetPixel(d.dc, 0, 0), CLR_INVALID);
    }
}

}  // namespace
