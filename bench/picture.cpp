// Showing a 1,024 x 768 JPEG photograph in a Display icon, the first time
// (its graphic read from the piece, the picture read by the media
// provider, decoded, drawn into the presentation and the window updated),
// against SDL_image decoding the same file from memory and nothing else.
// Both sides run in this process, each iteration taking the median of
// seven shows and of seven decodes measured alternately, so that both see
// the same machine, in the thread's processor time (which other programs
// on a busy machine do not lengthen); the goal is a ratio of 1.3 or less.
// The icon is erased between shows, outside the time measured, so that
// each show is a first one.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "flow/exdisp.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "flow/exwind.h"
#include "hostlink/inet.h"
#include "playback/mimpdisp.h"
#include "playback/mprov.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "plugin/veahost.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/dobj.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "testkit/flowpiece.h"
#include "testkit/picture.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"
#include "benchwin.h"
#include "rowgoal.h"

namespace {

using namespace pf;

constexpr int kW = 1024, kH = 768;
constexpr uint16_t kIcon = 20;
constexpr uint32_t kGraphic = 500;
constexpr int kRounds = 7;

// The thread's processor time in seconds.
double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const std::vector<uint8_t>& photo() {
    static const std::vector<uint8_t> jpeg = tk::tk_jpeg(tk::tk_photo(kW, kH, 1024), 85);
    return jpeg;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int start_registry() { return exobj_register(); }

// The world of a run: the registry, the presentation in a window of the
// picture's size, the Vea host with the player's media provider, and a
// piece whose one Display icon shows the photograph.
bool world_up() {
    win_reset();
    backend_install(backend_create_headless(1280, 1024));
    gdi_reset();
    tk::tk_world_up({exbr_register, exseq_register, start_registry, exwind_register}, 256 << 20);
    if (color_init() != 1 || !cache_init(100)) return false;
    HWND w = benchwin::popup("BenchPicture", kW, kH);
    if (!w) return false;
    scr_set_window(w);
    dobj_kinds_init();
    pig_utl_init(nullptr);
    exdisp_register();
    if (mprov_register() != VEA_OK) return false;
    inet_test_set_trust_mode(1);   // no cache file
    const bool host = vea_start_host() == VEA_OK;
    inet_test_set_trust_mode(0);
    if (!host) return false;
    mimp_install();
    tk::PieceOptions o;
    o.title = "Photograph";
    tk::IconTree t = tk::tk_flow_piece_tree(o, {{{"n", 0}}, {}});
    tk::StoreObject g;
    g.number = kGraphic;
    g.data = tk::PigBuilder({0, 0, kW, kH})
                 .picture({0, 0, kW, kH}, 0, {}, tk::tk_embedded_picture(photo(), "kVeaCfFormat_JPEG"))
                 .bytes();
    t.extra.push_back(std::move(g));
    tk::tk_add_display(t, kIcon, 1, static_cast<uint16_t>(kGraphic), "Photograph");
    return tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(t, false))) == 0 && !ex_new_state(nullptr);
}

void world_down() {
    exobj_erase((1u << 16) | kIcon, 0);
    ex_close_state();
    pig_set_media_hooks(nullptr);
    dobj_set_handler(DOBJ_HANDLER_MEDIA, nullptr);
    vea_stop_host();
    vea_clear_builtin_providers();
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

// One first show, timed; the icon is erased and the window brought up
// to date after it, untimed.
double show_once() {
    const double t0 = cpu_now();
    const int shown = exdisp_show_icon((1u << 16) | kIcon, 6);
    scr_update_now();
    const double s = cpu_now() - t0;
    exobj_erase((1u << 16) | kIcon, 0);
    scr_update_now();
    return shown > 0 ? s : -1;
}

double decode_once() {
    const double t0 = cpu_now();
    SDL_RWops* rw = SDL_RWFromConstMem(photo().data(), static_cast<int>(photo().size()));
    SDL_Surface* s = IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    const double t = cpu_now() - t0;
    benchmark::DoNotOptimize(s);
    const bool ok = s && s->w == kW && s->h == kH;
    SDL_FreeSurface(s);
    return ok ? t : -1;
}

void BM_jpeg_first_show(benchmark::State& state) {
    if (!world_up()) {
        state.SkipWithError("the world did not come up");
        world_down();
        return;
    }
    show_once();   // the decoder's library loaded, the buffers made
    decode_once();
    std::vector<double> ratios, shows, decodes;
    for (auto _ : state) {
        std::vector<double> show, decode;
        for (int i = 0; i < kRounds; ++i) {
            show.push_back(show_once());
            decode.push_back(decode_once());
        }
        if (*std::min_element(show.begin(), show.end()) < 0 || *std::min_element(decode.begin(), decode.end()) < 0) {
            state.SkipWithError("a show or a decode failed");
            break;
        }
        shows.push_back(median(show));
        decodes.push_back(median(decode));
        ratios.push_back(shows.back() / decodes.back());
    }
    if (!ratios.empty()) {
        state.counters["ratio"] = median(ratios);
        state.counters["show_ms"] = median(shows) * 1e3;
        state.counters["decode_ms"] = median(decodes) * 1e3;
    }
    state.SetLabel("goal: ratio <= 1.3");
    world_down();
}
BENCHMARK(BM_jpeg_first_show)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<rowgoal::Median> medians = rowgoal::run(argc, argv, 1.3);
    return medians.empty() ? 1 : 0;
}
