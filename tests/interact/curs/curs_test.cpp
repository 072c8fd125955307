// Cursors over responses: a display object's own cursor wins, hidden and
// default cursors, the tracked-area table (positions, flags), the area
// cache, a returned call's erase kept pending for a cursor-enter
// response, curs_ref_of_icon, and module 18 saved, restored and checked.
#include "../../flow/registry/regfix.h"
#include "flow/exerase.h"
#include "interact/excurs.h"
#include "present/curs.h"
#include "store/exrec.h"

namespace kerntest {
namespace {

constexpr uint32_t kCursorKind = 60;
constexpr uint16_t kAsk = 8, kArea = 9, kHot = 10, kButton = 11, kPlain = 12;

// A test object that asks for built-in cursor 3 over its bounds (icon 2)
// or has no cursor of its own (others).
int32_t cursor_kind(uint8_t* r, int code, DisplayMessage* m) {
    if (code == EXCURS_MSG_MOUSE_OVER && m) {
        const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
        if (m->x < b.left || m->x >= b.right || m->y < b.top || m->y >= b.bottom) return 0;
        const bool own = (exobj_icon_of(r) & 0xFFFF) == 2;
        m->result = own ? 0 : 0xFFFFFFFFu;
        m->key = own ? 3 : 0;
        return 1;
    }
    return dobj_default_proc(r, code, m);
}

class Excurs : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        ASSERT_EQ(curs_init(), 1);
        ASSERT_EQ(excurs_register(), 0);
        dobj_set_handler(kCursorKind, cursor_kind);
    }
    void TearDown() override {
        ex_close_state();
        excurs_unregister();
        exk_set_services(nullptr);
        dobj_set_handler(kCursorKind, nullptr);
        curs_shutdown();
        Registry::TearDown();
    }
    // The icon shown with the next display number.
    void shown(uint16_t icon) {
        const int n = exseq_next_number();
        exdata_set_flags(id(icon), static_cast<uint16_t>((exdata_get_flags(id(icon)) & ~EXSEQ_FLAG_MASK) | n));
        make(icon, 0);
        number(icon, static_cast<int16_t>(n));
    }
    // Registry's tree, with Interaction 8 holding a click area 9, a hot
    // object 10 (cursor-enter), a push button 11 with cursor 55, and a
    // plain Calculation 12.
    void build_responses() {
        tk::IconTree t = tree();
        for (uint16_t n = 2; n <= 6; ++n) t.add(n, kDisplay, 1, 2, "Show " + std::to_string(n));
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        auto response = [&](uint16_t n, uint8_t type, std::vector<uint8_t> part) {
            tk::TreeIcon& r = calc(t, n, kAsk, "n := 1");
            r.response = type;
            r.response_part = std::move(part);
        };
        response(kArea, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
        response(kHot, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20});
        response(kButton, 7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 55});
        calc(t, kPlain, 1, "m := 1");
        start(t);
    }
};

TEST_F(Excurs, AnObjectsOwnCursorWinsOverNone) {
    build_responses();
    make(2, 0, DOBJ_LEVEL2, 0, {10, 10, 50, 50}, 0, kCursorKind);
    make(3, 5, DOBJ_LEVEL2, 0, {30, 30, 80, 80}, 0, kCursorKind);
    // Icon 3 lies on top but has no cursor of its own: it still answers,
    // so the walk stops there with the default.
    EXPECT_EQ(excurs_cursor_at(35, 35).kind, EXCURS_KIND_DEFAULT);
    EXPECT_EQ(excurs_cursor_at(15, 15), (CursRef{0, 3}));
    EXPECT_EQ(excurs_cursor_at(200, 200).kind, EXCURS_KIND_DEFAULT);
    const pf::POINT p{15, 15};
    EXPECT_EQ(excurs_update(&p, 1, 1), 0);
    EXPECT_EQ(excurs_shown_cursor(), (CursRef{0, 3}));
    EXPECT_EQ(curs_get_current(), (CursRef{0, 3}));
    const pf::POINT away{200, 200};
    excurs_update(&away, 1, 1);
    EXPECT_EQ(excurs_shown_cursor().kind, EXCURS_KIND_DEFAULT);
    EXPECT_EQ(curs_get_current(), curs_get_requested()) << "the piece's own cursor is back";
    excurs_hide_cursor();
    EXPECT_EQ(excurs_cursor_hidden(), 1);
    excurs_update(&away, 1, 1);
    EXPECT_EQ(excurs_cursor_hidden(), 0) << "moving shows a cursor again";
}

