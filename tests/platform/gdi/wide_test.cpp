// The plain and the wide forms of the pixel loops (fills, row copies,
// filled copies, and the drawing calls built on them) write the same
// bytes, and only the bytes they are asked to: every case runs in guarded
// buffers against a byte-by-byte reference, at every word alignment within
// a 64-byte line and at lengths on both sides of each store size.  Where
// the processor cannot run the wide form, its cases fail: they cannot
// look at it there.
#include <cstring>
#include <functional>

#include "helpers.h"
#include "platform/gdi/pix.h"
#include "platform/gdi/wide.h"

namespace {

using namespace gdit;

// Pixel counts around the 4-, 16- and 64-pixel store sizes, up to a row
// longer than three 64-byte lines.
constexpr size_t kLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 20, 31, 32, 33, 47, 48, 49,
                               63, 64, 65, 100, 127, 128, 129, 200};
constexpr size_t kRowGuard = 72;   // bytes before and after every row

// Which form the loops use while it lives; the one the processor picks
// afterwards.
struct Form {
    explicit Form(bool wide) { gdi::wide_use(wide); }
    ~Form() { gdi::wide_use(true); }
};

// Rows of `bytes` bytes at byte `at` of a line, each with guard bytes
// around it, in a buffer whose first row starts on a 64-byte boundary;
// the bytes there are numbered from that boundary, so that every
// allocation holds the same ones.
struct Rows {
    size_t at, bytes;
    int count;
    ptrdiff_t stride;
    std::vector<uint8_t> mem;
    uint8_t* base;
    Rows(size_t at_, size_t bytes_, int count_, uint8_t seed)
        : at(at_), bytes(bytes_), count(count_),
          stride(static_cast<ptrdiff_t>((2 * kRowGuard + bytes + 63) / 64 * 64)),
          mem(static_cast<size_t>(stride) * count + 64, 0x5A) {
        base = mem.data() + (64 - reinterpret_cast<uintptr_t>(mem.data()) % 64) % 64;
        for (ptrdiff_t i = 0; i < stride * count; ++i) base[i] = static_cast<uint8_t>(i * seed + 3);
    }
    uint8_t* row0() { return base + kRowGuard + at; }
    std::vector<uint8_t> lines() const { return std::vector<uint8_t>(base, base + stride * count); }
};

// One loop of pix.h, given its destination and source rows (the source
// for the copies only).
struct Kernel {
    const char* name;
    bool words;   // lengths are whole pixels (else any byte count)
    std::function<void(Rows& d, Rows& s)> run;
    // The reference: byte i of a row as it must be after the loop, given
    // the source row it reads.
    std::function<uint8_t(size_t i, const uint8_t* src)> want;
    bool first_row_only = false;   // every row is made from the source's first
};

constexpr uint32_t kFillWord = 0xA1B2C3D4u, kFillBits = 0xFF000000u;

// A row enlarged by f (1 or 2) from pixels of `bpp` bits, each masked by
// `keep` and given the fill bits, into every destination row.
Kernel spread_kernel(const char* name, int bpp, int f, uint32_t keep) {
    return {name, true,
            [=](Rows& d, Rows& s) {
                static const gdi::PixFmt f32, f24 = [] {
                    gdi::PixFmt x;
                    x.bpp = 24;
                    return x;
                }();
                const int n = static_cast<int>(d.bytes / 4);
                const gdi::Pix p{s.row0(), s.stride, (n + f - 1) / f, 1, bpp == 24 ? &f24 : &f32};
                gdi::pix_spread_words(p, 0, 0, f, n, keep, kFillBits, d.row0(), d.stride, d.count);
            },
            [=](size_t i, const uint8_t* src) {
                const size_t b = i % 4, at = (bpp / 8) * (i / 4 / f) + b;
                return static_cast<uint8_t>((b < 3 ? src[at] & (keep >> (8 * b)) : 0) | (kFillBits >> (8 * b)));
            },
            true};
}

const Kernel kKernels[] = {
    {"fill rows", true,
     [](Rows& d, Rows&) { gdi::pix_fill_rows(d.row0(), d.stride, d.count, d.bytes / 4, gdi::PixWords(kFillWord)); },
     [](size_t i, const uint8_t*) { return static_cast<uint8_t>(kFillWord >> (8 * (i % 4))); }},
    {"copy rows", false,
     [](Rows& d, Rows& s) { gdi::pix_copy_rows(d.row0(), d.stride, s.row0(), s.stride, d.count, d.bytes); },
     [](size_t i, const uint8_t* src) { return src[i]; }},
    {"filled copy", true,
     [](Rows& d, Rows& s) {
         uint8_t* q = d.row0();
         const uint8_t* p = s.row0();
         for (int y = 0; y < d.count; ++y, q += d.stride, p += s.stride) gdi::pix_copy_filled(q, p, d.bytes, kFillBits);
     },
     [](size_t i, const uint8_t* src) { return static_cast<uint8_t>(src[i] | (kFillBits >> (8 * (i % 4)))); }},
    spread_kernel("24-bit row enlarged twice", 24, 2, 0xFFFFFFFFu),
    spread_kernel("24-bit row copied", 24, 1, 0xFFFFFFFFu),
    spread_kernel("32-bit row enlarged twice, masked", 32, 2, 0x00FFFF0Fu),
    spread_kernel("32-bit row copied, masked", 32, 1, 0x00F0FFFFu),
};

