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
#include "tests/common/golden.h"
#include "tests/present/paint/objfix.h"

namespace {

using namespace pf;

// A stored form with data {1, 2, 3, 4} and a 2 x 2 picture (top row red,
// green; bottom row blue, white) at bounds (0, 0, 20, 20), trigger 2.
std::vector<uint8_t> stored_form() {
    // Lays the form out as header, 4 data bytes, then picture. The fields at 34 and 38 place the
    // data, those at 26 and 30 the picture, and the one at 0 holds the total. The tests below
    // damage these same offsets one at a time.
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
    // Starting answers 1 although OLE does not come up, so a caller has to ask ole_is_up and not
    // go by this answer.
    EXPECT_EQ(1, ole_start());
    EXPECT_EQ(0, ole_is_up());
    EXPECT_EQ(1, ole_open_document());
    EXPECT_EQ(1, ole_close_document());
}

TEST_F(OleOff, DamagedStoredFormsGiveNoObject) {
    const std::vector<uint8_t> good = stored_form();
    const uint32_t total = static_cast<uint32_t>(good.size());
    // Each row replaces one 32-bit header field and leaves the rest sound. The wrapping rows
    // matter because offset + length may overflow: 0xFFFFFFFF plus a picture length of n comes to
    // n - 1 in 32 bits, which would look like a place inside the form.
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
    // Taken before the loop, so a wrapper left behind by any refused form shows up as a higher
    // count.
    const int wrappers = ole_wrapper_count();
    for (const auto& row : rows) {
        std::vector<uint8_t> bad = good;
        mem_put_u32(bad.data() + row.offset, row.value);
        uint8_t rec[OLE_RECORD_SIZE];
        oleobj_init(rec, DOBJ_DRAWS);
        EXPECT_EQ(0, oleobj_load_record(bad.data(), bad.size(), rec)) << row.what;
        // A refused form must leave both handles at 0, since a later free or draw of the record
        // would go by them.
        EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_WRAPPER)) << row.what;
        EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_PICTURE)) << row.what;
        EXPECT_EQ(wrappers, ole_wrapper_count()) << row.what;
    }
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS);
    // The form itself is sound and 30 is the byte count passed, so the length given decides and
    // not what the header claims.
    EXPECT_EQ(0, oleobj_load_record(good.data(), 30, rec)) << "shorter than a header";
}

TEST_F(OleOff, TheStoredPictureIsDrawnAndStoredAgain) {
    const std::vector<uint8_t> form = stored_form();
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(1, oleobj_load_record(form.data(), form.size(), rec));
    // The bounds come from the stored form: its words at 14 and 16 are the right and bottom edges,
    // 20 each, and the word at 18 is the trigger.
    EXPECT_EQ((Rect{0, 0, 20, 20}), dobj_get_rect(rec, DOBJ_OFF_BOUNDS));
    EXPECT_EQ(2, ole_get_trigger(rec));
    gdit::MemDc d(30, 30);
    objfix::draw_record(rec, d.dc, Rect{0, 0, 30, 30});
    EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 15, 2), RGB(0, 0xFF, 0));
    EXPECT_EQ(GetPixel(d.dc, 2, 15), RGB(0, 0, 0xFF));
    EXPECT_EQ(GetPixel(d.dc, 25, 25), RGB(255, 255, 255)) << "outside the bounds";
    // The 2 x 2 picture stretched over its 20 x 20 bounds: four 10 x 10
    // squares, red and green above, blue and white below.
    golden::check(objfix::surface_of(d.dc, 30, 30), std::string(L6_TEST_DATA) + "/ole_stored.png", L6_BIN_DIR);
    // Code 1 is the hit test. At (5, 5), inside the bounds, it answers -1 and puts the record that
    // was hit into the message's argument.
    DisplayMessage hit;
    hit.x = hit.y = 5;
    EXPECT_EQ(-1, dobj_send(rec, 1, &hit));
    EXPECT_EQ(rec, hit.argument);
    // Makes a new block that the test has to free. Comparing it whole with the form covers the
    // header fields and the padding of the picture's rows as well as the data.
    const MemHandle again = oleobj_make_stored(rec);
    ASSERT_NE(0u, again);
    const auto* p = static_cast<const uint8_t*>(mem_lock(again));
    EXPECT_EQ(form, std::vector<uint8_t>(p, p + mem_get_size(again))) << "the same bytes";
    mem_unlock(again);
    mem_free(again);
    // Freeing clears the wrapper handle in the record, and that is what makes the next call answer
    // 0 instead of using a freed object.
    dobj_send(rec, 12, nullptr);
    EXPECT_EQ(0u, mem_get_u32(rec + OLE_REC_WRAPPER));
    EXPECT_EQ(0u, oleobj_make_stored(rec)) << "no object, no stored form";
}

