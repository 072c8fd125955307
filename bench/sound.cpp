// Mixing the wave output against copying the same bytes.  One minute of
// device output (44,100 Hz stereo 16-bit) is made in 1,024-frame buffers
// through the device's mixing call, from one voice:
//   - 22,050 Hz 16-bit mono at speed 1.0 (the goal: at most 8 times the
//     copy),
//   - the same at speed 1.5,
//   - 11,025 Hz 8-bit stereo at speed 1.0,
// against memcpy of the same output bytes in 1,024-frame pieces.  Both
// sides write into one minute of output memory.  Each runs at least five
// times in random order; the ratios are of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "medianrep.h"
#include "platform/backend/backend.h"
#include "platform/backend/wave.h"

namespace {

using namespace pf;

constexpr uint32_t kBuffer = 1024;
constexpr uint32_t kFrames = 60 * WAVE_OUT_RATE;

// A backend whose device the benchmark drives by hand.
class DeviceBackend final : public Backend {
public:
    const char* name() const override { return "bench-device"; }
    SIZE screen_size() const override { return {16, 16}; }
    void present(const Surface&, const std::vector<RECT>&) override {}
    void wait(int, const int*, int) override {}
    bool poll_input(InputEvent&) override { return false; }
    void wake() override {}
    void set_cursor(int, const Surface*, POINT) override {}
    void show_cursor(bool) override {}
    void set_title(const std::string&) override {}
    WaveOutput wave_output() override { return WaveOutput::Device; }
};

std::vector<int16_t>& output() {
    static std::vector<int16_t> out(size_t{kFrames} * 2);
    return out;
}

// A minute of a sine-ish pattern in the format (any content mixes alike).
std::vector<uint8_t> source(WaveFormat f) {
    const size_t n = size_t{60} * f.rate * f.channels * (f.bits / 8u);
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 37) ^ (i >> 7));
    return b;
}

void mix_minute(benchmark::State& st, uint32_t rate, uint16_t channels, uint16_t bits, int32_t speed) {
    static bool installed = false;
    if (!installed) {
        backend_install(std::make_unique<DeviceBackend>());
        installed = true;
    }
    WaveFormat f;
    f.rate = rate;
    f.channels = channels;
    f.bits = bits;
    const std::vector<uint8_t> bytes = source(f);
    WaveVoice v = 0;
    if (wave_open(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &v) != WAVE_OK) {
        st.SkipWithError("no voice");
        return;
    }
    wave_set_rate(v, speed);
    wave_set_loops(v, 0);
    std::vector<int16_t>& out = output();
    for (auto _ : st) {
        wave_seek(v, 0);
        wave_start(v);
        for (uint32_t at = 0; at < kFrames; at += kBuffer)
            wave_mix_device(out.data() + size_t{at} * 2, std::min(kBuffer, kFrames - at));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    wave_close(v);
}

void BM_Mix22kMono16(benchmark::State& st) { mix_minute(st, 22050, 1, 16, WAVE_RATE_NORMAL); }
void BM_Mix22kMono16Speed15(benchmark::State& st) { mix_minute(st, 22050, 1, 16, 0x18000); }
void BM_Mix11kStereo8(benchmark::State& st) { mix_minute(st, 11025, 2, 8, WAVE_RATE_NORMAL); }

void BM_Memcpy(benchmark::State& st) {
    static std::vector<int16_t> from(size_t{kFrames} * 2, 0x1234);
    std::vector<int16_t>& out = output();
    for (auto _ : st) {
        for (uint32_t at = 0; at < kFrames; at += kBuffer)
            std::memcpy(out.data() + size_t{at} * 2, from.data() + size_t{at} * 2,
                        size_t{std::min(kBuffer, kFrames - at)} * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Mix22kMono16)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Mix22kMono16Speed15)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Mix11kStereo8)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmed::initialize_interleaved(argc, argv);
    benchmed::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.median("BM_Memcpy");
    if (copy > 0) {
        std::printf("ratio mix 22,050 Hz 16-bit mono at 1.0 / memcpy: %.2f (goal <= 8)\n",
                    reporter.median("BM_Mix22kMono16") / copy);
        std::printf("ratio mix 22,050 Hz 16-bit mono at 1.5 / memcpy: %.2f\n",
                    reporter.median("BM_Mix22kMono16Speed15") / copy);
        std::printf("ratio mix 11,025 Hz 8-bit stereo at 1.0 / memcpy: %.2f\n",
                    reporter.median("BM_Mix11kStereo8") / copy);
    }
    wave_reset();
    backend_install(nullptr);
    return 0;
}
