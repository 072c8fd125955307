// Media objects in a run world: the Vea host started with the player's
// media provider registered, beside a testkit piece with store objects
// and Display icons.  Every test gives back the interface objects it made.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../flow/display/dispfix.h"
#include "hostlink/inet.h"
#include "playback/mimp.h"
#include "playback/mimpint.h"
#include "playback/mobj.h"
#include "playback/mprov.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "present/color.h"

namespace mediatest {

using namespace kerntest;

// Store objects of the test piece.
constexpr uint32_t kBmpObject = 40, kTextObject = 41;

// A 24-bit BMP file of w x h whose pixel (x, y) (top-down) has the colour
// the function gives (0xRRGGBB).
template <class F>
std::vector<uint8_t> bmp_file(int w, int h, F colour) {
    const int row = (w * 3 + 3) & ~3;
    const uint32_t bits = static_cast<uint32_t>(row * h);
    std::vector<uint8_t> b(54 + bits, 0);
    auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return b;
}

// Red left half, blue right half.
inline std::vector<uint8_t> halves(int w, int h) {
    return bmp_file(w, h, [w](int x, int) { return x < w / 2 ? 0xFF0000u : 0x0000FFu; });
}

class MediaWorld : public DisplayWorld {
protected:
    int32_t ifaces_ = 0;

    void SetUp() override {
        DisplayWorld::SetUp();
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(color_init(), 1);
        ASSERT_EQ(mprov_register(), VEA_OK);
        before_host();
        // Started without trust, the host keeps no cache file.
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_start_host(), VEA_OK);
        inet_test_set_trust_mode(0);
        tk::IconTree t = tree();
        graphic(t, kBmpObject, halves(8, 4));
        graphic(t, kTextObject, {'a', 'b', 'c'});
        display(t, 2, 1, DisplaySettings());
        extend(t);
        start(t);
        ifaces_ = vea_iface_live_count();
    }
    void TearDown() override {
        EXPECT_EQ(vea_iface_live_count(), ifaces_) << "interface objects left";
        vea_stop_host();
        vea_clear_builtin_providers();
        inet_test_set_trust_mode(-1);
        color_shutdown();
        alerts_down();
        DisplayWorld::TearDown();
    }
    virtual void extend(tk::IconTree&) {}
    // Providers a test adds after the player's own.
    virtual void before_host() {}

    // A new object of the type, initialised for icon 2.
    static MediaObject* made(int type) {
        MediaObject* m = mobj_new(type);
        EXPECT_NE(m, nullptr);
        if (m) {
            EXPECT_EQ(m->ops->init(m, id(2), 0), 0);
        }
        return m;
    }
};

// Little-endian record building.
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t field) {
    if (b.size() < at + field) b.resize(at + field);
    std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(at));
}
// The file reference's part: u32 2, u16 property.
inline std::vector<uint8_t> base_part(uint16_t property = 0) {
    std::vector<uint8_t> b(6, 0);
    put32(b, 0, 2);
    b[4] = property & 0xFF;
    b[5] = property >> 8;
    return b;
}
inline std::vector<uint8_t> embedded_part(const std::string& format, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b = base_part();
    put32(b, 6, 0);
    put_text(b, 10, format, 256);
    put32(b, 266, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// An imported-media record of the source part and data.
inline std::vector<uint8_t> record(int type, const std::vector<uint8_t>& source, const std::vector<uint8_t>& data = {},
                                   uint8_t mode = 0, uint8_t align = 0, const std::string& name = "pic") {
    std::vector<uint8_t> b(56, 0);
    put32(b, 0, 2);
    put_text(b, 4, name, 32);
    b[36] = static_cast<uint8_t>(type);
    b[37] = type < 0 ? 0xFF : 0;
    put32(b, 38, static_cast<uint32_t>(source.size()));
    put32(b, 42, 56);
    put32(b, 46, static_cast<uint32_t>(data.size()));
    put32(b, 50, static_cast<uint32_t>(source.size() + 56));
    b[54] = mode;
    b[55] = align;
    b.insert(b.end(), source.begin(), source.end());
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() & 1) b.push_back(0);
    return b;
}

}  // namespace mediatest
