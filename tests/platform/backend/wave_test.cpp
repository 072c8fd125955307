// The wave output: the mixer's resampling, conversion, loops and clipping,
// and the voices on the headless backend, whose positions follow the
// platform clock and whose changes are recorded with their ticks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/wave.h"
#include "platform/backend/wavemix.h"
#include "platform/sys/clock.h"

namespace wave_test_t {

using pf::WaveFormat;
using pf::WaveMixVoice;
using pf::WaveNoteKind;
using pf::WaveState;

WaveFormat fmt(uint32_t rate, uint16_t channels, uint16_t bits) {
    WaveFormat f;
    f.rate = rate;
    f.channels = channels;
    f.bits = bits;
    return f;
}

// 16-bit little-endian samples.
std::vector<uint8_t> s16(const std::vector<int16_t>& v) {
    std::vector<uint8_t> b;
    for (int16_t s : v) {
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return b;
}

// A mono 16-bit ramp: frame i holds i.
std::vector<uint8_t> ramp(int n) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(i));
    return s16(v);
}

WaveMixVoice voice_over(const std::vector<uint8_t>& bytes, WaveFormat f, int32_t speed = pf::WAVE_RATE_NORMAL) {
    WaveMixVoice v;
    v.data = bytes.data();
    v.format = f;
    v.frames = static_cast<uint32_t>(bytes.size() / pf::wavemix_frame_bytes(f));
    v.step = pf::wavemix_step(f.rate, speed);
    return v;
}

// Mixes n frames of the voices, as the device would.
std::vector<int16_t> mix(std::vector<WaveMixVoice*> voices, uint32_t n) {
    std::vector<int32_t> acc(2 * n, 0);
    for (WaveMixVoice* v : voices) pf::wavemix_add(*v, acc.data(), n);
    std::vector<int16_t> out(2 * n);
    pf::wavemix_clip(acc.data(), out.data(), n);
    return out;
}


// Every case runs on a fresh headless backend with the fake clock at 1000;
// the pure mixer cases do not use it.
class AudioMixer : public ::testing::Test {
protected:
    pf::HeadlessBackend* b = nullptr;
    void SetUp() override {
        pf::clock_use_fake(1000);
        pf::backend_install(pf::backend_create_headless(16, 16));
        b = pf::backend_headless();
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override {
        pf::wave_reset();
        pf::backend_install(nullptr);
        pf::clock_use_real();
    }
    static pf::WaveVoice open(const std::vector<uint8_t>& bytes, WaveFormat f) {
        pf::WaveVoice v = 0;
        EXPECT_EQ(pf::wave_open(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &v), pf::WAVE_OK);
        EXPECT_NE(v, 0u);
        return v;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const pf::WaveNote& n : b->voices()) out.push_back(pf::wave_note_line(n));
        return out;
    }
};

TEST_F(AudioMixer, ResamplingPositionsFollowRateAndSpeed) {
    const std::vector<uint8_t> bytes = ramp(30000);
    struct Case {
        uint32_t rate;
        int32_t speed;
        uint32_t frames_out;
        uint32_t position;   // source frame reached
    };
    const Case cases[] = {
        {44100, 0x10000, 1024, 1024}, {22050, 0x10000, 1024, 512}, {11025, 0x10000, 1024, 256},
        {22050, 0x18000, 1024, 768},  {22050, 0x8000, 1024, 256},  {48000, 0x10000, 1024, 1114},
        {8000, 0x10000, 44100, 8000}, {22050, 0x20000, 1000, 1000},
    };
    for (const Case& c : cases) {
        WaveMixVoice v = voice_over(bytes, fmt(c.rate, 1, 16), c.speed);
        std::vector<int32_t> acc(2 * c.frames_out, 0);
        EXPECT_EQ(pf::wavemix_add(v, acc.data(), c.frames_out), c.frames_out);
        EXPECT_EQ(v.pos >> 32, c.position) << c.rate << " at " << c.speed;
    }
    // Point sampling: each output frame takes the source frame it lies in.
    WaveMixVoice half = voice_over(bytes, fmt(22050, 1, 16));
    const std::vector<int16_t> out = mix({&half}, 8);
    const std::vector<int16_t> want = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    EXPECT_EQ(out, want);
    WaveMixVoice fast = voice_over(bytes, fmt(22050, 1, 16), 0x18000);
    EXPECT_EQ(mix({&fast}, 4), (std::vector<int16_t>{0, 0, 0, 0, 1, 1, 2, 2}));
    // A speed below 1 is raised to the smallest step.
    EXPECT_EQ(pf::wavemix_step(22050, 0), pf::wavemix_step(22050, 1));
    EXPECT_GE(pf::wavemix_step(1, 1), 1u);
}

