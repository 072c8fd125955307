// Button definitions without a piece: borrowing between states, the byte
// order of definitions and list records through their own converters, the
// built-in bitmap strips, and the tracker's mode byte.
#include <gtest/gtest.h>

#include <cstring>

#include "interact/btn.h"
#include "store/swap.h"
#include "tests/interact/btnfix.h"

namespace {

using namespace btnfix;
using BtnTest = ButtonTest;

struct BorrowCase {
    const char* what;
    int state;
    uint8_t flags[8];   // each state's entry flags
    int want;
};

TEST_F(BtnTest, BorrowingFollowsTheTable) {
    constexpr uint8_t B = BTN_S_BORROW_IMAGE, H = BTN_S_IMAGE;
    const BorrowCase cases[] = {
        {"a state with its own image keeps it", 2, {H, B, H, B, H, B, B, B}, 2},
        {"states 1-4 borrow from 0", 1, {H, B, H, B, H, B, B, B}, 0},
        {"state 4 borrows from 0", 4, {H, B, H, B, B, B, B, B}, 0},
        {"checked down borrows the down image", 6, {H, B, H, B, H, B, B, B}, 2},
        {"then the checked up image", 6, {H, B, B, B, H, B, B, B}, 4},
        {"then the up image", 6, {H, B, B, B, B, B, B, B}, 0},
        {"checked over from over", 5, {H, H, B, B, H, B, B, B}, 1},
        {"checked disabled from disabled", 7, {H, B, B, H, H, B, B, B}, 3},
        {"a borrowing source does not count", 7, {H, B, B, B, B, B, B, B}, 0},
    };
    for (const BorrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        BtnDef d;
        for (int s = 0; s < 8; ++s) d.state[s].flags = c.flags[s];
        EXPECT_EQ(btn_borrow_state(d, c.state, BTN_S_BORROW_IMAGE), c.want);
    }
    // Labels and sounds follow the same rule with their own bits.
    BtnDef d;
    d.state[2].flags = BTN_S_LABEL;
    d.state[6].flags = BTN_S_BORROW_LABEL | BTN_S_BORROW_SOUND;
    EXPECT_EQ(btn_borrow_state(d, 6, BTN_S_BORROW_LABEL), 2);
    EXPECT_EQ(btn_borrow_state(d, 6, BTN_S_BORROW_SOUND), 0);
}

TEST_F(BtnTest, ADefinitionReadsAndWritesFieldByField) {
    Def d;
    d.flags = 0x25;
    d.width = -3;
    d.height = 22;
    d.source = 0x1234;
    d.sound_group = 77;
    d.state[7] = Entry{0x22, 3, 2, {-1, 2, 30, 40}, -5, 6, 9};
    const std::vector<uint8_t> bytes = definition_bytes(d, false);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(BTN_DEF_SIZE));
    BtnDef got;
    btn_read_definition(bytes.data(), &got);
    EXPECT_EQ(got.flags, 0x25);
    EXPECT_EQ(got.width, -3);
    EXPECT_EQ(got.source, 0x1234);
    EXPECT_EQ(got.state[7].label[0], -1);
    EXPECT_EQ(got.state[7].label[3], 40);
    EXPECT_EQ(got.state[7].image_x, -5);
    EXPECT_EQ(got.state[7].style, 9);
    std::vector<uint8_t> back(BTN_DEF_SIZE, 0xEE);
    btn_write_definition(got, back.data());
    EXPECT_EQ(back, bytes);
}

Def sample_definition() {
    Def d;
    d.flags = BTN_F_STRIP | BTN_F_BESIDE;
    d.width = 24;
    d.height = 22;
    d.source = 215;
    d.sound_group = 0x0102;
    for (int s = 0; s < 8; ++s)
        d.state[s] = Entry{static_cast<uint8_t>(s ? BTN_S_BORROW_IMAGE : BTN_S_IMAGE), static_cast<uint8_t>(s), 1,
                           {static_cast<int16_t>(s), static_cast<int16_t>(100 + s), static_cast<int16_t>(-200 - s),
                            static_cast<int16_t>(300 + s)},
                           static_cast<int16_t>(-7 * s), static_cast<int16_t>(11 * s), static_cast<uint16_t>(0x4000 + s)};
    return d;
}

// A button list record: the 88-byte header and eight 10-byte entries.
std::vector<uint8_t> list_record(bool other) {
    TkBytes b(other);
    b.u8(0xA1).u8(0xA2).u16(0x1357);
    for (int i = 0; i < 80; ++i) b.u8(static_cast<uint32_t>(i));
    b.u32(0x01020304);
    for (int e = 0; e < 8; ++e) b.u8(0xB0 + e).u8(e).u16(0x100 + e).u16(0x200 + e).u32(0x30000 + e);
    return b.bytes();
}

