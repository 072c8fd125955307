// A transition's wall time against the time it asks: a 640x480 dissolve
// of 500 ms through the SDL backend onto a real X window.  Run it under a
// virtual X server, `xvfb-run -a build/bench/bench_fx` (SDL's dummy driver
// puts nothing on a screen, so it would not measure the uploads).  Each
// repetition dissolves a new picture over the whole window; "x_asked" is
// the wall time over the 500 ms asked (the goal is 1.1 or less, read on
// the median row) and "uploads" the number of times pixels were put on
// the screen during one dissolve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>

#include "platform/backend/backend.h"
#include "platform/backend/sdl.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/fx.h"
#include "benchwin.h"

namespace {

using namespace pf;
using Clock = std::chrono::steady_clock;

constexpr int kW = 640, kH = 480;
constexpr uint32_t kAsked = 500;

LRESULT plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// The window, its dc and an off-screen picture, made once.
struct World {
    Backend* backend = nullptr;
    HWND window = 0;
    HDC win = 0, off = 0;
    bool ok = false;

    World() {
        if (!std::getenv("DISPLAY")) return;
        std::unique_ptr<Backend> b = backend_create_sdl(kW, kH);
        if (!b) return;
        backend = b.get();
        win_reset();
        backend_install(std::move(b));
        gdi_reset();
        window = benchwin::popup("FxBench", kW, kH, plain_proc, "Dissolve");
        win = GetDC(window);
        HDC screen = GetDC(0);
        off = CreateCompatibleDC(screen);
        SelectObject(off, CreateCompatibleBitmap(screen, kW, kH));
        ReleaseDC(0, screen);
        ok = window && win && off;
    }

    // A new picture off screen and the window cleared, both on show.
    void prepare(int round) {
        for (int y = 0; y < kH; y += 16)
            for (int x = 0; x < kW; x += 16) {
                HBRUSH b = CreateSolidBrush(RGB((x + round * 40) & 0xFF, (y * 2) & 0xFF, (x + y) & 0xFF));
                RECT r{x, y, x + 16, y + 16};
                FillRect(off, &r, b);
                DeleteObject(b);
            }
        PatBlt(win, 0, 0, kW, kH, round & 1 ? BLACKNESS : WHITENESS);
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
};

World& world() {
    static World w;
    return w;
}

void BM_dissolve_sdl(benchmark::State& st) {
    World& w = world();
    if (!w.ok) {
        st.SkipWithError("needs an X display: run under xvfb-run -a");
        return;
    }
    FxSetting s;
    fx_defaults(FX_DISSOLVE, &s);
    int round = 0;
    double ratio = 0, uploads = 0;
    for (auto _ : st) {
        w.prepare(++round);
        const int64_t before = sdl_upload_count(*w.backend);
        const auto t0 = Clock::now();
        fx_effect(FX_DISSOLVE, w.win, w.off, Rect{0, 0, kW, kH}, 128 - s.chunk, kAsked);
        MSG m;
        PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);   // the last blocks reach the screen
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        st.SetIterationTime(secs);
        ratio = secs * 1000.0 / kAsked;
        uploads = static_cast<double>(sdl_upload_count(*w.backend) - before);
    }
    st.counters["x_asked"] = ratio;
    st.counters["uploads"] = uploads;
}
BENCHMARK(BM_dissolve_sdl)->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