TEST_F(AudioMixer, EightBitIsUnsignedAndStereoKeepsItsSides) {
    const std::vector<uint8_t> mono = {0, 128, 255, 129};
    WaveMixVoice m = voice_over(mono, fmt(44100, 1, 8));
    EXPECT_EQ(mix({&m}, 4), (std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512, 256, 256}));
    const std::vector<uint8_t> stereo = {0, 255, 128, 64};
    WaveMixVoice s = voice_over(stereo, fmt(44100, 2, 8));
    EXPECT_EQ(mix({&s}, 2), (std::vector<int16_t>{-32768, 32512, 0, -16384}));
    const std::vector<uint8_t> wide = s16({1000, -1000, -32768, 32767});
    WaveMixVoice w = voice_over(wide, fmt(44100, 2, 16));
    EXPECT_EQ(mix({&w}, 2), (std::vector<int16_t>{1000, -1000, -32768, 32767}));
}

TEST_F(AudioMixer, LoopsPlayTheirPassesThenEnd) {
    const std::vector<uint8_t> bytes = ramp(4);
    struct Case {
        uint32_t loops;
        uint32_t filled;   // of 20 frames asked
        bool ended;
    };
    const Case cases[] = {{1, 4, true}, {3, 12, true}, {0, 20, false}, {5, 20, false}};
    for (const Case& c : cases) {
        WaveMixVoice v = voice_over(bytes, fmt(44100, 1, 16));
        v.loops = c.loops;
        std::vector<int32_t> acc(40, 0);
        EXPECT_EQ(pf::wavemix_add(v, acc.data(), 20), c.filled) << c.loops;
        EXPECT_EQ(v.ended, c.ended) << c.loops;
        // The passes follow each other without a gap.
        for (uint32_t i = 0; i < c.filled; ++i) EXPECT_EQ(acc[2 * i], static_cast<int32_t>(i % 4)) << c.loops;
        for (uint32_t i = c.filled; i < 20; ++i) EXPECT_EQ(acc[2 * i], 0) << c.loops;
    }
    // Nothing to play ends at once, even looping forever.
    WaveMixVoice empty = voice_over({}, fmt(22050, 1, 16));
    empty.loops = 0;
    std::vector<int32_t> acc(8, 0);
    EXPECT_EQ(pf::wavemix_add(empty, acc.data(), 4), 0u);
    EXPECT_TRUE(empty.ended);
}

TEST_F(AudioMixer, ALoneVoiceWritesWhatTheSumsWouldGive) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<uint8_t>(i * 97 + 3));
    const WaveFormat formats[] = {fmt(22050, 1, 16), fmt(11025, 2, 8), fmt(44100, 2, 16), fmt(8000, 1, 8)};
    for (const WaveFormat& f : formats) {
        WaveMixVoice a = voice_over(bytes, f, 0x14000), b = voice_over(bytes, f, 0x14000);
        a.loops = b.loops = 2;
        // Long enough to pass both loops and end: the rest is silence.
        const uint32_t n = 4000;
        std::vector<int32_t> acc(2 * n, 0);
        const uint32_t filled = pf::wavemix_add(a, acc.data(), n);
        std::vector<int16_t> summed(2 * n);
        pf::wavemix_clip(acc.data(), summed.data(), n);
        std::vector<int16_t> put(2 * n, 0x5555);
        EXPECT_EQ(pf::wavemix_put(b, put.data(), n), filled);
        EXPECT_LT(filled, n);
        EXPECT_EQ(put, summed) << f.rate << "/" << f.channels << "/" << f.bits;
        EXPECT_TRUE(b.ended);
    }
}