TEST_F(OleOff, APictureWithADamagedHeaderDrawsNothing) {
    const std::vector<uint8_t> good = stored_form();
    // The picture's place is read from the header, so the row offsets below count from the start
    // of its bitmap header.
    const uint32_t pic = mem_get_u32(good.data() + 26);
    const struct {
        int offset;
        // In a BITMAPINFOHEADER, 4 is the width, 8 the height, 12 the planes and 14 the bits per
        // pixel. The height 0x80000000 is the one negative value whose sign cannot be turned in 32
        // bits, and the width 0xFFFFFFFF reads as -1.
        uint32_t value;
    } rows[] = {{8, 0x80000000u}, {4, 0}, {4, 0xFFFFFFFFu}, {14, 3}, {12, 2}};
    for (const auto& row : rows) {
        std::vector<uint8_t> form = good;
        // Planes and bit count are 16-bit neighbours, so a 32-bit write at 12 would also change
        // the bit count, and one at 14 would run into the field after it.
        if (row.offset == 14 || row.offset == 12) mem_put_u16(form.data() + pic + row.offset, static_cast<uint16_t>(row.value));
        else mem_put_u32(form.data() + pic + row.offset, row.value);
        uint8_t rec[OLE_RECORD_SIZE];
        oleobj_init(rec, DOBJ_DRAWS);
        // Loading still succeeds, because the offsets and lengths are sound. The bitmap header is
        // judged when the picture is drawn.
        ASSERT_EQ(1, oleobj_load_record(form.data(), form.size(), rec));
        gdit::MemDc d(30, 30);
        EXPECT_EQ(0, ole_draw_object(rec, d.dc, Rect{0, 0, 20, 20})) << "field at " << row.offset;
        EXPECT_EQ(GetPixel(d.dc, 5, 5), RGB(255, 255, 255));
        // The load did make an object, so each round has to free it even though nothing was drawn.
        ole_free_object(rec);
    }
}

TEST_F(OleOff, SwapBothWaysGivesTheFormBack) {
    const std::vector<uint8_t> form = stored_form();
    std::vector<uint8_t> s = form;
    ASSERT_EQ(0, oleobj_swap(s.data(), s.size(), SWAP_TO_OTHER));
    EXPECT_EQ(swap_reverse_u32(static_cast<uint32_t>(form.size())), mem_get_u32(s.data()));
    // Read from the untouched form, because the same field in s has already had its bytes
    // reversed.
    const uint32_t pic = mem_get_u32(form.data() + 26);
    // 40 is the size of a BITMAPINFOHEADER, which is the first field of the picture.
    EXPECT_EQ(swap_reverse_u32(40), mem_get_u32(s.data() + pic)) << "the picture's header converted";
    // The 4 data bytes are opaque to the conversion and stay in their order, while the numbers in
    // both headers are reversed.
    EXPECT_EQ(0, std::memcmp(s.data() + OLE_STORED_HEADER, form.data() + OLE_STORED_HEADER, 4)) << "data untouched";
    ASSERT_EQ(0, oleobj_swap(s.data(), s.size(), SWAP_FROM_OTHER));
    EXPECT_EQ(form, s);
    // A picture past the form, or over its header (which would be converted
    // twice): nothing is changed.
    for (uint32_t offset : {static_cast<uint32_t>(form.size()), 0u, 4u}) {
        std::vector<uint8_t> bad = form;
        mem_put_u32(bad.data() + 26, offset);
        // The comparison is with the damaged form itself, to show that the refusal comes before
        // the first byte is converted. A form half converted could be read in neither order.
        const std::vector<uint8_t> kept = bad;
        EXPECT_EQ(5000, oleobj_swap(bad.data(), bad.size(), SWAP_TO_OTHER)) << offset;
        EXPECT_EQ(kept, bad) << "nothing changed, offset " << offset;
    }
}

