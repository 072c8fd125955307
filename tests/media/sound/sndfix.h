// A kernel world for Sound icons: a testkit piece with a user record
// file, the triggers, runtime tasks and media sync, the Sound module
// installed over a recording device whose voice ends when the test says,
// and the fake clock.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "flow/exsync.h"
#include "playback/exsound.h"
#include "playback/mimp.h"
#include "platform/sys/clock.h"
#include "script/exbr.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "shell/msg.h"
#include "shell/task.h"
#include "testkit/flowpiece.h"

namespace sndtest {

using namespace kerntest;

constexpr uint8_t kSound = 10;

// What the device was asked, one line per call.
struct Device {
    std::vector<std::string> log;
    int playing = 0;        // status 1 while set
    int audible = 0;        // the next service answers this once
    int start_error = 0;
    int devices = 1;
    int32_t position = 0;
    int services = 0;
    // The size the stored sound record's media information gives (none
    // when negative).
    int64_t info_bytes = -1;
};
inline Device& dev() {
    static Device d;
    return d;
}

inline ExsoundDevice recording_device() {
    ExsoundDevice d;
    d.start = [](const ExsoundStart* s) {
        if (dev().start_error) return dev().start_error;
        char format[64] = {};
        if (s->media) media_imported_get_format(s->media, format, sizeof format);
        dev().log.push_back("start " + std::to_string(s->icon & 0xFFFF) + " rate " + std::to_string(s->rate) +
                            " loops " + std::to_string(s->loops) + (s->data ? " data" : "") +
                            (s->media ? std::string(" media ") + format : ""));
        dev().playing = 1;
        return 0;
    };
    d.service = [] {
        ++dev().services;
        const int a = dev().audible;
        dev().audible = 0;
        return a;
    };
    d.status = [] { return dev().playing; };
    d.position = [](int32_t* out) {
        *out = dev().position;
        return 1;
    };
    d.seek = [](int32_t samples) {
        dev().log.push_back("seek " + std::to_string(samples));
        dev().position = samples;
        return 1;
    };
    d.pause = [] {
        dev().log.push_back("pause");
        return 1;
    };
    d.resume = [] {
        dev().log.push_back("resume");
        return 1;
    };
    d.stop = [] {
        dev().log.push_back("stop");
        dev().playing = 0;
    };
    d.set_rate = [](int32_t rate) { dev().log.push_back("rate " + std::to_string(rate)); };
    d.devices = [] { return dev().devices; };
    d.info_bytes = [](NodeId, uint32_t* out) {
        if (dev().info_bytes < 0) return 0;
        *out = static_cast<uint32_t>(dev().info_bytes);
        return 1;
    };
    return d;
}

// The stored trigger attribute: {unused, period, mask, entries}.
inline std::vector<uint8_t> trigger_on_variable(uint16_t variable) {
    std::vector<uint8_t> d(12 + 10, 0);
    d[8] = 1u << 1;   // mask: event 1
    d[12] = 1;        // code 1
    d[14] = static_cast<uint8_t>(variable);
    d[15] = static_cast<uint8_t>(variable >> 8);
    return d;
}

// A 48-byte sound header: samples, channels, bits, rate code, f64 rate,
// samples per second.
inline std::vector<uint8_t> sound_header(uint32_t samples, uint8_t channels, uint8_t bits, uint8_t code,
                                         double rate, uint32_t per_second) {
    std::vector<uint8_t> h(48, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(6, samples);
    h[24] = channels;
    h[26] = bits;
    h[27] = code;
    uint64_t b;
    std::memcpy(&b, &rate, sizeof b);
    put32(28, static_cast<uint32_t>(b));
    put32(32, static_cast<uint32_t>(b >> 32));
    put32(38, per_second);
    return h;
}

class SoundTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        pf::clock_use_fake(1000);
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        // The runtime records (module 8) the executor counts in, freed
        // when the run state closes.
        ASSERT_EQ(exbr_register(), 0);
        exsync_register();
        dev() = Device{};
        exsound_set_device(nullptr);
        ExsoundDevice d = recording_device();
        exsound_set_device(&d);
        ASSERT_EQ(exsound_install(), 1);
    }

    void TearDown() override {
        exsound_uninstall();
        exsound_set_device(nullptr);
        exsync_unregister();
        KernelTest::TearDown();
        for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        task_free_all();
        pf::clock_use_real();
    }

    // A Sound icon: repeat kind, concurrency, wait-for-previous, and its
    // expressions by attribute.
    tk::TreeIcon& sound(tk::IconTree& t, uint16_t number, uint16_t parent, int repeat, int concurrency,
                        const std::vector<std::pair<uint16_t, std::string>>& exprs = {}, bool after_previous = false) {
        tk::TreeIcon& s = t.add(number, kSound, parent, 2, "S" + std::to_string(number));
        s.type_part = {0, 0,
                       static_cast<uint8_t>((repeat << 4) | (concurrency << 6) | (after_previous ? 0x08 : 0)), 0};
        for (const auto& [tag, code] : exprs) s.attrs.push_back(tk::tk_attr_bytes(tag, tk::tk_compile(code, vars, 0)));
        return s;
    }

    // The icon's content: one store object holding `bytes`.
    static void content(tk::IconTree& t, tk::TreeIcon& icon, uint32_t object, const std::vector<uint8_t>& bytes) {
        content_in_parts(t, icon, object, {bytes});
    }

    // The icon's content split over store objects first, first + 1, ...
    static void content_in_parts(tk::IconTree& t, tk::TreeIcon& icon, uint32_t first,
                                 const std::vector<std::vector<uint8_t>>& parts) {
        // A long list: its count (the owner and the chunks), then the owner's
        // place and the chunks' object numbers.
        std::vector<uint8_t> list = {static_cast<uint8_t>(1 + parts.size()), 0, 0, 0, 0, 0, 0, 0};
        uint32_t object = first;
        for (const std::vector<uint8_t>& bytes : parts) {
            for (int i = 0; i < 4; ++i) list.push_back(static_cast<uint8_t>(object >> (8 * i)));
            tk::StoreObject o;
            o.number = object++;
            o.data = bytes;
            t.extra.push_back(o);
        }
        icon.attrs.push_back(tk::tk_attr_bytes(35, list));
    }

    // The voice ends: the next poll notices it.
    static void end_voice() {
        dev().playing = 0;
        pf::clock_advance(EXSOUND_POLL_MS);
        exsound_poll_task();
    }
};

}  // namespace sndtest