TEST_F(AudioMixer, SumsClipAtTheSixteenBitLimits) {
    const std::vector<uint8_t> loud = s16({30000, -30000});
    WaveMixVoice a = voice_over(loud, fmt(44100, 1, 16)), b = voice_over(loud, fmt(44100, 1, 16));
    EXPECT_EQ(mix({&a, &b}, 2), (std::vector<int16_t>{32767, 32767, -32768, -32768}));
}

TEST_F(AudioMixer, FormatsTheMixerTakes) {
    EXPECT_TRUE(pf::wavemix_format_ok(fmt(22050, 1, 16)));
    EXPECT_TRUE(pf::wavemix_format_ok(fmt(1, 2, 8)));
    EXPECT_TRUE(pf::wavemix_format_ok(fmt(pf::WAVE_MAX_RATE, 2, 16)));
    EXPECT_FALSE(pf::wavemix_format_ok(fmt(0, 1, 16)));
    EXPECT_FALSE(pf::wavemix_format_ok(fmt(pf::WAVE_MAX_RATE + 1, 1, 16)));
    EXPECT_FALSE(pf::wavemix_format_ok(fmt(22050, 3, 16)));
    EXPECT_FALSE(pf::wavemix_format_ok(fmt(22050, 1, 24)));
}

TEST_F(AudioMixer, PositionsFollowTheClockThroughPauseAndSeek) {
    const std::vector<uint8_t> second(22050 * 2, 0);   // 1 s of 22,050 Hz 16-bit mono
    const pf::WaveVoice v = open(second, fmt(22050, 1, 16));
    EXPECT_EQ(pf::wave_state(v), WaveState::Ready);
    pf::clock_advance(100);
    EXPECT_EQ(pf::wave_position(v), 0u);   // not started: time does not count
    ASSERT_EQ(pf::wave_start(v), pf::WAVE_OK);
    pf::clock_advance(500);
    EXPECT_EQ(pf::wave_position(v), 11025u);
    ASSERT_EQ(pf::wave_pause(v), pf::WAVE_OK);
    pf::clock_advance(1000);
    EXPECT_EQ(pf::wave_state(v), WaveState::Paused);
    EXPECT_EQ(pf::wave_position(v), 11025u);
    EXPECT_EQ(pf::wave_next_end_ms(), -1);   // a paused voice never ends by itself
    ASSERT_EQ(pf::wave_resume(v), pf::WAVE_OK);
    ASSERT_EQ(pf::wave_seek(v, 100), pf::WAVE_OK);
    pf::clock_advance(250);
    EXPECT_EQ(pf::wave_position(v), 100u + 5512u);
    EXPECT_EQ(pf::wave_next_end_ms(), 746);   // 21,950 frames from the seek at 22.05 a ms, rounded up
    pf::clock_advance(746);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    EXPECT_EQ(pf::wave_position(v), 22050u);
    const std::vector<std::string> want = {
        "1000 voice 1 open 22050 Hz 16-bit 1 ch 22050 frames",
        "1100 voice 1 start at 0 rate 0x10000 loops 1",
        "1600 voice 1 pause at 11025",
        "2600 voice 1 resume at 11025",
        "2600 voice 1 seek to 100",
        "3596 voice 1 end at 22050",
    };
    EXPECT_EQ(lines(), want);
}

TEST_F(AudioMixer, AnEndNoticedLateKeepsItsOwnTickAndOrder) {
    const std::vector<uint8_t> tenth(4410, 0);   // 0.1 s of 44,100 Hz 8-bit mono
    const std::vector<uint8_t> fifth(8820, 0);
    const pf::WaveVoice a = open(fifth, fmt(44100, 1, 8));
    const pf::WaveVoice c = open(tenth, fmt(44100, 1, 8));
    pf::wave_start(a);
    pf::wave_start(c);
    pf::clock_advance(1000);   // both ended long ago
    EXPECT_EQ(pf::wave_state(a), WaveState::Ended);
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[4], "1100 voice 2 end at 4410");
    EXPECT_EQ(l[5], "1200 voice 1 end at 8820");
}

