// Blit speed against memcpy of the same bytes, measured in the same run:
// each 640x480 benchmark times batches of its own calls and batches of
// memcpy of one 640x480x32 frame in turn, and reports the median of the
// batches' ratios ("x_memcpy"; compose3's goal is 2 or less).  The 1024x768
// benchmarks compare against memcpy of their own frame size, and the
// one-pixel calls on a 1024x768 8-bit bitmap against the same calls on a
// 4x4 one ("x_small": a call must cost what it draws, not the bitmap).
// The icon rows draw a repaint's small bitmaps, against copying the rows
// they write ("x_rows", see run_icons).  BM_present copies a frame onto a
// window, whose display words get their alpha bits on the way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "benchwin.h"

namespace {

using namespace pf;
using Clock = std::chrono::steady_clock;

constexpr int kW = 640, kH = 480;

struct Buffer {
    HDC dc;
    HBITMAP bm, old;
    explicit Buffer(COLORREF fill) {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(kW, kH, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, kW, kH};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Buffer() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds per call of f over a batch of `reps` calls.
template <class F>
double batch_seconds(F& f, int reps) {
    auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / reps;
}

// The median, over 11 repetitions, of a batch of body's calls timed
// against a batch of memcpy of one frame right beside it: both sides see
// the same load, the same caches and the same clock.
template <class F>
double median_ratio(F& body) {
    const size_t n = static_cast<size_t>(kW) * kH * 4;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    auto copy = [&] {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    };
    constexpr int kReps = 20;
    batch_seconds(copy, kReps);   // pages and caches warm on both sides
    batch_seconds(body, kReps);
    std::vector<double> ratios;
    for (int round = 0; round < 11; ++round) {
        const double base = batch_seconds(copy, kReps);
        ratios.push_back(batch_seconds(body, kReps) / base);
    }
    return median(ratios);
}

template <class F>
void run(benchmark::State& state, F body) {
    for (auto _ : state) body();
    state.counters["x_memcpy"] = median_ratio(body);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}

void BM_memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(kW) * kH * 4;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    run(state, [&] {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    });
}

void BM_srccopy(benchmark::State& state) {
    Buffer src(RGB(10, 20, 30)), dst(RGB(0, 0, 0));
    run(state, [&] { BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCCOPY); });
}

void BM_srcand(benchmark::State& state) {
    Buffer src(RGB(10, 20, 30)), dst(RGB(255, 255, 255));
    run(state, [&] { BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, SRCAND); });
}

// A whole frame set white, as pictures are cleared before drawing.
void BM_whiteness(benchmark::State& state) {
    Buffer dst(RGB(10, 20, 30));
    run(state, [&] { PatBlt(dst.dc, 0, 0, kW, kH, WHITENESS); });
}

// A whole frame's stored bits read back.
void BM_bitmap_bits(benchmark::State& state) {
    Buffer src(RGB(10, 20, 30));
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
    run(state, [&] {
        GetBitmapBits(src.bm, static_cast<LONG>(out.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    });
}

// The presentation's paint: the lower buffer copied into the upper one, the
// upper one copied to the window-sized target.
void BM_compose3(benchmark::State& state) {
    Buffer lower(RGB(10, 20, 30)), upper(RGB(0, 0, 0)), window(RGB(0, 0, 0));
    run(state, [&] {
        BitBlt(upper.dc, 0, 0, kW, kH, lower.dc, 0, 0, SRCCOPY);
        BitBlt(window.dc, 0, 0, kW, kH, upper.dc, 0, 0, SRCCOPY);
    });
}

// The last copy of a repaint: the upper buffer onto a window of the
// headless backend, whose pixels are display words with the alpha bits set
// on the way (a filled copy, where BM_srccopy's is a plain move).
void BM_present(benchmark::State& state) {
    backend_install(backend_create_headless(800, 600));
    HWND w = benchwin::popup("BenchGdi", kW, kH);
    HDC window = GetDC(w);
    Buffer upper(RGB(10, 20, 30));
    run(state, [&] { BitBlt(window, 0, 0, kW, kH, upper.dc, 0, 0, SRCCOPY); });
    ReleaseDC(w, window);
    DestroyWindow(w);
}

// A memory DC on a top-down DIB section of w x h at `bpp` (8: a 256-entry
// grey table).
struct Section {
    HDC dc;
    HBITMAP bm, old;
    Section(int w, int h, int bpp) {
        std::vector<uint8_t> info(40 + (bpp == 8 ? 1024 : 0), 0);
        BITMAPINFOHEADER bih;
        bih.biWidth = w;
        bih.biHeight = -h;
        bih.biBitCount = static_cast<WORD>(bpp);
        gdi_write_bih(bih, info.data(), info.size());
        for (int i = 0; bpp == 8 && i < 256; ++i)
            info[40 + 4 * i] = info[41 + 4 * i] = info[42 + 4 * i] = static_cast<uint8_t>(i);
        void* bits = nullptr;
        bm = CreateDIBSection(0, info.data(), info.size(), DIB_RGB_COLORS, &bits);
        dc = CreateCompatibleDC(0);
        old = SelectObject(dc, bm);
    }
    ~Section() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

constexpr int kBigW = 1024, kBigH = 768;

// Seconds per call of f, best of a few rounds.
template <class F>
double seconds_per(F f, int reps) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / reps);
    }
    return best;
}