TEST_F(Excurs, ResponsesNameTheirCursors) {
    build_responses();
    EXPECT_EQ(curs_ref_of_icon(id(kButton)), (CursRef{1, (1 << 16) | 5}));
    EXPECT_EQ(curs_ref_of_icon(id(kArea)), (CursRef{0, 4}));
    EXPECT_EQ(curs_ref_of_icon(id(kPlain)), (CursRef{0, 0})) << "no response: the arrow";
    EXPECT_EQ(curs_ref_of_icon(0x7777), (CursRef{0, 0}));
    EXPECT_EQ(excurs_is_cursor_enter(id(kHot)), 1);
    EXPECT_EQ(excurs_is_cursor_enter(id(kArea)), 0);
    EXPECT_EQ(excurs_is_cursor_enter(id(kButton)), 0) << "only click areas and hot objects";
}

TEST_F(Excurs, TrackedAreasKeepTheirPlaceAndFlags) {
    build_responses();
    excurs_track_area(id(kArea), 1, EXCURS_SHOW_CURSOR);
    excurs_track_area(id(kHot), 1, EXCURS_ENTER);
    excurs_track_area(id(kButton), 99, EXCURS_SHOW_CURSOR | EXCURS_ENTER);
    ASSERT_EQ(excurs_area_count(), 3);
    NodeId r = 0;
    EXPECT_EQ(excurs_area_flags(1, &r), EXCURS_ENTER | EXCURS_TRACKING | EXCURS_ENABLED);
    EXPECT_EQ(r, id(kHot));
    excurs_area_flags(3, &r);
    EXPECT_EQ(r, id(kButton)) << "a position past the end appends";
    excurs_set_tracking(id(kArea), 0);
    excurs_set_enabled(id(kHot), 0);
    EXPECT_EQ(excurs_area_flags(2, nullptr), EXCURS_SHOW_CURSOR | EXCURS_ENABLED);
    EXPECT_EQ(excurs_area_flags(1, nullptr), EXCURS_ENTER | EXCURS_TRACKING);
    EXPECT_EQ(excurs_is_tracked(id(kArea)), 1);
    excurs_untrack_area(id(kArea));
    EXPECT_EQ(excurs_is_tracked(id(kArea)), 0);
    EXPECT_EQ(excurs_area_count(), 2);
    // Without the responses' areas nothing lies at a point yet.
    EXPECT_EQ(excurs_search(EXCURS_TRACKING, 5, 5), 0u);
}

TEST_F(Excurs, TheAreaCacheIsSortedByResponse) {
    build_responses();
    excurs_cache_area(id(kButton), pf::RECT{1, 2, 3, 4});
    excurs_cache_area(id(kArea), pf::RECT{5, 6, 7, 8});
    excurs_cache_area(id(kButton), pf::RECT{9, 9, 19, 19});
    pf::RECT got{};
    ASSERT_EQ(excurs_cached_area(id(kButton), &got), 1);
    EXPECT_EQ(got.right, 19) << "a second cache replaces the first";
    ASSERT_EQ(excurs_cached_area(id(kArea), &got), 1);
    EXPECT_EQ(got.left, 5);
    excurs_forget_area(id(kArea));
    EXPECT_EQ(excurs_cached_area(id(kArea), &got), 0);
}

TEST_F(Excurs, AReturnedCallsEraseStaysPendingForACursorEnterResponse) {
    build_responses();
    int refreshed = 0;
    static int* counter = nullptr;
    counter = &refreshed;
    ExkServices k;
    k.refresh_response_cursors = [] { ++*counter; };
    exk_set_services(&k);
    ASSERT_EQ(exerase_get_erase_mode(id(kHot)), 0);
    shown(kArea);
    exk_after_call(id(kArea));
    EXPECT_FALSE(exobj_exists(id(kArea), 0)) << "not a cursor-enter response: erased at once";
    EXPECT_EQ(refreshed, 0);
    shown(kHot);
    exk_after_call(id(kHot));
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(exobj_exists(id(kHot), 0)) << "kept until the mouse leaves";
    exk_run_pending_erase();
    EXPECT_FALSE(exobj_exists(id(kHot), 0));
}