TEST_F(AudioMixer, RateAndLoopsSetTheEnd) {
    const std::vector<uint8_t> second(22050 * 2, 0);
    const pf::WaveVoice v = open(second, fmt(22050, 1, 16));
    pf::wave_set_rate(v, 0x18000);
    pf::wave_set_loops(v, 2);
    pf::wave_start(v);
    EXPECT_EQ(pf::wave_next_end_ms(), 1334);   // 2 s of sound at 1.5 times
    pf::clock_advance(700);
    EXPECT_EQ(pf::wave_position(v), 23152u - 22050u);   // into the second pass
    pf::wave_set_rate(v, 0);                           // raised to the least speed
    pf::wave_set_loops(v, 1);                          // fewer passes than played: ends now
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    // A voice looping until stopped never ends by itself; stopping it does.
    const pf::WaveVoice w = open(second, fmt(22050, 1, 16));
    pf::wave_set_loops(w, 0);
    pf::wave_start(w);
    EXPECT_EQ(pf::wave_next_end_ms(), -1);
    pf::clock_advance(5000);
    EXPECT_EQ(pf::wave_state(w), WaveState::Playing);
    EXPECT_EQ(pf::wave_position(w), 0u);   // five whole passes
    pf::wave_stop(w);
    EXPECT_EQ(pf::wave_state(w), WaveState::Stopped);
    // Started again it plays from the start.
    pf::wave_start(w);
    pf::clock_advance(10);
    EXPECT_EQ(pf::wave_position(w), 220u);
    pf::wave_close(w);
    EXPECT_EQ(pf::wave_state(w), WaveState::Unknown);
    EXPECT_EQ(b->voices().back().kind, WaveNoteKind::Stop);
}

TEST_F(AudioMixer, SeekingAFinishedVoiceMakesItReadyThere) {
    const std::vector<uint8_t> bytes(100, 0);
    const pf::WaveVoice v = open(bytes, fmt(1000, 1, 8));
    pf::wave_start(v);
    pf::clock_advance(200);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    pf::wave_seek(v, 50);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ready);
    pf::wave_start(v);
    EXPECT_EQ(pf::wave_next_end_ms(), 50);
    // Sought past the end of the last pass: it ends there.
    pf::wave_seek(v, 1000);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    EXPECT_EQ(pf::wave_position(v), 100u);
}

TEST_F(AudioMixer, RefusedFormatsUnknownVoicesAndNoDevice) {
    const std::vector<uint8_t> bytes(8, 0);
    pf::WaveVoice v = 7;
    EXPECT_EQ(pf::wave_open(fmt(22050, 3, 16), bytes.data(), 8, &v), pf::WAVE_ERR_FORMAT);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(pf::wave_open(fmt(22050, 1, 16), nullptr, 8, &v), pf::WAVE_ERR_FORMAT);
    EXPECT_EQ(pf::wave_start(99), pf::WAVE_ERR_NO_VOICE);
    EXPECT_EQ(pf::wave_state(99), WaveState::Unknown);
    EXPECT_EQ(pf::wave_position(99), 0u);
    // A part frame at the end is dropped.
    v = open(std::vector<uint8_t>(7, 0), fmt(22050, 2, 16));
    uint32_t frames = 0;
    ASSERT_EQ(pf::wave_info(v, nullptr, &frames), pf::WAVE_OK);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(pf::wave_device_count(), 1u);
    // Without a device a voice still opens and plays silently on the
    // clock: it ends when its frames' time has passed.
    b->set_wave_device(false);
    EXPECT_EQ(pf::wave_device_count(), 0u);
    ASSERT_EQ(pf::wave_open(fmt(22050, 1, 16), bytes.data(), 8, &v), pf::WAVE_OK);
    pf::wave_close(v);
    v = open(std::vector<uint8_t>(2 * 2205, 0), fmt(22050, 1, 16));
    ASSERT_EQ(pf::wave_start(v), pf::WAVE_OK);
    EXPECT_EQ(pf::wave_next_end_ms(), 100);
    pf::clock_advance(60);
    EXPECT_EQ(pf::wave_position(v), 1323u);
    EXPECT_EQ(pf::wave_state(v), WaveState::Playing);
    pf::clock_advance(40);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
}