// Runs every kernel over every length, destination alignment and row
// count in the form chosen; each result is checked against the reference
// and handed to `seen` with its case name, so that the forms can be
// compared.
void run_cases(bool wide, const std::function<void(const std::string&, const std::vector<uint8_t>&)>& seen) {
    const Form form(wide);
    for (const Kernel& k : kKernels)
        for (const size_t len : kLengths)
            for (const size_t extra : {size_t{0}, size_t{3}}) {
                if (k.words && extra) continue;
                const size_t bytes = 4 * len + extra;
                for (size_t at = 0; at < 64; at += 4)
                    for (const int count : {1, 3}) {
                        const std::string name = std::string(k.name) + ", " + std::to_string(bytes) + " bytes at +" +
                                                 std::to_string(at) + ", " + std::to_string(count) + " rows";
                        SCOPED_TRACE(name);
                        // The source rows start 20 bytes past the line's start: never
                        // in step with the destination's 64-byte boundaries.
                        Rows d(at, bytes, count, 13), s(20, bytes, count, 7);
                        std::vector<uint8_t> want = d.mem;
                        const size_t d0 = static_cast<size_t>(d.row0() - d.mem.data());
                        const size_t s0 = static_cast<size_t>(s.row0() - s.mem.data());
                        for (int y = 0; y < count; ++y)
                            for (size_t i = 0; i < bytes; ++i)
                                want[d0 + y * d.stride + i] = k.want(i, &s.mem[s0 + (k.first_row_only ? 0 : y) * s.stride]);
                        k.run(d, s);
                        ASSERT_EQ(d.mem, want);
                        seen(name, d.lines());
                    }
            }
}

TEST(PixForms, PlainLoopsWriteExactlyTheirRows) {
    run_cases(false, [](const std::string&, const std::vector<uint8_t>&) {});
}

TEST(PixForms, WideLoopsWriteWhatThePlainOnesWrite) {
    ASSERT_TRUE(gdi::wide_can_run()) << "this processor has no AVX-512 (F and BW): the wide loops cannot be checked here";
    ASSERT_TRUE(gdi::wide_use(true));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> plain;
    run_cases(false, [&](const std::string& name, const std::vector<uint8_t>& b) { plain.emplace_back(name, b); });
    size_t i = 0;
    run_cases(true, [&](const std::string& name, const std::vector<uint8_t>& b) {
        ASSERT_LT(i, plain.size());
        EXPECT_EQ(name, plain[i].first);
        EXPECT_EQ(b, plain[i].second);
        ++i;
    });
    EXPECT_EQ(i, plain.size());
}

// Rows with no gap between them and a megabyte or more in all (a whole
// frame's background) are filled as one block: every word of them, in
// either form and at any byte alignment, and nothing before or after.
TEST(PixForms, AFrameOfRowsIsFilledAsOneBlock) {
    constexpr size_t kWidth = 640, kGuard = 64;
    constexpr int kRows = 420;   // just over a megabyte of words
    ASSERT_GE(4 * kWidth * kRows, gdi::kPixStringBlock);
    for (const bool wide : {false, true}) {
        const Form form(wide);
        for (const size_t at : {size_t{0}, size_t{4}, size_t{2}}) {
            SCOPED_TRACE(std::string(wide ? "wide" : "plain") + " form, at +" + std::to_string(at));
            std::vector<uint8_t> mem(2 * kGuard + at + 4 * kWidth * kRows, 0x5A);
            uint8_t* q = mem.data() + kGuard + at;
            gdi::pix_fill_rows(q, static_cast<ptrdiff_t>(4 * kWidth), kRows, kWidth, gdi::PixWords(kFillWord));
            std::vector<uint8_t> want(mem.size(), 0x5A);
            for (size_t i = 0; i < 4 * kWidth * kRows; ++i)
                want[kGuard + at + i] = static_cast<uint8_t>(kFillWord >> (8 * (i % 4)));
            ASSERT_EQ(mem, want);
        }
    }
}

// Forcing the plain form holds whatever the processor, and asking for the
// wide one again gets it exactly where it can run.
TEST(PixForms, TheFormCanBeForced) {
    EXPECT_FALSE(gdi::wide_use(false));
    EXPECT_EQ(gdi::wide_use(true), gdi::wide_can_run());
}