TEST_F(Excurs, SavedTablesComeBackAndBadOnesAreRefused) {
    build_responses();
    excurs_track_area(id(kArea), 1, EXCURS_SHOW_CURSOR);
    excurs_track_area(id(kHot), 2, EXCURS_ENTER);
    excurs_cache_area(id(kArea), pf::RECT{5, 6, 7, 8});
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state_size = EXCURS_STATE_SIZE;
    uint8_t saved[EXCURS_STATE_SIZE] = {};
    m.operation = EXOP_SAVE;
    m.state = saved;
    ASSERT_EQ(excurs_state(&m), 0);
    EXPECT_EQ(mem_get_u16(saved + 18), 2);
    EXPECT_EQ(mem_get_u16(saved + 22), 1);
    excurs_untrack_area(id(kArea));
    excurs_forget_area(id(kArea));
    saved[3] = 0x5A;   // the reserved bytes travel unchanged
    m.operation = EXOP_RESTORE;
    ASSERT_EQ(excurs_state(&m), 0);
    EXPECT_EQ(excurs_area_count(), 2);
    uint8_t again[EXCURS_STATE_SIZE] = {};
    m.operation = EXOP_SAVE;
    m.state = again;
    ASSERT_EQ(excurs_state(&m), 0);
    EXPECT_EQ(again[3], 0x5A);
    m.operation = EXOP_RESTORE;
    m.state = saved;
    pf::RECT got{};
    EXPECT_EQ(excurs_cached_area(id(kArea), &got), 1);
    // Counts that do not match their records, and a short block, are refused.
    uint8_t bad[EXCURS_STATE_SIZE];
    std::copy(saved, saved + EXCURS_STATE_SIZE, bad);
    mem_put_u16(bad + 18, 3);
    m.state = bad;
    EXPECT_EQ(excurs_state(&m), EX_ERR_STATE_SIZE);
    // A block naming no record is refused even with nothing in it: a save
    // into record 0 would keep nothing.
    std::fill(bad, bad + EXCURS_STATE_SIZE, 0);
    EXPECT_EQ(excurs_state(&m), EX_ERR_STATE_SIZE);
    m.state = saved;
    m.state_size = 20;
    EXPECT_EQ(excurs_state(&m), EX_ERR_STATE_SIZE);
    // An element naming no response is dropped on restore.
    uint8_t e[EXCURS_AREA_SIZE * 2];
    mem_put_u16(e, EXCURS_TRACKING);
    mem_put_u32(e + 2, id(kPlain));
    mem_put_u32(e + 6, id(kAsk));
    mem_put_u16(e + 10, EXCURS_TRACKING);
    mem_put_u32(e + 12, id(kArea));
    mem_put_u32(e + 16, id(kAsk));
    MemHandle h = mem_alloc_copy(e, sizeof e);
    ASSERT_EQ(exrec_store_record(mem_get_u16(saved + 16), h, sizeof e), 0);
    exrec_release_record(mem_get_u16(saved + 16));
    m.state_size = EXCURS_STATE_SIZE;
    ASSERT_EQ(excurs_state(&m), 0);
    ASSERT_EQ(excurs_area_count(), 1);
    NodeId r = 0;
    excurs_area_flags(1, &r);
    EXPECT_EQ(r, id(kArea));
}

}  // namespace
}  // namespace kerntest

namespace kerntest {
namespace {

// With the record file already closed (the run ends after a failed save)
// a save keeps nothing and leaves no block behind.
TEST_F(Excurs, ASaveWithNoRecordFileLeavesNoBlockBehind) {
    build_responses();
    excurs_track_area(id(kArea), 1, EXCURS_SHOW_CURSOR);
    excurs_cache_area(id(kArea), pf::RECT{5, 6, 7, 8});
    exrec_close();
    ASSERT_EQ(exrec_slot(), 0);
    const int32_t before = mem_live_blocks();
    ModuleStateMessage m;
    uint8_t saved[EXCURS_STATE_SIZE] = {};
    m.operation = EXOP_SAVE;
    m.state_size = EXCURS_STATE_SIZE;
    m.state = saved;
    ASSERT_EQ(excurs_state(&m), 0);
    EXPECT_EQ(mem_live_blocks(), before);
    EXPECT_EQ(mem_get_u16(saved + 18), 1);
}

}  // namespace
}  // namespace kerntest