TEST_F(AudioMixer, TheSoundLogFileGetsVoicesBeepsAndTones) {
    char path[] = "/tmp/l6soundlogXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("L6_SOUND_LOG", path, 1);
    pf::backend_install(pf::backend_create_headless(16, 16));
    unsetenv("L6_SOUND_LOG");
    b = pf::backend_headless();
    const std::vector<uint8_t> bytes(441, 0);
    const pf::WaveVoice v = open(bytes, fmt(44100, 1, 8));
    b->beep(0x30);
    pf::wave_start(v);
    b->tone(440, 250);
    pf::clock_advance(20);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    pf::backend_install(nullptr);   // closes the file
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "1000 voice 1 open 44100 Hz 8-bit 1 ch 441 frames\n"
              "1000 beep 0x30\n"
              "1000 voice 1 start at 0 rate 0x10000 loops 1\n"
              "1000 tone 440 Hz 250 ms\n"
              "1010 voice 1 end at 441\n");
    std::remove(path);
}

// ---- beeps on a device's mixer ----------------------------------------------------------

// A backend with a device whose callback the test runs by hand.
class DeviceBackend final : public pf::Backend {
public:
    const char* name() const override { return "device"; }
    pf::SIZE screen_size() const override { return {16, 16}; }
    void present(const pf::Surface&, const std::vector<pf::RECT>&) override {}
    void wait(int, const int*, int) override {}
    bool poll_input(pf::InputEvent&) override { return false; }
    void wake() override {}
    void set_cursor(int, const pf::Surface*, pf::POINT) override {}
    void show_cursor(bool) override {}
    void set_title(const std::string&) override {}
    pf::WaveOutput wave_output() override { return pf::WaveOutput::Device; }
};

TEST_F(AudioMixer, BeepsMixWithSoundOnTheDevice) {
    pf::backend_install(std::make_unique<DeviceBackend>());
    const std::vector<uint8_t> sound = s16({100, 200, 300, 400});
    pf::WaveVoice v = 0;
    ASSERT_EQ(pf::wave_open(fmt(44100, 1, 16), sound.data(), 8, &v), pf::WAVE_OK);
    pf::wave_start(v);
    ASSERT_EQ(pf::wave_tone(22050 / 4, 1000), pf::WAVE_OK);   // a square of period 4 at 22,050 Hz
    std::vector<int16_t> out(2 * 8);
    pf::wave_mix_device(out.data(), 8);
    // The tone's samples go +,+,-,- at 22,050 Hz: each twice at 44,100 Hz.
    const int16_t hi = 6000, lo = -6000;
    const std::vector<int16_t> want = {100 + hi, 100 + hi, 200 + hi, 200 + hi, 300 + hi, 300 + hi, 400 + hi, 400 + hi,
                                       lo, lo, lo, lo, lo, lo, lo, lo};
    EXPECT_EQ(out, want);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    EXPECT_EQ(pf::wave_position(v), 4u);
    // Beeps asked for while more than a second of them waits are dropped:
    // the second one joins the first, the next two do not.
    ASSERT_EQ(pf::wave_tone(880, 1000), pf::WAVE_OK);
    ASSERT_EQ(pf::wave_tone(880, 1000), pf::WAVE_OK);
    ASSERT_EQ(pf::wave_tone(880, 1000), pf::WAVE_OK);
    std::vector<int16_t> big(2 * 44100 * 2);
    pf::wave_mix_device(big.data(), 44100 * 2);
    EXPECT_EQ(big[0], 2 * hi);
    EXPECT_EQ(big[2 * (44100 + 100)], 0);   // both over after a second
}

// ---- streamed voices ------------------------------------------------------------------

// Hands a streamed voice of the ramp its frames while it has room: frame
// i of a pass of `pass` frames holds i.  Answers the frames handed over.
uint32_t feed_ramp(pf::WaveVoice v, uint32_t limit = 0xFFFFFFFFu, uint32_t pass = 0xFFFFFFFFu) {
    uint32_t total = 0;
    for (;;) {
        uint32_t at = 0;
        const uint32_t room = std::min(pf::wave_stream_room(v, &at), limit - total);
        if (room == 0) return total;
        std::vector<int16_t> block;
        for (uint32_t i = 0; i < room; ++i) block.push_back(static_cast<int16_t>((at + i) % pass));
        EXPECT_EQ(pf::wave_stream_put(v, at, s16(block).data(), room), pf::WAVE_OK);
        total += room;
    }
}