// Drawing calls that go through the loops, in a 32-bit and an 8-bit
// bitmap: shapes, rectangles and erases of many widths at each word
// alignment, and bitmaps blitted and enlarged onto it.  Each form must
// leave the same pixels.
struct WideDrawing : GdiTest {};

TEST_F(WideDrawing, EachFormDrawsTheSamePixels) {
    ASSERT_TRUE(gdi::wide_can_run()) << "this processor has no AVX-512 (F and BW): the wide loops cannot be checked here";
    constexpr int kW = 240, kH = 40;
    struct Case {
        const char* name;
        std::function<void(HDC dc, HDC src, int x, int w)> draw;
    };
    HBRUSH grey = CreateSolidBrush(kGrey);
    // A 24-bit image of 101 x 20 pixels (rows padded to 4 bytes).
    const Bytes info24 = dib_info(101, 20, 24);
    std::vector<uint8_t> bits24(304 * 20);
    for (size_t i = 0; i < bits24.size(); ++i) bits24[i] = static_cast<uint8_t>(i * 11 + i / 304);
    const Case cases[] = {
        {"rectangle", [](HDC dc, HDC, int x, int w) { Rectangle(dc, x, 2, x + w, 30); }},
        {"ellipse", [](HDC dc, HDC, int x, int w) { Ellipse(dc, x, 1, x + w, 39); }},
        {"ellipse cut by a clip", [](HDC dc, HDC, int x, int w) {
             IntersectClipRect(dc, x + 3, 5, x + w - 2, 33);
             Ellipse(dc, x, 1, x + w, 39);
             SelectClipRgn(dc, 0);
         }},
        {"round rectangle", [](HDC dc, HDC, int x, int w) { RoundRect(dc, x, 3, x + w, 37, 9, 7); }},
        {"fill", [grey](HDC dc, HDC, int x, int w) {
             const RECT r{x, 4, x + w, 36};
             FillRect(dc, &r, grey);
         }},
        {"erase with a brush", [](HDC dc, HDC, int x, int w) { PatBlt(dc, x, 0, w, kH, PATCOPY); }},
        {"blit", [](HDC dc, HDC src, int x, int w) { BitBlt(dc, x, 6, w, 20, src, 1, 2, SRCCOPY); }},
        {"enlarged twice", [](HDC dc, HDC src, int x, int w) { StretchBlt(dc, x, 0, w, kH, src, 3, 1, w / 2, kH / 2, SRCCOPY); }},
        {"24-bit image enlarged twice", [&](HDC dc, HDC, int x, int w) {
             StretchDIBits(dc, x, 0, w, kH, 1, 0, (w + 1) / 2, kH / 2, bits24.data(), bits24.size(), info24.data(),
                           info24.size(), DIB_RGB_COLORS, SRCCOPY);
         }},
        {"enlarged by half", [](HDC dc, HDC src, int x, int w) {
             StretchBlt(dc, x, 0, w, kH, src, 3, 1, 2 * w / 3 + 1, 2 * kH / 3, SRCCOPY);
         }},
    };
    for (const int bpp : {32, 8}) {
        MemDc d(kW, kH), src(kW, kH);
        if (bpp == 8) {   // 8-bit DIB sections: rows of any byte count
            std::vector<COLORREF> table;
            for (int i = 0; i < 256; ++i) table.push_back(RGB(i, (i * 5) & 0xFF, 255 - i));
            const Bytes info = dib_info(kW, -kH, 8, BI_RGB, table, 256);
            for (MemDc* m : {&d, &src}) {
                void* bits = nullptr;
                HBITMAP b = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &bits);
                ASSERT_NE(b, 0u);
                SelectObject(m->dc, b);
                DeleteObject(m->bm);
                m->bm = b;
            }
        }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) SetPixel(src.dc, x, y, RGB(x, 3 * y, (x * 7 + y) & 0xFF));
        SelectObject(d.dc, grey);
        const size_t size = static_cast<size_t>(kW) * kH * 4;
        std::vector<uint8_t> plain(size), wide(size);
        for (const Case& c : cases)
            for (const int w : {1, 3, 4, 5, 15, 16, 17, 20, 33, 64, 65, 130, 200})
                for (int x = 0; x < 16; ++x) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << bpp << " bits, " << w << " wide at " << x);
                    for (auto* out : {&plain, &wide}) {
                        const Form form(out == &wide);
                        PatBlt(d.dc, 0, 0, kW, kH, WHITENESS);
                        c.draw(d.dc, src.dc, x, w);
                        out->assign(size, 0);
                        GetBitmapBits(d.bm, static_cast<LONG>(size), out->data());
                    }
                    ASSERT_EQ(plain, wide);
                }
    }
    DeleteObject(grey);
}

}  // namespace