// One-pixel calls on the 1024x768 8-bit bitmap, timed against the same on
// a 4x4 one.
template <class F>
void run_small(benchmark::State& state, F call) {
    Section small(4, 4, 8), big(kBigW, kBigH, 8);
    const double base = seconds_per([&] { call(small.dc); }, 2000);
    auto t0 = Clock::now();
    for (auto _ : state) call(big.dc);
    const double per = std::chrono::duration<double>(Clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_small"] = per / base;
}

void BM_patblt_1x1_8bit(benchmark::State& state) {
    run_small(state, [](HDC dc) { PatBlt(dc, 1, 1, 1, 1, PATCOPY); });
}

void BM_line_1px_8bit(benchmark::State& state) {
    run_small(state, [](HDC dc) {
        MoveToEx(dc, 1, 1, nullptr);
        LineTo(dc, 2, 1);
    });
}

// A full-screen SRCCOPY between two sections of one format, against memcpy
// of the same bytes.
void run_screen_blit(benchmark::State& state, int bpp) {
    Section src(kBigW, kBigH, bpp), dst(kBigW, kBigH, bpp);
    const size_t n = static_cast<size_t>(kBigW) * kBigH * (bpp / 8);
    std::vector<uint8_t> a(n, 1), b(n, 2);
    const double base = seconds_per([&] {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }, 20);
    auto t0 = Clock::now();
    for (auto _ : state) BitBlt(dst.dc, 0, 0, kBigW, kBigH, src.dc, 0, 0, SRCCOPY);
    const double per = std::chrono::duration<double>(Clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per / base;
}

void BM_screen_srccopy_8bit(benchmark::State& state) { run_screen_blit(state, 8); }
void BM_screen_srccopy_32bit(benchmark::State& state) { run_screen_blit(state, 32); }


// Icons drawn the way a repaint draws them: 32 x 32 pixels at scattered
// places of a 640x480 buffer under a one-rectangle clip, each either a
// 16 x 16 24-bit DIB doubled (StretchDIBits) or a 32 x 32 bitmap copied
// from a small cache DC (BitBlt).  Timed against copying the same rows of
// 32 pixels between two frame-sized images ("x_rows": what the icons
// write, at memory speed; the rest is each call's set-up and kernel).
constexpr int kIcon = 32;

POINT icon_at(int i) { return POINT{(i * 37) % (kW - kIcon), (i * 53) % (kH - kIcon)}; }

template <class F>
void run_icons(benchmark::State& state, int icons, F draw) {
    const size_t frame = static_cast<size_t>(kW) * kH * 4;
    std::vector<uint8_t> img(frame, 3), out(frame, 4);
    auto rows = [&] {
        for (int i = 0; i < icons; ++i) {
            const POINT p = icon_at(i);
            for (int y = p.y; y < p.y + kIcon; ++y) {
                const size_t at = (static_cast<size_t>(y) * kW + static_cast<size_t>(p.x)) * 4;
                std::memcpy(out.data() + at, img.data() + at, kIcon * 4);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state) draw();
    constexpr int kReps = 20;
    batch_seconds(rows, kReps);
    batch_seconds(draw, kReps);
    std::vector<double> ratios, us;
    for (int round = 0; round < 11; ++round) {
        const double base = batch_seconds(rows, kReps);
        const double t = batch_seconds(draw, kReps);
        ratios.push_back(t / base);
        us.push_back(t * 1e6);
    }
    state.counters["x_rows"] = median(ratios);
    state.counters["icons_us"] = median(us);
}

// The level buffer with a clip rectangle selected, as a repaint leaves it.
struct ClippedBuffer : Buffer {
    ClippedBuffer() : Buffer(RGB(200, 200, 200)) {
        HRGN r = CreateRectRgn(0, 0, kW, kH - 1);
        SelectClipRgn(dc, r);
        DeleteObject(r);
    }
};

void BM_icon_stretches(benchmark::State& state) {
    ClippedBuffer dst;
    constexpr int kSide = 16;
    std::vector<uint8_t> info(40, 0), bits(kSide * kSide * 3);
    BITMAPINFOHEADER bih;
    bih.biWidth = kSide;
    bih.biHeight = kSide;
    bih.biBitCount = 24;
    gdi_write_bih(bih, info.data(), info.size());
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    run_icons(state, 100, [&] {
        for (int i = 0; i < 100; ++i) {
            const POINT p = icon_at(i);
            StretchDIBits(dst.dc, p.x, p.y, kIcon, kIcon, 0, 0, kSide, kSide, bits.data(), bits.size(), info.data(),
                          info.size(), DIB_RGB_COLORS, SRCCOPY);
        }
    });
}

void BM_icon_blits(benchmark::State& state) {
    ClippedBuffer dst;
    HDC cache = CreateCompatibleDC(dst.dc);
    HBITMAP bm = CreateCompatibleBitmap(dst.dc, kIcon, kIcon);
    HGDIOBJ old = SelectObject(cache, bm);
    PatBlt(cache, 0, 0, kIcon, kIcon, WHITENESS);
    run_icons(state, 200, [&] {
        for (int i = 0; i < 200; ++i) {
            const POINT p = icon_at(i);
            BitBlt(dst.dc, p.x, p.y, kIcon, kIcon, cache, 0, 0, SRCCOPY);
        }
    });
    SelectObject(cache, old);
    DeleteObject(bm);
    DeleteDC(cache);
}

}  // namespace

BENCHMARK(BM_patblt_1x1_8bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_line_1px_8bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_screen_srccopy_8bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_screen_srccopy_32bit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_srccopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_srcand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_compose3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_whiteness)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bitmap_bits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_icon_stretches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_icon_blits)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
