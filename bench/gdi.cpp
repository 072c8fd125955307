// Blit speed against memcpy of the same bytes, measured in the same run:
// each benchmark times memcpy of one 640x480x32 frame itself and reports
// its own time per iteration divided by that ("x_memcpy").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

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

// Seconds per memcpy of one frame, best of a few rounds.
double memcpy_seconds() {
    const size_t n = static_cast<size_t>(kW) * kH * 4;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int reps = 50;
        auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) {
            std::memcpy(b.data(), a.data(), n);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / reps);
    }
    return best;
}

template <class F>
void run(benchmark::State& state, F body) {
    const double base = memcpy_seconds();
    auto t0 = Clock::now();
    for (auto _ : state) body();
    const double per = std::chrono::duration<double>(Clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per / base;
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

// The presentation's paint: the lower buffer copied into the upper one, the
// upper one copied to the window-sized target.
void BM_compose3(benchmark::State& state) {
    Buffer lower(RGB(10, 20, 30)), upper(RGB(0, 0, 0)), window(RGB(0, 0, 0));
    run(state, [&] {
        BitBlt(upper.dc, 0, 0, kW, kH, lower.dc, 0, 0, SRCCOPY);
        BitBlt(window.dc, 0, 0, kW, kH, upper.dc, 0, 0, SRCCOPY);
    });
}

}  // namespace

BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_srccopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_srcand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_compose3)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