TEST_F(AudioMixer, AStreamedVoiceHoldsTwoSecondsAndFollowsTheClock) {
    pf::WaveVoice v = 0;
    ASSERT_EQ(pf::wave_open_stream(fmt(4000, 1, 16), 20000, &v), pf::WAVE_OK);   // five seconds
    uint32_t at = 99;
    EXPECT_EQ(pf::wave_stream_room(v, &at), 8000u);   // two seconds of it
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(feed_ramp(v), 8000u);
    EXPECT_EQ(pf::wave_stream_room(v, &at), 0u);
    // Frames it did not ask for are refused.
    const std::vector<uint8_t> one = s16({7});
    EXPECT_EQ(pf::wave_stream_put(v, 8000, one.data(), 1), pf::WAVE_ERR_FORMAT);
    pf::wave_set_loops(v, 2);
    pf::wave_start(v);
    pf::clock_advance(500);   // 2,000 frames played: room for them again
    EXPECT_EQ(pf::wave_stream_room(v, &at), 2000u);
    EXPECT_EQ(at, 8000u);
    EXPECT_EQ(pf::wave_stream_put(v, 7999, one.data(), 1), pf::WAVE_ERR_FORMAT);
    // A seek past what it holds drops it all; the frames go on from there.
    pf::wave_seek(v, 15000);
    EXPECT_EQ(pf::wave_stream_room(v, &at), 8000u);
    EXPECT_EQ(at, 15000u);
    EXPECT_EQ(feed_ramp(v, 5000), 5000u);   // to the pass's end
    EXPECT_EQ(pf::wave_stream_room(v, &at), 3000u);
    EXPECT_EQ(at, 0u) << "the second pass starts over";
    // The clock runs on past what was handed over: the voice ends on time
    // all the same, and then it wants nothing.
    pf::clock_advance(10000);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
    EXPECT_EQ(pf::wave_stream_room(v, &at), 0u);
    const std::vector<std::string> want = {"1000 voice 1 open 4000 Hz 16-bit 1 ch 20000 frames", "1000 voice 1 loops 2",
                                           "1000 voice 1 start at 0 rate 0x10000 loops 2", "1500 voice 1 seek to 15000",
                                           "7750 voice 1 end at 20000"};
    EXPECT_EQ(lines(), want);
    // Not a streamed voice, or none at all: no room.
    const pf::WaveVoice plain = open(ramp(10), fmt(4000, 1, 16));
    EXPECT_EQ(pf::wave_stream_room(plain, &at), 0u);
    EXPECT_EQ(pf::wave_stream_room(999, &at), 0u);
}

TEST_F(AudioMixer, AStreamedVoiceOnADeviceMixesWhatItHoldsAndWaitsForTheRest) {
    pf::backend_install(std::make_unique<DeviceBackend>());
    pf::WaveVoice v = 0;
    ASSERT_EQ(pf::wave_open_stream(fmt(44100, 1, 16), 100000, &v), pf::WAVE_OK);   // a ring of 88,200
    pf::wave_set_loops(v, 2);
    EXPECT_EQ(feed_ramp(v, 6), 6u);
    pf::wave_start(v);
    std::vector<int16_t> out(2 * 8, 1);
    pf::wave_mix_device(out.data(), 8);
    // Six frames held: the rest of the call is silence and the voice waits.
    const std::vector<int16_t> want = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0, 0, 0, 0};
    EXPECT_EQ(out, want);
    EXPECT_EQ(pf::wave_position(v), 6u);
    EXPECT_EQ(pf::wave_state(v), WaveState::Playing);
    // Fed on in blocks, it goes on from frame 6, round the ring and into
    // its second pass, frame for frame.
    uint32_t played = 6;
    std::vector<int16_t> big(2 * 3000);
    while (played < 200000) {
        const uint32_t n = std::min<uint32_t>(3000, 200000 - played);
        ASSERT_EQ(feed_ramp(v, n, 100000), n) << played;
        pf::wave_mix_device(big.data(), n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(big[2 * i], static_cast<int16_t>((played + i) % 100000)) << played + i;
        played += n;
    }
    pf::wave_mix_device(big.data(), 1);   // the next call finds both passes done
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(pf::wave_state(v), WaveState::Ended);
}

}  // namespace wave_test_t