TEST_F(OleOff, Record153DrawsItsPicture) {
    const std::vector<uint8_t> form = stored_form();
    // The record's rect is (10, 10, 30, 30), while the form's own bounds are (0, 0, 20, 20). The
    // record's rect wins: red covers 10 to 20 both ways, blue starts at y = 20, and (5, 5) stays
    // white.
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
    // A data length of 100000 runs past the form, so no object is made and the drawing answers
    // with an error.
    mem_put_u32(bad.data() + 38, 100000);
    const std::vector<uint8_t> damaged = tk::PigBuilder({0, 0, 40, 40}).ole({10, 10, 30, 30}, bad).bytes();
    MemHandle block2 = mem_alloc_copy(damaged.data(), static_cast<int32_t>(damaged.size()));
    EXPECT_EQ(PIG_ERR_NO_MEMORY, pig_draw_stream_into(block2, 0, d.dc, 0, 0, 2, nullptr)) << "no object: 4";
    // Drawing leaves the stream blocks with the caller, who frees them here.
    mem_free(block);
    mem_free(block2);
}

TEST_F(OleOff, EveryCallAnswersAsOleOff) {
    const std::vector<uint8_t> form = stored_form();
    // One record holds an object and the other has none, so each call is tried on both and its two
    // answers are kept side by side.
    uint8_t with[OLE_RECORD_SIZE], without[OLE_RECORD_SIZE];
    oleobj_init(with, DOBJ_DRAWS | DOBJ_LEVEL8);
    oleobj_init(without, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(1, oleobj_load_record(form.data(), form.size(), with));
    // The buffer starts with text in it, so a call that ought to clear it can be told from one
    // that leaves it alone. Rows that take text add 10 when any is left.
    char verb[16] = "x";
    uint8_t settings[OLE_SETTINGS_SIZE] = {};
    MSG key{};
    // Starts at 1 because ole_palette_changed has to clear it. Its row adds the flag to the
    // answer, so 0 is reached when both are 0.
    int handled = 1;
    struct Row {
        const char* call;
        // One signature for all rows, so that lambdas without captures fit a plain function
        // pointer. Each takes what it needs and ignores the rest.
        int (*answer)(uint8_t* r, char* verb, uint8_t* settings, MSG* key, int* handled);
        int with, without;
    };
    // The order of the rows matters, since they share one record. The trigger is set to 3 before
    // it is read back as 3, and the settings are fetched before the same bytes are written again.
    // For ole_get_trigger_verb the 1 means success with empty text; with text it would be 11.
    const Row rows[] = {
        {"ole_start", [](uint8_t*, char*, uint8_t*, MSG*, int*) { return ole_start(); }, 1, 1},
        {"ole_is_up", [](uint8_t*, char*, uint8_t*, MSG*, int*) { return ole_is_up(); }, 0, 0},
        {"ole_is_active", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_is_active(r); }, 0, 0},
        {"ole_is_in_place_active", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_is_in_place_active(r); }, 0, 0},
        {"ole_focus_active", [](uint8_t*, char*, uint8_t*, MSG*, int*) { return ole_focus_active(); }, 0, 0},
        {"ole_get_verb_count", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_get_verb_count(r); }, 0, 0},
        {"ole_get_verb_name", [](uint8_t* r, char* v, uint8_t*, MSG*, int*) { return ole_get_verb_name(r, 1, v, 16, 1) + (v[0] ? 10 : 0); }, 0, 0},
        {"ole_do_verb", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_do_verb(r, 1); }, 1, 0},
        {"ole_do_verb_by_name", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_do_verb_by_name(r, "Edit"); }, 1, 0},
        {"ole_do_default_verb", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_do_default_verb(r); }, 1, 0},
        {"ole_set_auto_update", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_set_auto_update(r, 1); }, 1, 0},
        {"ole_deactivate_object", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_deactivate_object(r); }, 1, 0},
        {"ole_set_iconic", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_set_iconic(r, 1); }, 1, 0},
        {"ole_set_trigger", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_set_trigger(r, 3); }, 1, 0},
        {"ole_get_trigger", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_get_trigger(r); }, 3, 0},
        {"ole_set_trigger_verb", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_set_trigger_verb(r, "Open"); }, 1, 0},
        {"ole_get_trigger_verb", [](uint8_t* r, char* v, uint8_t*, MSG*, int*) { return ole_get_trigger_verb(r, v, 16) + (v[0] ? 10 : 0); }, 1, 0},
        {"ole_get_settings", [](uint8_t* r, char*, uint8_t* s, MSG*, int*) { return ole_get_settings(r, s); }, 1, 0},
        {"ole_set_settings", [](uint8_t* r, char*, uint8_t* s, MSG*, int*) { return ole_set_settings(r, s); }, 1, 0},
        {"ole_create_palette", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return static_cast<int>(ole_create_palette(r)); }, 0, 0},
        {"ole_get_object_interface", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_get_object_interface(r) ? 1 : 0; }, 0, 0},
        {"ole_is_shown", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_is_shown(r); }, 1, 0},
        {"ole_palette_changed", [](uint8_t*, char*, uint8_t*, MSG*, int* h) { return ole_palette_changed(0, WM_PALETTECHANGED, 0, 0, h) + *h; }, 0, 0},
        {"ole_translate_accelerator", [](uint8_t*, char*, uint8_t*, MSG* k, int*) { return ole_translate_accelerator(k); }, 0, 0},
        {"ole_invalidate", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_invalidate(r); }, 1, 0},
        {"ole_set_display_rect", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_set_display_rect(r, Rect{2, 2, 22, 22}); }, 1, 0},
        {"ole_update_now", [](uint8_t* r, char*, uint8_t*, MSG*, int*) { return ole_update_now(r); }, 1, 0},
        {"ole_open_document", [](uint8_t*, char*, uint8_t*, MSG*, int*) { return ole_open_document(); }, 1, 1},
        {"ole_close_document", [](uint8_t*, char*, uint8_t*, MSG*, int*) { return ole_close_document(); }, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // The record with the object goes first in every row, and the shared buffers carry over
        // from there to the call without one.
        EXPECT_EQ(row.answer(with, verb, settings, &key, &handled), row.with);
        EXPECT_EQ(row.answer(without, verb, settings, &key, &handled), row.without);
    }
    // The calls that answer nothing change nothing either.
    ole_show_active();
    // These calls have no answer to compare, so the bounds are checked after them. They must still
    // be what the ole_set_display_rect row left, (2, 2, 22, 22).
    ole_on_in_place_activation(with, 1);
    ole_fit_extent(with);
    ole_stop();
    ole_delete_palette(0);
    EXPECT_EQ((Rect{2, 2, 22, 22}), dobj_get_rect(with, DOBJ_OFF_BOUNDS));
    ole_free_object(with);
}

