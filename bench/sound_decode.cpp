// Decoding a sound into the mixer against libsndfile's own read of it.  A
// minute of IMA ADPCM WAVE (22,050 Hz mono, written by libsndfile) is
// decoded as a playing sound is: the decoder reads blocks of 8,192 frames
// into a streamed voice whenever it has room, while the voice plays on the
// fake clock (a second at a time), until the whole minute has been handed
// over; against sf_open_virtual over the same bytes and sf_readf_short of
// the minute in blocks of the same size.  Each runs at least five times in
// random order; the ratio is of the medians (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/snddec.h"
#include "medianrep.h"
#include "platform/backend/backend.h"
#include "platform/backend/wave.h"
#include "platform/sys/clock.h"
#include "testkit/sndenc.h"

namespace {

constexpr uint32_t kRate = 22050, kBlock = 8192;

const std::vector<uint8_t>& file() {
    static const std::vector<uint8_t> f = tk::tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, kRate, 1, 60 * kRate);
    return f;
}

void BM_DecodeIntoMixer(benchmark::State& st) {
    const std::vector<uint8_t>& bytes = file();
    std::vector<int16_t> block(kBlock);
    uint64_t total = 0;
    for (auto _ : st) {
        int err = 0;
        SnddecStream* s = snddec_open(SnddecKind::File, bytes.data(), static_cast<uint32_t>(bytes.size()), &err);
        if (!s) {
            st.SkipWithError("no decoder");
            return;
        }
        const SnddecInfo& info = snddec_info(s);
        pf::WaveFormat f;
        f.rate = info.rate;
        f.channels = info.channels;
        f.bits = 16;
        pf::WaveVoice v = 0;
        if (pf::wave_open_stream(f, info.frames, &v) != pf::WAVE_OK) {
            st.SkipWithError("no voice");
            return;
        }
        pf::wave_start(v);
        uint32_t fed = 0;
        while (fed < info.frames) {
            uint32_t at = 0;
            const uint32_t room = pf::wave_stream_room(v, &at);
            const uint32_t n = std::min({room, kBlock, info.frames - std::min(at, info.frames)});
            if (n == 0) {
                pf::clock_advance(1000);   // a second plays
                continue;
            }
            const uint32_t got = snddec_read(s, at, block.data(), n);
            std::fill(block.begin() + got, block.begin() + n, int16_t{0});
            pf::wave_stream_put(v, at, block.data(), n);
            fed += n;
        }
        total += fed;
        pf::wave_close(v);
        snddec_close(s);
    }
    benchmark::DoNotOptimize(total);
}

struct Memory {
    const std::vector<uint8_t>* bytes;
    sf_count_t at = 0;
};
sf_count_t m_length(void* u) { return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes->size()); }
sf_count_t m_seek(sf_count_t offset, int whence, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m_length(u);
    m->at = std::clamp<sf_count_t>(base + offset, 0, m_length(u));
    return m->at;
}
sf_count_t m_read(void* out, sf_count_t count, void* u) {
    auto* m = static_cast<Memory*>(u);
    const sf_count_t n = std::clamp<sf_count_t>(m_length(u) - m->at, 0, count);
    std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
}
sf_count_t m_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t m_tell(void* u) { return static_cast<Memory*>(u)->at; }

void BM_LibsndfileRead(benchmark::State& st) {
    SF_VIRTUAL_IO io = {m_length, m_seek, m_read, m_write, m_tell};
    std::vector<int16_t> block(kBlock);
    uint64_t total = 0;
    for (auto _ : st) {
        Memory m{&file()};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
        if (!f) {
            st.SkipWithError("no file");
            return;
        }
        for (sf_count_t n; (n = sf_readf_short(f, block.data(), kBlock)) > 0;) total += static_cast<uint64_t>(n);
        sf_close(f);
    }
    benchmark::DoNotOptimize(total);
}

BENCHMARK(BM_DecodeIntoMixer)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LibsndfileRead)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmed::initialize_interleaved(argc, argv);
    // The voices play on the headless backend's clock, which the
    // benchmark moves.
    pf::clock_use_fake(1000);
    pf::backend_install(pf::backend_create_headless(16, 16));
    file();
    benchmed::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double peer = reporter.median("BM_LibsndfileRead");
    if (peer > 0)
        std::printf("ratio decode a minute of IMA ADPCM into the mixer / libsndfile's read: %.2f (goal <= 1.2)\n",
                    reporter.median("BM_DecodeIntoMixer") / peer);
    pf::wave_reset();
    pf::backend_install(nullptr);
    return 0;
}
