// OLE with OLE off: the stored form's offsets and lengths checked, its
// picture drawn, the stored form made again, byte-order conversion both
// ways, and record 153 of a PIG stream drawn from its picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "present/oleobj.h"
#include "present/pigutl.h"
#include "store/swap.h"
#include "testkit/pig.h"
#include "tests/present/paint/objfix.h"

namespace {

using namespace pf;

// A stored form with data {1, 2, 3, 4} and a 2 x 2 picture (top row red,
// green; bottom row blue, white) at bounds (0, 0, 20, 20), trigger 2.
std::vector<uint8_t> stored_form() {
    const std::vector<uint8_t> dib = tk::tk_dib_packed(2, 2, 24, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    std::vector<uint8_t> s(OLE_STORED_HEADER + 4 + dib.size(), 0);
    mem_put_u16(s.data() + 14, 20);
    mem_put_u16(s.data() + 16, 20);
    mem_put_u16(s.data() + 18, 2);
    mem_put_u16(s.data() + 20, 7);
    mem_put_u32(s.data() + 34, OLE_STORED_HEADER);
    mem_put_u32(s.data() + 38, 4);
    mem_put_u32(s.data() + 26, OLE_STORED_HEADER + 4);
    mem_put_u32(s.data() + 30, static_cast<uint32_t>(dib.size()));
    for (size_t i = 0; i < 4; ++i) s[OLE_STORED_HEADER + i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < dib.size(); ++i) s[OLE_STORED_HEADER + 4 + i] = dib[i];
    mem_put_u32(s.data(), static_cast<uint32_t>(s.size()));
    return s;
}

struct OleOff : objfix::ObjWorld {};

TEST_F(OleOff, OleStaysOff) {
    EXPECT_EQ(1, ole_start());
    EXPECT_EQ(0, ole_is_up());
    EXPECT_EQ(1, ole_open_document());
    EXPECT_EQ(1, ole_close_document());
}

TEST_F(OleOff, DamagedStoredFormsGiveNoObject) {
    const std::vector<uint8_t> good = stored_form();
    const uint32_t total = static_cast<uint32_t>(good.size());
    const struct {
        const char* what;
        int offset;
        uint32_t value;
    } rows[] = {
        {"total past the bytes", 0, total + 1},      {"total under the header", 0, 20},
        {"data past the total", 38, total},          {"data offset inside the header", 34, 10},
        {"data offset wraps", 34, 0xFFFFFFF0u},      {"picture past the total", 30, total},
        {"picture offset wraps", 26, 0xFFFFFFFFu},   {"picture offset in the header", 26, 4},
    };
    const int wrappers = ole_wrapper_count();
    for (const auto& row : rows) {
        std::vector<uint8_t> bad = good;
        mem_put_u32(bad.data() + row.offset, row.value);
        uint8_t rec[OLE_RECORD_SIZE];
        oleobj_init(rec, DOBJ_DRAWS);
        EXPECT_EQ(0, oleobj_load_record(bad.data(), bad.size(), rec)) << row.what;
        EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_WRAPPER)) << row.what;
        EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_PICTURE)) << row.what;
        EXPECT_EQ(wrappers, ole_wrapper_count()) << row.what;
    }
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS);
    EXPECT_EQ(0, oleobj_load_record(good.data(), 30, rec)) << "shorter than a header";
}