TEST_F(OleOff, UpdatingMarksTheObjectAndSettingsRoundTrip) {
    const std::vector<uint8_t> form = stored_form();
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(1, oleobj_load_record(form.data(), form.size(), rec));
    // The erase list is zeroed first, so a handle found there afterwards comes from the update.
    mem_put_u16(rec + DOBJ_OFF_ERASE, 0);
    EXPECT_EQ(1, ole_update_now(rec));
    EXPECT_NE(0, mem_get_u16(rec + DOBJ_OFF_ERASE)) << "message 8 marked its area for erasing";
    // Four 16-bit values, low byte first: trigger 5, verb -1, companion 1 and iconic 1. They
    // differ from what a reset leaves, so settings that were never stored would not pass.
    uint8_t in[OLE_SETTINGS_SIZE] = {5, 0, 0xFF, 0xFF, 1, 0, 1, 0}, out[OLE_SETTINGS_SIZE] = {};
    EXPECT_EQ(1, ole_set_settings(rec, in));
    EXPECT_EQ(1, ole_get_settings(rec, out));
    EXPECT_EQ(0, std::memcmp(in, out, sizeof in));
    // The settings are kept in the record as well as behind the wrapper, and the two must agree
    // after a set.
    EXPECT_EQ(0, std::memcmp(in, rec + OLE_REC_SETTINGS, sizeof in)) << "the record's own copy";
    EXPECT_EQ(5, ole_get_trigger(rec));
    ole_free_object(rec);
    // A writable array and not a pointer to a literal, because the marks are stripped in place.
    // Both & signs and the part in parentheses go, while the space before the parenthesis stays.
    char text[] = "&Edit (in place)&";
    ole_strip_menu_marks(text);
    EXPECT_STREQ(text, "Edit ");
}

