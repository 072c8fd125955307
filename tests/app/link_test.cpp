// Call packets between player windows (damaged ones refused) and the
// placement of the presentation window as a pure function.
#include <cstring>

#include "appfix.h"
#include "shell/wizard.h"
#include "shell/wndpt.h"

namespace at {
namespace {

// Tests two parts of the shell on plain values, without creating a window. The packet tests turn
// one sample packet into bytes, parse it back, then overwrite chosen fields in fresh copies and
// expect the parser to refuse each one. The placement tests fill in an environment and settings by
// hand and compare the computed sizes and rectangles. The byte offsets written here belong to the
// packet layout, so a layout change must be carried through them.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One value of each type: 0 is text, 1 an integer, 2 a real. The text must stay first, because the
// damage cases reach its record at byte 24.
WizPacket sample() {
    WizPacket p;
    p.call = 7;
    p.serial = 0x1234;
    WizValue s, i, r;
    s.type = 0;
    s.text = "hello";
    i.type = 1;
    i.integer = -5;
    r.type = 2;
    r.real = 2.5;
    p.values = {s, i, r};
    return p;
}

TEST(WizPacketTest, RoundTripAndLayout) {
    std::vector<uint8_t> b;
    ASSERT_EQ(wizard_build_packet(sample(), &b), 0);
    // The header takes 24 bytes, three records take 16 each, and hello with its NUL takes 6, so 78
    // in all.
    EXPECT_EQ(b.size(), 24u + 48u + 6u);
    EXPECT_EQ(b[24 + 1], 0);
    EXPECT_EQ(b[24 + 2], 5) << "a string travels at an offset in the block";
    WizPacket back;
    ASSERT_EQ(wizard_parse_packet(b.data(), b.size(), &back), 0);
    ASSERT_EQ(back.values.size(), 3u);
    EXPECT_EQ(back.call, 7u);
    EXPECT_EQ(back.serial, 0x1234u);
    EXPECT_EQ(back.values[0].text, "hello");
    EXPECT_EQ(back.values[1].integer, -5);
    EXPECT_EQ(back.values[2].real, 2.5);
    WizPacket empty;
    ASSERT_EQ(wizard_build_packet(empty, &b), 0);
    EXPECT_EQ(b.size(), 40u) << "at least 40 bytes";
    WizPacket bad;
    bad.values.resize(1);
    bad.values[0].type = 7;
    EXPECT_EQ(wizard_build_packet(bad, &b), 52);
}

TEST(WizPacketTest, DamagedPacketsAreRefused) {
    std::vector<uint8_t> good;
    ASSERT_EQ(wizard_build_packet(sample(), &good), 0);
    // The good packet is 78 bytes with its text at 72, so offset 30 lands inside the first record.
    // The length 0xFFFFFFF0 catches a check that adds in 32 bits: 72 plus it wraps to 56, which
    // looks like a valid end.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"size word disagrees", [](auto& b) { put32(b, 4, static_cast<uint32_t>(b.size() + 1)); }},
        {"too many values", [](auto& b) { put32(b, 8, 1000); }},
        {"text offset past the end", [](auto& b) { put32(b, 24 + 8, static_cast<uint32_t>(b.size())); }},
        {"text offset inside the records", [](auto& b) { put32(b, 24 + 8, 30); }},
        {"text length past the end", [](auto& b) { put32(b, 24 + 4, 0xFFFFFFF0u); }},
        {"text without its NUL", [](auto& b) { b.back() = 'x'; }},
        {"unknown storage kind", [](auto& b) { b[24 + 2] = 4; }},
        {"cut short", [](auto& b) { b.resize(30); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.damage(b);
        WizPacket out;
        EXPECT_EQ(wizard_parse_packet(b.data(), b.size(), &out), 18) << c.name;
    }
}

TEST(WizPacketTest, AnswerVariants) {
    // Flags 2, 4, 0x10 and 8 take precedence in that order: 6 gives 1 because 2 beats 4, 0x14
    // gives 3, and 0x18 gives 4.
    struct Case {
        uint32_t flags;
        int variant;
    } cases[] = {{0, 1}, {2, 1}, {6, 1}, {4, 3}, {0x14, 3}, {0x10, 4}, {0x18, 4}, {8, 2}, {1, 0}, {0x20, 0}};
    for (const Case& c : cases) EXPECT_EQ(wizard_answer_variant(c.flags), c.variant) << c.flags;
}

TEST(PlacementTest, OptionSizes) {
    WndptEnv env;
    env.screen_cx = 1024;
    env.screen_cy = 768;
    env.main_client_cx = 900;
    env.main_client_cy = 700;
    env.frame_cx = env.frame_cy = 4;
    // Options 1 and 16 follow the environment: 1 is the screen, and 16 is the main client area
    // less a frame on both sides, 900 - 2 * 4 = 892 wide.
    struct Case {
        int option, cx, cy;
    } cases[] = {{0, 512, 342}, {1, 1024, 768}, {2, 640, 480}, {3, 640, 480}, {4, 640, 350}, {5, 800, 600},
                 {6, 1024, 768}, {7, 512, 384}, {9, 640, 400}, {12, 640, 480}, {13, 640, 870}, {14, 832, 624},
                 {15, 1152, 870}, {16, 892, 692}};
    for (const Case& c : cases) {
        SIZE s = wndpt_option_size(c.option, env);
        EXPECT_EQ(s.cx, c.cx) << c.option;
        EXPECT_EQ(s.cy, c.cy) << c.option;
    }
}

TEST(PlacementTest, PlacementByOptionFlagsAndScreen) {
    WndptEnv env;
    env.screen_cx = 1024;
    env.screen_cy = 768;
    env.caption = 18;
    env.menu = 20;
    env.frame_margin = 3;
    env.style = WS_CAPTION | WS_SYSMENU;
    env.win95_ui = 1;
    struct Case {
        const char* name;
        WndptSettings s;
        int screen_cy;
        bool center;
        bool full_screen_frame;   // the frame just outside the screen
    } cases[] = {
        {"option 3 without a stored rectangle is centred", {3, 0, {}, 1, 0, 0, 0}, 768, true, false},
        {"option 3 with a stored rectangle stays put", {3, 1, {10, 20, 0, 0}, 1, 0, 0, 0}, 768, false, false},
        {"option 3 stored, centre option on", {3, 1, {10, 20, 0, 0}, 1, 0, 0, 1}, 768, true, false},
        {"option 1 with a title bar fills the screen", {1, 0, {}, 1, 0, 0, 0}, 768, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.screen_cy = c.screen_cy;
        WndptPlacement p = wndpt_compute(c.s, env);
        EXPECT_EQ(p.stop, 0);
        EXPECT_EQ(p.center != 0, c.center);
        if (c.full_screen_frame) {
            // The margin of 3 lies outside the screen on each side, so the origin is -3 and both
            // extents grow by 6.
            EXPECT_EQ(p.x, -3);
            EXPECT_EQ(p.y, -3);
            EXPECT_EQ(p.cx, 1024 + 6);
            EXPECT_EQ(p.cy, 768 + 6);
        }
    }
    WndptEnv minimised = env;
    minimised.minimised = 1;
    EXPECT_EQ(wndpt_compute(WndptSettings{}, minimised).stop, 1);
}

TEST(PlacementTest, StoredSettingOfVariableSize) {
    WndptEnv env;
    env.caption = 18;
    env.main_client_top = 30;
    WndptSettings s;
    s.option = 2;
    s.has_stored = 1;
    s.stored[0] = 5;
    s.stored[1] = 6;
    s.stored[2] = -300;
    s.stored[3] = 200;
    RECT r;
    EXPECT_EQ(wndpt_get_window_setting(s, env, &r), 1);
    EXPECT_EQ(r, (RECT{5, 6, 300, 200})) << "absolute width and height; no caption taken off for option 2";
    s.has_stored = 0;
    // With nothing stored the answer is 0 but the rectangle is still filled in: top 30 - 1 = 29,
    // height 480 - (18 - 1) = 463.
    EXPECT_EQ(wndpt_get_window_setting(s, env, &r), 0);
    EXPECT_EQ(r, (RECT{-1, 29, 640, 480 - 17}));
}

}  // namespace
}  // namespace at
