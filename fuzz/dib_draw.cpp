// A DIB section of a fuzzed format and size (1/4/8 bits with a fuzzed
// colour table, 16/32 bits with fuzzed masks, 24 bits; either row order)
// with fuzzed pixels, then a fuzzed run of drawing calls on it: lines and
// shapes with styled and wide pens under any ROP2, pattern, hatch and
// solid brushes through any ROP3, blits and stretches from a second
// section of another fuzzed format, StretchDIBits of fuzzed DIBs (RLE
// included) with any extents, pixels and flood fills.  Every call must
// stay inside the bitmaps; the sanitizers check that.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

using namespace pf;

namespace {

// Turns fuzz bytes into two small bitmaps and up to 24 drawing calls on the first, with the second
// as source and pattern. The entry point builds both through make_section, whose header, masks and
// colours come from fuzzed_info; one_call then takes each call and its arguments from the same
// stream. Pen, brush, clip and modes stay in the first DC, so a call depends on those before it.
// Section puts the old bitmap back before deleting its own, since GDI does not delete a bitmap
// still selected in a DC.
struct Section {
    HDC dc = 0;
    HBITMAP bm = 0, old = 0;
    ~Section() {
        if (dc) SelectObject(dc, old);
        if (bm) DeleteObject(bm);
        if (dc) DeleteDC(dc);
    }
};

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A BITMAPINFO of a fuzzed format (bit count and compression may be any).
std::vector<uint8_t> fuzzed_info(FuzzedDataProvider& in, int w, int h, bool any_format) {
    static const int kBits[] = {1, 4, 8, 16, 24, 32};
    int bpp = kBits[in.ConsumeIntegralInRange(0, 5)];
    uint32_t comp = bpp == 16 || bpp == 32 ? (in.ConsumeBool() ? BI_BITFIELDS : BI_RGB) : BI_RGB;
    if (any_format) {
        // Replaces the matched pair above with depths such as 0 or 37 and an unrelated
        // compression; only the StretchDIBits call asks for this.
        bpp = in.ConsumeIntegralInRange(0, 40);
        comp = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    }
    BITMAPINFOHEADER bih;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biBitCount = static_cast<WORD>(bpp);
    bih.biCompression = comp;
    // Chosen apart from the table length below, so the header may claim 300 colours while 10
    // entries follow. The reader has to go by the info size passed with it.
    bih.biClrUsed = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    bih.biSizeImage = any_format ? in.ConsumeIntegral<uint16_t>() : 0;
    std::vector<uint8_t> info(40);
    gdi_write_bih(bih, info.data(), info.size());
    if (comp == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i) put32(info, in.ConsumeIntegral<uint32_t>());
    const size_t table = in.ConsumeIntegralInRange<size_t>(0, 256);
    for (size_t i = 0; i < table; ++i) put32(info, in.ConsumeIntegral<uint32_t>());
    return info;
}

bool make_section(FuzzedDataProvider& in, Section& s) {
    const int w = in.ConsumeIntegralInRange(1, 40), h = in.ConsumeIntegralInRange(1, 40);
    std::vector<uint8_t> info = fuzzed_info(in, w, in.ConsumeBool() ? h : -h, false);
    void* bits = nullptr;
    s.bm = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &bits);
    if (!s.bm) return false;
    BITMAP bm;
    GetObject(s.bm, sizeof bm, &bm);
    // ConsumeBytes returns fewer bytes than asked when the input runs short. The copy goes by what
    // came back, so it stays within stride times height, and the rows beyond it keep what they
    // had.
    std::vector<uint8_t> fill = in.ConsumeBytes<uint8_t>(static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
    std::copy(fill.begin(), fill.end(), static_cast<uint8_t*>(bits));
    s.dc = CreateCompatibleDC(0);
    s.old = SelectObject(s.dc, s.bm);
    return true;
}

int coord(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange(-60, 100); }

void select_new(HDC dc, HGDIOBJ obj) {
    // The DC holds the only handle to its pen or brush, so the one pushed out is deleted here. The
    // first to go is the DC's default, a stock object, on which GDI allows DeleteObject.
    if (HGDIOBJ old = SelectObject(dc, obj)) DeleteObject(old);
}

void one_call(FuzzedDataProvider& in, Section& s, Section& other) {
    const HDC dc = s.dc;
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
        select_new(dc, CreatePen(in.ConsumeIntegralInRange(0, 6), in.ConsumeIntegralInRange(0, 30),
                                 in.ConsumeIntegral<uint32_t>()));
        break;
    case 1: {
        LOGBRUSH lb;
        lb.lbStyle = in.ConsumeIntegralInRange(0, 3);
        lb.lbColor = in.ConsumeIntegral<uint32_t>();
        // A pattern brush is made from the second section's bitmap. The brush goes first: it is
        // pushed out at the latest by the stock brush, before either section is destroyed.
        lb.lbHatch = lb.lbStyle == BS_PATTERN ? static_cast<uintptr_t>(other.bm) : in.ConsumeIntegralInRange(0, 5);
        select_new(dc, CreateBrushIndirect(&lb));
        break;
    }
    case 2:
        SetROP2(dc, in.ConsumeIntegralInRange(1, 16));
        SetBkMode(dc, in.ConsumeIntegralInRange(1, 2));
        SetBkColor(dc, in.ConsumeIntegral<uint32_t>());
        SetTextColor(dc, in.ConsumeIntegral<uint32_t>());
        SetBrushOrgEx(dc, coord(in), coord(in), nullptr);
        SetStretchBltMode(dc, in.ConsumeIntegralInRange(1, 4));
        break;
    case 3:
        MoveToEx(dc, coord(in), coord(in), nullptr);
        LineTo(dc, coord(in), coord(in));
        break;
    case 4: {
        POINT p[6];
        const int n = in.ConsumeIntegralInRange(2, 6);
        for (int i = 0; i < n; ++i) p[i] = POINT{coord(in), coord(in)};
        if (in.ConsumeBool()) Polyline(dc, p, n);
        else Polygon(dc, p, n);
        break;
    }
    case 5: Rectangle(dc, coord(in), coord(in), coord(in), coord(in)); break;
    case 6: Ellipse(dc, coord(in), coord(in), coord(in), coord(in)); break;
    case 7: RoundRect(dc, coord(in), coord(in), coord(in), coord(in), coord(in), coord(in)); break;
    case 8: {
        const int k = in.ConsumeIntegralInRange(0, 2);
        int a[8];
        // One set of eight serves all three shapes: the first four bound the ellipse, the last
        // four fix where the arc starts and ends.
        for (int& v : a) v = coord(in);
        if (k == 0) Arc(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        else if (k == 1) Pie(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        else Chord(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    }
    case 9:
        // The ROP3 index sits in bits 16 to 23, so 0xCC becomes 0x00CC0000, with the low word left
        // 0.
        PatBlt(dc, coord(in), coord(in), coord(in), coord(in), static_cast<DWORD>(in.ConsumeIntegral<uint8_t>()) << 16);
        break;
    case 10:
        BitBlt(dc, coord(in), coord(in), coord(in), coord(in), in.ConsumeBool() ? other.dc : dc, coord(in), coord(in),
               static_cast<DWORD>(in.ConsumeIntegral<uint8_t>()) << 16);
        break;
    case 11:
        StretchBlt(dc, coord(in), coord(in), coord(in), coord(in), other.dc, coord(in), coord(in), coord(in),
                   coord(in), static_cast<DWORD>(in.ConsumeIntegral<uint8_t>()) << 16);
        break;
    case 12: {
        const int w = in.ConsumeIntegralInRange(1, 40), h = in.ConsumeIntegralInRange(-40, 40);
        std::vector<uint8_t> info = fuzzed_info(in, w, h, true);
        // The length has no tie to what the header's size and depth need, so it is passed to the
        // call beside the pointer.
        std::vector<uint8_t> bits = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 2000));
        const DWORD rop = in.ConsumeBool() ? SRCCOPY : static_cast<DWORD>(in.ConsumeIntegral<uint8_t>()) << 16;
        int a[8];
        for (int& v : a) v = coord(in);
        StretchDIBits(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], bits.data(), bits.size(), info.data(),
                      info.size(), in.ConsumeIntegralInRange(0, 1), rop);
        break;
    }
    case 13: SetPixel(dc, coord(in), coord(in), in.ConsumeIntegral<uint32_t>()); break;
    case 14:
        ExtFloodFill(dc, coord(in), coord(in), in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange(0, 1));
        break;
    // Only 15 comes here. A clip narrowed here stays narrowed for the later calls of this input.
    default: {
        RECT r{coord(in), coord(in), coord(in), coord(in)};
        if (in.ConsumeBool()) InvertRect(dc, &r);
        else IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    {
        Section s, other;
        // The second section is tried only if the first was made. The loop stops once the input is
        // used up.
        if (make_section(in, s) && make_section(in, other))
            for (int i = 0; i < 24 && in.remaining_bytes() > 0; ++i) one_call(in, s, other);
        if (s.dc) {
            // Pushes out the last fuzzed pen and brush while their DC still exists. The DC is
            // there even when the second section failed.
            select_new(s.dc, GetStockObject(BLACK_PEN));
            select_new(s.dc, GetStockObject(WHITE_BRUSH));
        }
    }
    gdi_reset();
    return 0;
}