TEST_F(OleOff, TheStoredKindKeepsItsBlockAndSettings) {
    const uint8_t bytes[] = {9, 8, 7};
    MemHandle block = mem_alloc_copy(bytes, 3);
    const int before = ole_wrapper_count();
    const uint32_t id = oleobj_create_stored(block);
    // The original block is freed before the object is asked to save, so the bytes that come back
    // must be from a copy the object made for itself.
    mem_free(block);
    ASSERT_NE(0u, id);
    EXPECT_EQ(before + 1, ole_wrapper_count());
    const OleStoredKind* kind = ole_stored_kind();
    // Saving hands out a new block each time, and the test frees it. The object's own bytes stay
    // with the object.
    MemHandle saved = kind->save(id);
    ASSERT_NE(0u, saved);
    EXPECT_EQ(3, mem_get_size(saved));
    EXPECT_EQ(0, std::memcmp(mem_lock(saved), bytes, 3));
    mem_unlock(saved);
    mem_free(saved);
    EXPECT_EQ(1, kind->set_iconic(id, 1));
    EXPECT_EQ(0, kind->set_iconic_flag(id, 0));
    // The answer is the flag brought down to 0 or 1, so 7 comes back as 1.
    EXPECT_EQ(1, kind->set_iconic_flag(id, 7));
    // A record holding the wrapper shows what reset leaves.
    uint8_t rec[OLE_RECORD_SIZE];
    oleobj_init(rec, DOBJ_DRAWS);
    // The stored kind works on wrapper ids, but settings are read through a record. Putting the id
    // into a bare record links the two, and it also makes the record the one to free the wrapper.
    mem_put_u32(rec + OLE_REC_WRAPPER, id);
    kind->reset(id);
    uint8_t s[OLE_SETTINGS_SIZE];
    ASSERT_EQ(1, ole_get_settings(rec, s));
    // As 16-bit values: trigger 0, verb 0xFFFF, which is -1, companion 1 and iconic 0. The iconic
    // flag was set to 7 just before, so its 0 shows that the reset did its work.
    const uint8_t reset[OLE_SETTINGS_SIZE] = {0, 0, 0xFF, 0xFF, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(s, reset, sizeof s)) << "verb -1, companion 1, trigger and iconic 0";
    MemHandle empty = kind->save(id);
    EXPECT_EQ(0, mem_get_size(empty) > 8 ? 1 : 0) << "no stored block after reset";
    mem_free(empty);
    // Freeing through the record releases the wrapper made by oleobj_create_stored, which brings
    // the count back to where it began.
    ole_free_object(rec);
    EXPECT_EQ(before, ole_wrapper_count());
}

}  // namespace
