// A whole repaint of a 640x480 presentation through both off-screen levels,
// against memcpy measured in the same run, alternately and in the thread's
// processor time ("x_memcpy", the median repaint over the median copy; the
// goal is a median of 2 or less over five repetitions for both rows).  Each
// repaint invalidates the whole area at level 2 and repaints.  The copy
// side is the physical limit of painting these objects, the least a
// repaint must write: the three surfaces' bytes (lower, upper, window) and
// each object's bounds copied row by row from a frame-sized image, since
// every pixel an object shows is written at least once ("x_frames" keeps
// the ratio to the three surfaces alone).
//   BM_repaint: 1,000 objects of a test kind that draw rectangles and
//     ellipses clipped to their update areas.
//   BM_repaint_displays: 300 Display icons of a piece, shown by the Display
//     executor; each graphic holds a rectangle, an ellipse and a bitmap,
//     two thirds of them on layers above 0 so that their bitmaps are drawn
//     from the bitmap cache (given room for all of them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/gfx.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "testkit/flowpiece.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"
#include "benchwin.h"
#include "rowgoal.h"

namespace {

using namespace pf;

constexpr int kW = 640, kH = 480, kObjects = 1000, kHandler = 40;

// Both rows' goal, printed with each: the copy side is the least a repaint
// writes, so this is a repaint's distance from the physical limit.
constexpr const char* kGoalLabel = "goal: x_memcpy <= 2 (memcpy side: the 3 surfaces + every object's bounds, "
                                   "the physical limit of this paint)";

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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The thread's processor time in seconds, which other programs on a busy
// machine do not lengthen.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The copy side's images: three surfaces' bytes and two frames.
struct CopyImages {
    static constexpr size_t kFrame = static_cast<size_t>(kW) * kH * 4;
    std::vector<uint8_t> a = std::vector<uint8_t>(3 * kFrame, 1), b = std::vector<uint8_t>(3 * kFrame, 2);
    std::vector<uint8_t> img = std::vector<uint8_t>(kFrame, 3), out = std::vector<uint8_t>(kFrame, 4);
};

// One copy: the three surfaces' bytes, then the rows of each of `rects`
// (bounds inside one frame) from one frame-sized image into another.
double copy_once(CopyImages& c, const std::vector<Rect>& rects) {
    const double t0 = cpu_now();
    std::memcpy(c.b.data(), c.a.data(), c.a.size());
    for (const Rect& r : rects)
        for (int y = r.top; y < r.bottom; ++y) {
            const size_t at = (static_cast<size_t>(y) * kW + static_cast<size_t>(r.left)) * 4;
            std::memcpy(c.out.data() + at, c.img.data() + at, static_cast<size_t>(r.right - r.left) * 4);
        }
    benchmark::DoNotOptimize(c.b.data());
    benchmark::DoNotOptimize(c.out.data());
    benchmark::ClobberMemory();
    return cpu_now() - t0;
}

// One repaint of the whole area, invalidated at level 2.
double repaint_once() {
    const double t0 = cpu_now();
    scr_invalidate(scr_get_area(), 2);
    scr_update_now();
    return cpu_now() - t0;
}

constexpr int kRounds = 7;

// Each iteration repaints kRounds times in a row, then copies the surfaces
// and `drawn` (the bounds of what the repaint draws) as many times, then
// the surfaces alone: each side runs warm, as a repaint after a repaint
// does, and the iterations alternate the sides so that all three see the
// same machine.  The iteration's ratios are the ratios of their medians,
// and the row reports the median iteration.
void repaint_loop(benchmark::State& state, const std::vector<Rect>& drawn) {
    CopyImages images;
    std::vector<double> x_memcpy, x_frames, repaints, copies;
    for (auto _ : state) {
        std::vector<double> repaint, copy, frames;
        for (int i = 0; i < kRounds; ++i) repaint.push_back(repaint_once());
        for (int i = 0; i < kRounds; ++i) copy.push_back(copy_once(images, drawn));
        for (int i = 0; i < kRounds; ++i) frames.push_back(copy_once(images, {}));
        repaints.push_back(median(repaint));
        copies.push_back(median(copy));
        x_memcpy.push_back(repaints.back() / copies.back());
        x_frames.push_back(repaints.back() / median(frames));
    }
    state.counters["x_memcpy"] = median(x_memcpy);
    state.counters["x_frames"] = median(x_frames);
    state.counters["repaint_us"] = median(repaints) * 1e6;
    state.counters["memcpy_us"] = median(copies) * 1e6;
}

// Object i's bounds, w x h at a place of its own inside the presentation.
Rect placed(int i, int w, int h) {
    const int x = (i * 37) % (kW - w), y = (i * 53) % (kH - h);
    return Rect{x, y, x + w, y + h};
}

// A test object is 40 x 30.
Rect shape_bounds(int i) { return placed(i, 40, 30); }

HWND make_presentation() {
    backend_install(backend_create_headless(800, 600));
    HWND w = benchwin::popup("BenchPaint", kW, kH);
    scr_set_window(w);
    dobj_set_handler(kHandler, shape_kind);
    const uint16_t length = DOBJ_HEADER_SIZE + 4;
    uint8_t rec[DOBJ_HEADER_SIZE + 4];
    for (int i = 0; i < kObjects; ++i) {
        const uint16_t level = i % 3 == 0 ? DOBJ_LEVEL2 : i % 3 == 1 ? DOBJ_LEVEL4 : DOBJ_LEVEL8;
        dobj_init_record(rec, length, kHandler, level | DOBJ_DRAWS, shape_bounds(i));
        mem_put_u32(rec + DOBJ_HEADER_SIZE, RGB(i % 256, (i * 7) % 256, (i * 13) % 256));
        dml_append_copy(scr_list(), rec);
    }
    return w;
}

void BM_repaint(benchmark::State& state) {
    make_presentation();
    scr_update_now();   // buffers made
    std::vector<Rect> drawn;
    for (int i = 0; i < kObjects; ++i) drawn.push_back(shape_bounds(i));
    repaint_loop(state, drawn);
    state.SetLabel(kGoalLabel);
    scr_shutdown();
}
BENCHMARK(BM_repaint)->Unit(benchmark::kMillisecond)->Iterations(9);

constexpr uint16_t kDisplays = 300, kFirstIcon = 20, kFirstGraphic = 500;

// Display i's graphic: 60 x 45 at a place of its own, a rectangle, an
// ellipse inside it and a 16 x 16 bitmap stretched to 32 x 32.
Rect display_bounds(int i) { return placed(i, 60, 45); }

std::vector<uint8_t> display_graphic(int i) {
    const Rect b = display_bounds(i);
    const auto x = static_cast<int16_t>(b.left), y = static_cast<int16_t>(b.top);
    std::vector<uint32_t> pixels;
    for (int k = 0; k < 16 * 16; ++k) pixels.push_back(static_cast<uint32_t>((k * 2654435761u + i) & 0xFFFFFF));
    const auto c = static_cast<uint32_t>(i * 0x10305);
    return tk::PigBuilder({x, y, static_cast<int16_t>(x + 60), static_cast<int16_t>(y + 45)})
        .fill_on().fill_color(c & 0xFFFFFF).line_on().pen(1, 1).line_color(0x000000)
        .rect({x, y, static_cast<int16_t>(x + 60), static_cast<int16_t>(y + 45)})
        .fill_color(~c & 0xFFFFFF).ellipse({static_cast<int16_t>(x + 4), static_cast<int16_t>(y + 4),
                                            static_cast<int16_t>(x + 28), static_cast<int16_t>(y + 40)})
        .bitmap({0, 0, 16, 16}, {static_cast<int16_t>(x + 26), static_cast<int16_t>(y + 6),
                                 static_cast<int16_t>(x + 58), static_cast<int16_t>(y + 38)},
                tk::tk_dib_image(16, 16, 24, pixels))
        .bytes();
}

int start_registry() { return exobj_register(); }

// A piece of 300 Display icons opened as the running file, and each shown.
bool show_displays() {
    win_reset();
    backend_install(backend_create_headless(800, 600));
    gdi_reset();
    tk::tk_world_up({exbr_register, exseq_register, start_registry, exwind_register}, 256 << 20);
    if (color_init() != 1 || !cache_init(kDisplays + 100)) return false;
    HWND w = benchwin::popup("BenchDisplays", kW, kH);
    if (!w) return false;
    scr_set_window(w);
    dobj_kinds_init();
    pig_utl_init(nullptr);
    exdisp_register();
    tk::PieceOptions o;
    o.title = "Displays";
    tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
    for (uint16_t i = 0; i < kDisplays; ++i) {
        tk::StoreObject g;
        g.number = kFirstGraphic + i;
        g.data = display_graphic(i);
        t.extra.push_back(std::move(g));
        tk::tk_add_display(t, static_cast<uint16_t>(kFirstIcon + i), 1, static_cast<uint16_t>(kFirstGraphic + i), "",
                           std::to_string(i % 3 == 0 ? 0 : 1 + i % 5));
    }
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))) || ex_new_state(nullptr)) return false;
    int shown = 0;
    for (uint16_t i = 0; i < kDisplays; ++i)
        if (exdisp_show_icon((1u << 16) | (kFirstIcon + i), 6)) ++shown;
    return shown == kDisplays;
}

void close_displays() {
    ex_close_state();
    exdisp_unregister();
    pig_utl_exit();
    exwind_unregister();
    exobj_unregister();
    tk::tk_world_down();
    scr_shutdown();
    cache_free();
    dobj_free_background_brush();
    color_shutdown();
    win_reset();
    gdi_reset();
}

void BM_repaint_displays(benchmark::State& state) {
    if (!show_displays()) {
        state.SkipWithError("the displays were not shown");
        close_displays();
        return;
    }
    scr_update_now();   // buffers made, bitmaps cached
    std::vector<Rect> drawn;
    for (int i = 0; i < kDisplays; ++i) drawn.push_back(display_bounds(i));
    repaint_loop(state, drawn);
    state.SetLabel(kGoalLabel);
    close_displays();
}
BENCHMARK(BM_repaint_displays)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<rowgoal::Median> medians = rowgoal::run(argc, argv, 2.0, "x_memcpy");
    return medians.empty() ? 1 : 0;
}
