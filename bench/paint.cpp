// A whole repaint of a 640x480 presentation through both off-screen levels,
// against memcpy of the three surfaces' bytes (lower, upper, window)
// measured in the same run ("x_memcpy"; the goal is 3 or less).  The
// presentation holds 1,000 objects of a test kind that draw rectangles and
// ellipses clipped to their update areas; each iteration invalidates the
// whole area at level 2 and repaints.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win/win.h"
#include "present/dobj.h"
#include "present/gfx.h"
#include "present/scr.h"

namespace {

using namespace pf;
using Clock = std::chrono::steady_clock;

constexpr int kW = 640, kH = 480, kObjects = 1000, kHandler = 40;

int32_t shape_kind(uint8_t* r, int code, DisplayMessage* m) {
    if (code != 0 || !m || !m->dc) return dobj_default_proc(r, code, m);
    Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    if (!rl_select_clip(mem_get_u16(r + DOBJ_OFF_DRAW), &b, m->dc)) return 0;
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    a.fill_color = mem_get_u32(r + DOBJ_HEADER_SIZE);
    if (dml_rec_id(r) & 1)
        gfx_draw_ellipse(m->dc, a, b.left, b.top, b.right, b.bottom, 0xFFFFFF);
    else
        gfx_draw_rect(m->dc, a, b.left, b.top, b.right, b.bottom, 0xFFFFFF);
    SelectClipRgn(m->dc, 0);
    return 0;
}

double memcpy_seconds(size_t n) {
    std::vector<uint8_t> a(n, 1), b(n, 2);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

HWND make_presentation() {
    backend_install(backend_create_headless(800, 600));
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "BenchPaint";
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, "BenchPaint", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, 0, 0, 0, nullptr);
    scr_set_window(w);
    dobj_set_handler(kHandler, shape_kind);
    const uint16_t length = DOBJ_HEADER_SIZE + 4;
    uint8_t rec[DOBJ_HEADER_SIZE + 4];
    for (int i = 0; i < kObjects; ++i) {
        const int x = (i * 37) % (kW - 40), y = (i * 53) % (kH - 30);
        const uint16_t level = i % 3 == 0 ? DOBJ_LEVEL2 : i % 3 == 1 ? DOBJ_LEVEL4 : DOBJ_LEVEL8;
        dobj_init_record(rec, length, kHandler, level | DOBJ_DRAWS, Rect{x, y, x + 40, y + 30});
        mem_put_u32(rec + DOBJ_HEADER_SIZE, RGB(i % 256, (i * 7) % 256, (i * 13) % 256));
        dml_append_copy(scr_list(), rec);
    }
    return w;
}

void BM_repaint(benchmark::State& state) {
    make_presentation();
    scr_update_now();   // buffers made
    const double base = memcpy_seconds(static_cast<size_t>(kW) * kH * 4 * 3);
    auto t0 = Clock::now();
    for (auto _ : state) {
        scr_invalidate(scr_get_area(), 2);
        scr_update_now();
    }
    const double per = std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per / base;
    scr_shutdown();
}
BENCHMARK(BM_repaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
