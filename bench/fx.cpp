// A transition's wall time against the time it asks: a 640x480 dissolve
// of 500 ms through the SDL backend onto a real X window.  Run it under a
// virtual X server, `xvfb-run -a build/bench/bench_fx` (SDL's dummy driver
// puts nothing on a screen, so it would not measure the uploads).  Each
// repetition dissolves a new picture over the whole window; "x_asked" is
// the wall time over the 500 ms asked (the goal is 1.1 or less, read on
// the median row) and "uploads" the number of times pixels were put on
// the screen during one dissolve.
//
// The second row needs no display: the same dissolve on the headless
// backend, once without a host and once hosted, through the channel to a
// stand-in host (l6host's serving part) in a child process, one of each in
// every repetition.  Before every step a transition looks whether the run
// is ending, the host's end among it; "ratio" is the CPU time of a hosted
// dissolve (the player's and the host's) over that of the dissolve without
// a host just before it, and the line printed at the end gives the median
// of those ratios over the repetitions (the goal is 1.2 or less).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/sdl.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "present/fx.h"
#include "benchwin.h"
#include "host/lib/hst.h"
#include "hostlink/inet.h"
#include "hostlink/itc.h"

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

// ---- hosted against not hosted, headless ----

double cpu_seconds(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A stand-in host in a child process, serving until its channel ends.
struct ChildHost {
    pid_t pid = -1;
    HWND window = 0;

    explicit ChildHost(const std::string& folder) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            win_reset();   // the parent's windows and slot are not the child's
            backend_install(backend_create_headless(kW, kH));
            static HostServer hs;
            HostConfig cfg;
            cfg.folder = folder;
            int rc = hst_start(&hs, cfg);
            HWND w = rc == 0 ? hs.window : 0;
            (void)!write(fds[1], &w, sizeof w);
            close(fds[1]);
            if (rc == 0) hst_run(&hs);
            hst_stop(&hs);
            _exit(0);
        }
        close(fds[1]);
        if (pid < 0 || read(fds[0], &window, sizeof window) != static_cast<ssize_t>(sizeof window)) window = 0;
        close(fds[0]);
    }
    ~ChildHost() {
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

// The headless window, its dc and an off-screen picture.
struct HeadlessWorld {
    HWND window = 0;
    HDC win = 0, off = 0;
    std::string runtime, served;

    bool make() {
        char rt[] = "/tmp/l6fxbenchXXXXXX";
        if (!mkdtemp(rt)) return false;
        runtime = rt;
        served = runtime + "/served";
        std::filesystem::create_directories(served);
        setenv("L6_RUNTIME_DIR", (runtime + "/rt").c_str(), 1);
        win_reset();
        backend_install(backend_create_headless(kW, kH));
        gdi_reset();
        clock_use_real();
        window = benchwin::popup("FxHeadless", kW, kH, plain_proc, "Dissolve");
        win = GetDC(window);
        HDC screen = GetDC(0);
        off = CreateCompatibleDC(screen);
        SelectObject(off, CreateCompatibleBitmap(screen, kW, kH));
        ReleaseDC(0, screen);
        return window && win && off;
    }
    ~HeadlessWorld() {
        win_reset();
        unsetenv("L6_RUNTIME_DIR");
        if (!runtime.empty()) std::filesystem::remove_all(runtime);
    }
    void prepare(int round) {
        HBRUSH b = CreateSolidBrush(RGB(round * 40 & 0xFF, 0x60, 0xA0));
        RECT r{0, 0, kW, kH};
        FillRect(off, &r, b);
        DeleteObject(b);
        PatBlt(win, 0, 0, kW, kH, round & 1 ? BLACKNESS : WHITENESS);
    }
    // CPU seconds of one dissolve: this process's, and `host`'s when given
    // (also into *host_part).
    double dissolve(pid_t host, double* host_part = nullptr) {
        FxSetting s;
        fx_defaults(FX_DISSOLVE, &s);
        clockid_t host_clock{};
        const bool with_host = host > 0 && clock_getcpuclockid(host, &host_clock) == 0;
        const double me0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID), host0 = with_host ? cpu_seconds(host_clock) : 0;
        const int rc = fx_effect(FX_DISSOLVE, win, off, Rect{0, 0, kW, kH}, 128 - s.chunk, kAsked);
        const double me = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - me0;
        const double there = with_host ? cpu_seconds(host_clock) - host0 : 0;
        if (host_part) *host_part = there;
        return rc == 1 ? me + there : -1;   // a dissolve cut short measured nothing
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<double> g_alone, g_hosted, g_ratios;

void BM_dissolve_hosted_cpu(benchmark::State& st) {
    HeadlessWorld w;
    if (!w.make()) return st.SkipWithError("no headless window");
    double alone = 0, hosted = 0, host_part = 0;
    int round = 0;
    for (auto _ : st) {
        w.prepare(++round);
        alone = w.dissolve(-1);
        ChildHost host(w.served);
        if (!host.window) return st.SkipWithError("the host did not start");
        inet_channel_register_class();
        std::string line = "-PARENT " + std::to_string(host.window);
        if (inet_connect_host(line.data()) != 0) return st.SkipWithError("no channel to the host");
        w.prepare(++round);
        hosted = w.dissolve(host.pid, &host_part);
        inet_disconnect_host();   // the host's run ends with its channel
        if (alone < 0 || hosted < 0) return st.SkipWithError("a dissolve was cut short");
        st.SetIterationTime(hosted);
    }
    g_alone.push_back(alone);
    g_hosted.push_back(hosted);
    g_ratios.push_back(alone > 0 ? hosted / alone : 0);
    st.counters["alone_cpu_ms"] = alone * 1000;
    st.counters["hosted_cpu_ms"] = hosted * 1000;
    st.counters["of_it_host_ms"] = host_part * 1000;
    st.counters["ratio"] = alone > 0 ? hosted / alone : 0;
}
BENCHMARK(BM_dissolve_hosted_cpu)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_alone.size() >= 5 && g_hosted.size() == g_alone.size()) {
        const double a = median(g_alone), h = median(g_hosted), ratio = median(g_ratios);
        std::printf("dissolve 500 ms, CPU hosted %.2f ms, not hosted %.2f ms (medians): median ratio %.3f over %zu "
                    "repetitions (goal <= 1.2)%s\n",
                    h * 1000, a * 1000, ratio, g_alone.size(), ratio <= 1.2 ? "" : "  NOT MET");
    }
    return 0;
}