TEST_F(BtnTest, EachRecordKindConvertsThroughItsOwnMode) {
    btn_install();
    SwapScope scope(SWAP_FROM_OTHER);
    // A definition through mode 16 and a list record through mode 17, each
    // inside a tagged list as the store hands them over.
    struct Case {
        int mode;
        std::vector<uint8_t> other, ours;
    };
    const Case cases[] = {
        {16, definition_bytes(sample_definition(), true), definition_bytes(sample_definition(), false)},
        {17, list_record(true), list_record(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> list = group_bytes({}, {{52, c.other}}, true);
        ASSERT_EQ(swap_fix_tagged_list(list.data(), static_cast<int32_t>(list.size()), c.mode, SWAP_FROM_OTHER), 0);
        EXPECT_EQ(list, group_bytes({}, {{52, c.ours}}, false));
        ASSERT_EQ(swap_fix_tagged_list(list.data(), static_cast<int32_t>(list.size()), c.mode, SWAP_TO_OTHER), 0);
        EXPECT_EQ(list, group_bytes({}, {{52, c.other}}, true));
    }
    btn_remove();
}

TEST_F(BtnTest, TheStateEntryDescriptorIsKeptExactly) {
    // By hand, without the fixture's writer: an other-order entry whose label
    // rect is stored top, left, bottom, right comes out left, top, right,
    // bottom, and the image y offset and the style swap as one u32.
    std::vector<uint8_t> def(BTN_DEF_SIZE, 0);
    def[1] = 0xFF;   // reserved: skipped
    def[2] = 0x00, def[3] = 0x18;    // width 24, big-endian
    uint8_t* e = def.data() + 10;
    const uint8_t stored[18] = {0x22, 1, 2, 0x99, 0x00, 0x64, 0x00, 0x05, 0x01, 0x2C, 0x00, 0xC8,
                                0xFF, 0xF9, 0x40, 0x01, 0x00, 0x0B};
    std::memcpy(e, stored, 18);
    SwapScope scope(SWAP_FROM_OTHER);
    ASSERT_EQ(btn_swap_definition(52, def.data(), BTN_DEF_SIZE, SWAP_FROM_OTHER), 0);
    const uint8_t want[18] = {0x22, 1, 2, 0x99, 0x05, 0x00, 0x64, 0x00, 0xC8, 0x00, 0x2C, 0x01,
                              0xF9, 0xFF, 0x0B, 0x00, 0x01, 0x40};
    EXPECT_EQ(0, std::memcmp(e, want, 18));
    EXPECT_EQ(def[1], 0xFF);
    EXPECT_EQ(def[2], 0x18);
    BtnDef got;
    btn_read_definition(def.data(), &got);
    EXPECT_EQ(got.width, 24);
    EXPECT_EQ(got.state[0].label[0], 5);     // left
    EXPECT_EQ(got.state[0].label[1], 100);   // top
    EXPECT_EQ(got.state[0].label[2], 200);   // right
    EXPECT_EQ(got.state[0].label[3], 300);   // bottom
    EXPECT_EQ(got.state[0].image_x, -7);
    EXPECT_EQ(got.state[0].image_y, 11);
    EXPECT_EQ(got.state[0].style, 0x4001);
}

TEST_F(BtnTest, ADefinitionOfAnotherSizeIsLeftUnconverted) {
    std::vector<uint8_t> bytes = definition_bytes(sample_definition(), true);
    bytes.resize(150);
    const std::vector<uint8_t> before = bytes;
    SwapScope scope(SWAP_FROM_OTHER);
    EXPECT_EQ(btn_swap_definition(52, bytes.data(), 150, SWAP_FROM_OTHER), 0);
    EXPECT_EQ(bytes, before);
}



TEST_F(BtnTest, TheBitmapButtonsComeFromTheirStrips) {
    for (int n = 15; n <= 23; ++n) {
        SCOPED_TRACE(n);
        uint8_t* p = btn_lock(btn_make_ref(1, n));
        ASSERT_NE(p, nullptr);
        BtnDef d;
        btn_read_definition(p, &d);
        btn_unlock(btn_make_ref(1, n), p, 0);
        EXPECT_EQ(d.flags, BTN_F_STRIP);
        EXPECT_EQ(d.source, 200 + n);
        EXPECT_EQ(d.width, 24);
        EXPECT_EQ(d.height, 22);
        // Images 0-3 for states 0, 2, 4 and 3; the others borrow.
        const int image_state[8] = {0, 0, 2, 3, 4, 4, 2, 3};
        const int row[8] = {0, 0, 1, 3, 2, 2, 1, 3};
        for (int s = 0; s < 8; ++s) {
            const int from = btn_borrow_state(d, s, BTN_S_BORROW_IMAGE);
            EXPECT_EQ(from, image_state[s]) << "state " << s;
            EXPECT_EQ(d.state[from].image, row[s]) << "state " << s;
        }
    }
    // Numbers 12-14 and 24-51 stay empty and draw nothing.
    Canvas c(40, 40);
    for (int n : {12, 14, 24, 51}) btn_draw(c.dc, btn_make_ref(1, n), "x", 0, 0, 0, 40, 40, 1, 0x21, nullptr);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3) ASSERT_EQ(c.at(x, y), kBack);
}

TEST_F(BtnTest, AStripRowIsDrawnFromItsBitmap) {
    // Button 16 (right arrow), the down image (row 1) in state 2 and in
    // state 6, which borrows it; its frame's top left corner is left out.
    for (int state : {2, 6}) {
        SCOPED_TRACE(state);
        Canvas c(30, 30);
        btn_draw(c.dc, btn_make_ref(1, 16), nullptr, state, 3, 4, 27, 26, 1, BTN_DRAW_RESOLVE, nullptr);
        EXPECT_EQ(c.at(3, 4), kWhite);        // the rounded corner
        EXPECT_EQ(c.at(4, 4), kBlack);        // the frame
        EXPECT_EQ(c.at(4, 5), kBlack);        // the pressed shadow along the top
        EXPECT_EQ(c.at(3 + 16, 4 + 11), kBlack);   // inside the arrow, moved down-right
        EXPECT_EQ(c.at(3 + 8, 4 + 18), kWhite);
        EXPECT_EQ(c.at(2, 4), kBack);         // nothing outside the image
    }
}

struct TrackCase {
    const char* what;
    int state, mode;
    pf::POINT p;
    int want_state, want_changed;
    bool inside;
};

TEST_F(BtnTest, TheTrackerMovesTheStateByItsModeByte) {
    const pf::RECT r{10, 10, 50, 30};
    const TrackCase cases[] = {
        {"a press inside", 0, BTN_TRACK_PRESS, {20, 20}, 2, 1, true},
        {"a checked press inside", 4, BTN_TRACK_PRESS | BTN_TRACK_CHECKED, {20, 20}, 6, 1, true},
        {"hovering inside", 0, BTN_TRACK_HOVER, {20, 20}, 1, 1, true},
        {"hovering while checked", 4, BTN_TRACK_HOVER | BTN_TRACK_CHECKED, {20, 20}, 5, 1, true},
        {"a release inside counts", 2, 0, {20, 20}, 0, 1, true},
        {"a press outside stays up", 0, BTN_TRACK_PRESS, {5, 20}, 0, 0, false},
        {"leaving while pressed", 2, BTN_TRACK_PRESS, {60, 20}, 0, 1, false},
        {"leaving while checked", 6, BTN_TRACK_PRESS | BTN_TRACK_CHECKED, {60, 20}, 4, 1, false},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        int state = c.state, mode = c.mode | (c.inside ? 0 : BTN_TRACK_INSIDE);
        EXPECT_EQ(btn_track_control(btn_make_ref(1, 15), &state, &mode, c.p, r), c.want_changed);
        EXPECT_EQ(state, c.want_state);
        EXPECT_EQ((mode & BTN_TRACK_INSIDE) != 0, c.inside);
    }
}

TEST_F(BtnTest, StateSoundsGoToTheInstalledPlayerOnly) {
    // The built-in buttons have no sounds: nothing is handed over.
    static int calls = 0;
    btn_set_sound_player([](int, uint16_t, int, int) { ++calls; });
    int state = 0, mode = BTN_TRACK_PRESS | BTN_TRACK_SOUND;
    EXPECT_EQ(btn_track_control(btn_make_ref(1, 15), &state, &mode, {20, 20}, {10, 10, 50, 30}), 1);
    EXPECT_EQ(calls, 0);
    btn_set_sound_player(nullptr);
}

TEST_F(BtnTest, BuiltInButtonsHitAnywhereInTheirRectangle) {
    const pf::RECT r{10, 10, 50, 30};
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 15), 0, r, {10, 10}), 1);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 30), 0, r, {49, 29}), 1);   // even an empty one
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 15), 0, r, {50, 29}), 0);
    EXPECT_EQ(btn_hit_test(btn_make_ref(1, 15), 9, r, {20, 20}), 0);    // no such state
}

}  // namespace