TEST_F(OleOff, TheStoredPictureIsDrawnAndStoredAgain) {
    const std::vector<uint8_t> form = stored_form();
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(1, oleobj_load_record(form.data(), form.size(), rec));
    EXPECT_EQ((Rect{0, 0, 20, 20}), dobj_get_rect(rec, DOBJ_OFF_BOUNDS));
    EXPECT_EQ(2, ole_get_trigger(rec));
    gdit::MemDc d(30, 30);
    objfix::draw_record(rec, d.dc, Rect{0, 0, 30, 30});
    EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 15, 2), RGB(0, 0xFF, 0));
    EXPECT_EQ(GetPixel(d.dc, 2, 15), RGB(0, 0, 0xFF));
    EXPECT_EQ(GetPixel(d.dc, 25, 25), RGB(255, 255, 255)) << "outside the bounds";
    DisplayMessage hit;
    hit.x = hit.y = 5;
    EXPECT_EQ(-1, dobj_send(rec, 1, &hit));
    EXPECT_EQ(rec, hit.argument);
    const MemHandle again = oleobj_make_stored(rec);
    ASSERT_NE(0u, again);
    const auto* p = static_cast<const uint8_t*>(mem_lock(again));
    EXPECT_EQ(form, std::vector<uint8_t>(p, p + mem_get_size(again))) << "the same bytes";
    mem_unlock(again);
    mem_free(again);
    dobj_send(rec, 12, nullptr);
    EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_WRAPPER));
    EXPECT_EQ(0u, oleobj_make_stored(rec)) << "no object, no stored form";
}

TEST_F(OleOff, SwapBothWaysGivesTheFormBack) {
    const std::vector<uint8_t> form = stored_form();
    std::vector<uint8_t> s = form;
    ASSERT_EQ(0, oleobj_swap(s.data(), s.size(), SWAP_TO_OTHER));
    EXPECT_EQ(swap_reverse_u32(static_cast<uint32_t>(form.size())), mem_get_u32(s.data()));
    const uint32_t pic = mem_get_u32(form.data() + 26);
    EXPECT_EQ(swap_reverse_u32(40), mem_get_u32(s.data() + pic)) << "the picture's header converted";
    EXPECT_EQ(0, std::memcmp(s.data() + OLE_STORED_HEADER, form.data() + OLE_STORED_HEADER, 4)) << "data untouched";
    ASSERT_EQ(0, oleobj_swap(s.data(), s.size(), SWAP_FROM_OTHER));
    EXPECT_EQ(form, s);
    // A picture past the form, or over its header (which would be converted
    // twice): nothing is changed.
    for (uint32_t offset : {static_cast<uint32_t>(form.size()), 0u, 4u}) {
        std::vector<uint8_t> bad = form;
        mem_put_u32(bad.data() + 26, offset);
        const std::vector<uint8_t> kept = bad;
        EXPECT_EQ(5000, oleobj_swap(bad.data(), bad.size(), SWAP_TO_OTHER)) << offset;
        EXPECT_EQ(kept, bad) << "nothing changed, offset " << offset;
    }
}

TEST_F(OleOff, Record153DrawsItsPicture) {
    const std::vector<uint8_t> form = stored_form();
    const std::vector<uint8_t> stream = tk::PigBuilder({0, 0, 40, 40}).ole({10, 10, 30, 30}, form).bytes();
    MemHandle block = mem_alloc_copy(stream.data(), static_cast<int32_t>(stream.size()));
    gdit::MemDc d(40, 40);
    const int wrappers = ole_wrapper_count();
    EXPECT_EQ(0, pig_draw_stream_into(block, 0, d.dc, 0, 0, 2, nullptr));
    EXPECT_EQ(GetPixel(d.dc, 12, 12), RGB(0xFF, 0, 0)) << "the picture at the record's rect";
    EXPECT_EQ(GetPixel(d.dc, 12, 25), RGB(0, 0, 0xFF));
    EXPECT_EQ(GetPixel(d.dc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(wrappers, ole_wrapper_count()) << "the object is freed after drawing";
    std::vector<uint8_t> bad = form;
    mem_put_u32(bad.data() + 38, 100000);
    const std::vector<uint8_t> damaged = tk::PigBuilder({0, 0, 40, 40}).ole({10, 10, 30, 30}, bad).bytes();
    MemHandle block2 = mem_alloc_copy(damaged.data(), static_cast<int32_t>(damaged.size()));
    EXPECT_EQ(PIG_ERR_NO_MEMORY, pig_draw_stream_into(block2, 0, d.dc, 0, 0, 2, nullptr)) << "no object: 4";
    mem_free(block);
    mem_free(block2);
}

}  // namespace
