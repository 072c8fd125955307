// PIG drawing against the same work done by direct platform calls in the
// same run ("x_direct": time per draw divided by the direct calls' time):
// 1,000 filled and outlined shapes into a 640x480 DC, and a 640x480 8-bit
// bitmap record with a mask against StretchDIBits plus MaskBlt of the same
// DIB.  The goal is at most 1.3 for both.  Also a cached 640x480 24-bit
// graphic drawn by pig_draw_graphic (its variant-0 blit) against memcpy of
// its 32-bit bytes ("x_memcpy", goal at most 1.5).
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "platform/gdi/gdi.h"
#include "present/cache.h"
#include "present/pigdraw.h"
#include "present/pigutl.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"

namespace {

using namespace pf;

// Each benchmark encodes its drawing as a record stream with PigBuilder before timing starts, then
// draws that stream into a white off-screen Buffer and times comparable work beside it in the same
// iteration. The shape and bitmap benchmarks pass both sides to run() as callables and give each
// side a surface of its own. The cached graphic has its own loop, because its other side is a
// plain copy and its counter has another name; it also brings up the store and cache it draws
// from, and takes them down afterwards.
constexpr int kW = 640, kH = 480;

// Owns its DC and bitmap and frees both when it goes out of scope. It must not be copied, since
// two destructors would then delete the same handles.
struct Buffer {
    HDC dc;
    HBITMAP bm, old;
    Buffer() {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(kW, kH, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    }
    ~Buffer() {
        // The original bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

double cpu_now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Both paths run in every iteration, each timed on the thread's CPU clock
// (the machine is shared, so wall time is noisy); the ratio is of the sums.
template <class F, class G>
void run(benchmark::State& state, F ours, G direct) {
    // Dividing the sums weights long iterations more than a mean of ratios would: 2 ms and 4 ms
    // against 2 ms and 2 ms gives 6 / 4 = 1.5. The single reading t1 ends one side and starts the
    // other.
    double t_ours = 0, t_direct = 0;
    for (auto _ : state) {
        double t0 = cpu_now();
        ours();
        double t1 = cpu_now();
        direct();
        t_ours += t1 - t0;
        t_direct += cpu_now() - t1;
    }
    state.counters["x_direct"] = t_ours / t_direct;
}

struct Shape {
    int kind;   // 0 rect, 1 ellipse, 2 line, 3 triangle
    bool filled;
    int l, t, r, b;
    COLORREF fill, line;
};

// The fixed seed gives both sides, and each run, the same list. Left is at most 579 and the width
// at most 59, so right never passes 638; likewise bottom never passes 478, and the shapes stay
// inside the surface. The kind changes with each shape and the fill with every fourth, so each
// kind appears 125 times filled and 125 times as an outline.
std::vector<Shape> shapes() {
    std::vector<Shape> out;
    uint32_t seed = 12345;
    auto next = [&](int n) {
        // The low bits of this kind of generator repeat after short periods, so they are shifted
        // out before the remainder is taken.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < 1000; ++i) {
        Shape s;
        s.kind = i % 4;
        s.filled = (i / 4) % 2 == 0;
        s.l = next(kW - 60);
        s.t = next(kH - 60);
        s.r = s.l + 10 + next(50);
        s.b = s.t + 10 + next(50);
        s.fill = RGB(next(256), next(256), next(256));
        s.line = RGB(next(256), next(256), next(256));
        out.push_back(s);
    }
    return out;
}

// COLORREF keeps red in its low byte, while the builder is given red in the high one: RGB(0x12,
// 0x34, 0x56) is 0x563412 and becomes 0x123456.
uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

std::vector<uint8_t> shape_stream(const std::vector<Shape>& list) {
    tk::PigBuilder b({0, 0, kW, kH});
    for (const Shape& s : list) {
        // Fill is set on or off for every shape, so none depends on the state left by the one
        // before.
        if (s.filled) b.fill_on().fill_color(rgb(s.fill));
        else b.fill_off();
        b.line_color(rgb(s.line));
        const tk::PigRect r{static_cast<int16_t>(s.l), static_cast<int16_t>(s.t), static_cast<int16_t>(s.r),
                            static_cast<int16_t>(s.b)};
        switch (s.kind) {
        case 0: b.rect(r); break;
        case 1: b.ellipse(r); break;
        case 2: b.line({r.left, r.top}, {r.right, r.bottom}); break;
        default: b.polygon(r, {{r.left, r.bottom}, {r.right, r.bottom}, {r.left, r.top}}); break;
        }
    }
    return b.bytes();
}

// Must draw the same geometry for each kind as shape_stream, or the ratio compares different work.
// Pens and brushes are made and deleted per shape, so their cost counts in the direct time.
void direct_shapes(HDC dc, const std::vector<Shape>& list) {
    for (const Shape& s : list) {
        HPEN pen = CreatePen(PS_SOLID, 1, s.line);
        HBRUSH brush = s.filled ? CreateSolidBrush(s.fill) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
        switch (s.kind) {
        case 0: Rectangle(dc, s.l, s.t, s.r, s.b); break;
        case 1: Ellipse(dc, s.l, s.t, s.r, s.b); break;
        case 2: MoveToEx(dc, s.l, s.t, nullptr); LineTo(dc, s.r, s.b); break;
        default: {
            const POINT p[3] = {{s.l, s.b}, {s.r, s.b}, {s.l, s.t}};
            Polygon(dc, p, 3);
        }
        }
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(pen);
        // Only a brush made here is deleted; the null brush is a stock object.
        if (s.filled) DeleteObject(brush);
    }
}

MemHandle block_of(const std::vector<uint8_t>& bytes) { return mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size())); }

void BM_shapes(benchmark::State& state) {
    const std::vector<Shape> list = shapes();
    Buffer ours, direct;
    MemHandle block = block_of(shape_stream(list));
    PigDrawRequest q;
    q.dc = ours.dc;
    q.block = block;
    run(state, [&] { pig_draw(q); }, [&] { direct_shapes(direct.dc, list); });
    mem_free(block);
}

void BM_bitmap_with_mask(benchmark::State& state) {
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    std::vector<std::string> mask_rows(kH, std::string(kW, '.'));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // These are palette indexes, not colours, in 8 x 8 tiles: x = 100, y = 50 gives 12 + 6
            // = 18.
            px[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>((x / 8 + y / 8) % 256);
            if ((x - 320) * (x - 320) + (y - 240) * (y - 240) < 200 * 200) mask_rows[y][x] = '#';
        }
    std::vector<uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint32_t>(i * 0x010203);
    const std::vector<uint8_t> image = tk::tk_dib_image(kW, kH, 8, px);
    const std::vector<uint8_t> mask = tk::tk_dib_mask(mask_rows);
    Buffer ours, direct, scratch;
    MemHandle block = block_of(tk::PigBuilder({0, 0, kW, kH}).palette(palette).bitmap({0, 0, kW, kH}, {0, 0, kW, kH}, image, mask).bytes());
    // The direct path: the same DIB (with its table) and the mask as a
    // monochrome bitmap made once.
    std::vector<uint8_t> info(image.begin(), image.begin() + 40);
    // The colour table follows the 40-byte header, each entry as blue, green, red and zero:
    // 0x010203 is stored as 3, 2, 1, 0. Header and table together take 40 + 256 * 4 = 1,064 bytes.
    for (uint32_t c : palette) info.insert(info.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0});
    const uint8_t* bits = image.data() + 40;
    const size_t bits_size = image.size() - 40;
    HBITMAP mono = CreateBitmap(kW, kH, 1, 1, nullptr);
    {
        HDC m = CreateCompatibleDC(0);
        HGDIOBJ o = SelectObject(m, mono);
        // The mask's bits start at 48, after a 40-byte header and the two 4-byte colours of a
        // 1-bit DIB.
        StretchDIBits(m, 0, 0, kW, kH, 0, 0, kW, kH, mask.data() + 48, mask.size() - 48, mask.data(), 48, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(m, o);
        DeleteDC(m);
    }
    PigDrawRequest q;
    q.dc = ours.dc;
    q.block = block;
    // The top byte, 0xAA, is the background operation that leaves the target alone; the rest is
    // SRCCOPY, 0x00CC0020.
    constexpr DWORD kCopyWhereMask = 0xAACC0020;   // foreground copy, background keeps the target
    run(state, [&] { pig_draw(q); }, [&] {
        // MaskBlt takes its source from a DC, so the DIB is first expanded whole into scratch.
        StretchDIBits(scratch.dc, 0, 0, kW, kH, 0, 0, kW, kH, bits, bits_size, info.data(), info.size(), DIB_RGB_COLORS, SRCCOPY);
        MaskBlt(direct.dc, 0, 0, kW, kH, scratch.dc, 0, 0, mono, 0, 0, kCopyWhereMask);
    });
    DeleteObject(mono);
    mem_free(block);
}

void BM_cached_graphic(benchmark::State& state) {
    constexpr int kSlot = 2;
    constexpr uint32_t kGraphic = 10;
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) px[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(x * 0x010203 + y * 0x030100);
    tk::StoreImage img;
    tk::StoreObject graphic;
    graphic.number = kGraphic;
    graphic.data = tk::PigBuilder({0, 0, kW, kH}).bitmap({0, 0, kW, kH}, {0, 0, kW, kH}, tk::tk_dib_image(kW, kH, 24, px)).bytes();
    img.objects = {graphic};
    // The layers come up in this order before the store is opened, and are released in reverse
    // after the loop.
    fsp_registry_create();
    fs_init();
    rm_startup();
    cache_init(CACHE_DEFAULT_ENTRIES);
    if (tk::tk_open_store_bytes(tk::tk_store_build(img), kSlot)) {
        state.SkipWithError("store");
        return;
    }
    Buffer ours;
    PigGraphicRequest q;
    q.object = rm_make_id(kSlot, kGraphic);
    q.dc = ours.dc;
    q.flags = PIG_GRAPHIC_CACHE;
    pig_draw_graphic(q);   // prepares the entry
    // Filling both buffers here touches their pages, so first-use page faults stay out of the
    // timed copy.
    std::vector<uint8_t> from(static_cast<size_t>(kW) * kH * 4, 1), to(from.size());
    double t_ours = 0, t_copy = 0;
    for (auto _ : state) {
        double t0 = cpu_now();
        pig_draw_graphic(q);
        double t1 = cpu_now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        t_ours += t1 - t0;
        t_copy += cpu_now() - t1;
    }
    state.counters["x_memcpy"] = t_ours / t_copy;
    // Read before cache_free, while the entries still exist.
    state.counters["entries"] = cache_count();
    cache_free();
    rm_close_all();
    fs_free();
    fsp_registry_free();
}

BENCHMARK(BM_shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cached_graphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bitmap_with_mask)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
