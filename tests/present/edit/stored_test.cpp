// Stored text records: the bytes packing writes, ranges and pending
// styles, reading them back with their lines or laid out again, the other
// byte order, version 9, and records that are damaged.
#include <cstring>
#include <string>
#include <vector>

#include "edfix.h"
#include "present/edpack.h"
#include "store/swap.h"
#include "testkit/storedtext.h"

namespace {

using namespace edfix;

// Turns edit records into stored bytes and back, and compares the result with bytes written out by
// hand or built field by field by the test kit. A record in this machine's byte order can be
// unpacked straight away; one in the other order must first be swapped in place, inside a scope
// that sets the direction. Unpacking gives a handle, or 0 for bytes it refuses. Records that the
// helper unpacks go on the same list as those a test creates directly.
class StoredText : public EditTest {
protected:
    std::vector<uint8_t> pack(EdHandle h, int start, int end) {
        int32_t size = 0;
        // The packed block belongs to the caller: the bytes are copied while it is locked, then it
        // is unlocked and freed, in that order.
        MemHandle b = ed_pack(h, start, end, &size);
        EXPECT_NE(b, 0u);
        const auto* p = static_cast<const uint8_t*>(mem_lock(b));
        std::vector<uint8_t> out(p, p + size);
        mem_unlock(b);
        mem_free(b);
        return out;
    }
    // Takes its own copy of the bytes, so a caller can still compare with them afterwards. A 0
    // handle stays off the list.
    EdHandle unpack(std::vector<uint8_t> bytes) {
        EdHandle h = ed_unpack_record(bytes.data(), static_cast<int32_t>(bytes.size()), kFile, 0);
        if (h) made.push_back(h);
        return h;
    }
    void add_mark(EdHandle h, int start, int end, uint8_t kind, uint32_t data) {
        EdMarkEntry m;
        m.start = static_cast<int16_t>(start);
        m.end = static_cast<int16_t>(end);
        m.kind = kind;
        m.data = data;
        ed_add_mark(h, &m);
    }
};

// The tests read these sizes from the header with it: runs at 26, text at 38, lines at 60 and
// marks at 64.
uint32_t u32at(const std::vector<uint8_t>& b, size_t at) { return mem_get_u32(b.data() + at); }

TEST_F(StoredText, APackedRangeHasTheseBytes) {
    const pf::RECT r = rect(0, 0, 200, 100);
    EdHandle h = ed_create(&r, &r, kFile, 0);
    made.push_back(h);
    ed_insert_text(h, "hello world", 11);
    EditRecord* rec = ed_record(h);
    rec->runs.push_back(EdRun{6, 0, 3, 0});
    // Cut to the range 2 to 9 and made relative, this mark is stored as 2 to 6. The next one ends
    // at 2, where the range begins, so it is left out.
    add_mark(h, 4, 8, ED_MARK_KIND_TARGET, 9);
    add_mark(h, 0, 2, ED_MARK_KIND_RANGE, 0xFF);
    const std::vector<uint8_t> want = {
        10, 0, 0, 0,                                   // version
        0, 0, 0, 0, 200, 0, 100, 0,                    // view
        0, 0, 0, 0, 200, 0, 100, 0,                    // layout
        0, 0, 0x00, 0x70, 4, 0,                        // reserved, spacing, mode
        18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // runs size, reserved
        7, 0, 0, 0,                                    // text size
        0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0,               // background, reserved, frame
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  // scroll: added, present, position; option; reserved
        0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,           // lines, marks, part 4
        1, 1, 0, 0,                                    // origin, flags (ASCII only), rendering
        8, 0,                                          // run entry size
        0, 0, 0, 0, 2, 0, 0, 0,                        // run from before the range, at 0
        4, 0, 0, 0, 3, 0, 0, 0,                        // run at 6, relative
        2, 0, 6, 0, 9, 0, 0, 0, 2, 0,                  // mark cut to the range
        'l', 'l', 'o', ' ', 'w', 'o', 'r',
    };
    EXPECT_EQ(pack(h, 2, 9), want);
}

TEST_F(StoredText, AnEmptyRangeKeepsOnlyItsRunAndNoLines) {
    EdHandle h = make("0123456789");
    ed_record(h)->runs = {EdRun{0, 0, 2, 0}, EdRun{3, 0, 4, 0}, EdRun{8, 0, 6, 0}};
    // One mark ends at 5 and the other begins there, so each touches the empty range without
    // overlapping it.
    add_mark(h, 2, 5, ED_MARK_KIND_STYLE, 4);
    add_mark(h, 5, 6, ED_MARK_KIND_STYLE, 4);
    const std::vector<uint8_t> b = pack(h, 5, 5);
    EXPECT_EQ(u32at(b, 38), 0u) << "no text";
    // The part is a 2 byte entry size and one 8 byte run. The style lies 4 bytes into the run,
    // hence the 6 after the header.
    EXPECT_EQ(u32at(b, 26), 2u + 8u) << "the run holding 5 only";
    EXPECT_EQ(mem_get_u16(b.data() + ED_STORED_HEADER + 6), 4) << "its style";
    EXPECT_EQ(u32at(b, 60), 0u) << "no lines";
    EXPECT_EQ(u32at(b, 64), 0u) << "no mark overlaps an empty range";
}

TEST_F(StoredText, APendingStyleTravelsWithAnEmptyText) {
    tk::TkStyle bold = style(3, 1);
    bold.given |= 0x01;
    bold.face = 0x01;
    load_styles({style(1, 1), style(2, 1), bold}, {12});
    EdHandle h = make("");
    EditRecord* r = ed_record(h);
    set_add(r->pending, 3);
    r->pending_set = 1;
    const std::vector<uint8_t> b = pack(h, 0, 0);
    ASSERT_EQ(u32at(b, 64), 10u);
    // The parts follow the header in a fixed order, runs, lines, marks, so the marks start after
    // the sizes of the first two.
    const uint8_t* mark = b.data() + ED_STORED_HEADER + u32at(b, 26) + u32at(b, 60);
    // With no text to hold it, the pending style is stored as a style mark from 0 to 0 whose data
    // is the style's number, 3.
    EXPECT_EQ(mem_get_u16(mark), 0);
    EXPECT_EQ(mem_get_u16(mark + 2), 0);
    EXPECT_EQ(mem_get_u32(mark + 4), 3u);
    EXPECT_EQ(mark[8], ED_MARK_KIND_STYLE);
    const uint16_t run_style = mem_get_u16(b.data() + ED_STORED_HEADER + 6);
    EXPECT_EQ(txt_style_face(run_style, kFile) & 1, 1) << "the run's style is bold";
    EdHandle back = unpack(b);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(ed_record(back)->pending_set, 1);
    EXPECT_EQ(set_contains(ed_record(back)->pending, 3), 1);
    // Reading turns the 0 to 0 mark back into the pending style, so it doesn't stay on as a mark.
    EXPECT_EQ(ed_record(back)->marks.size(), 0u);
}

TEST_F(StoredText, AWholeTextKeepsItsLinesAndRoundTrips) {
    load_styles({style(1, 1), style(2, 1)}, {12});
    EdHandle h = make("one\rtwo three\rfour", 80);
    add_mark(h, 4, 7, ED_MARK_KIND_EXPRESSION, 1100);
    ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    const std::vector<uint8_t> b = pack(h, 0, ed_get_length(h));
    const EditRecord* r = ed_record(h);
    // Each line entry takes 8 bytes, and the closing entry after the last line is stored too.
    EXPECT_EQ(u32at(b, 60), 8u * r->lines.size());
    EdHandle back = unpack(b);
    ASSERT_NE(back, 0u);
    const EditRecord* q = ed_record(back);
    EXPECT_EQ(q->first_dirty, ED_DIRTY_NONE) << "shown without laying out again";
    ASSERT_EQ(q->lines.size(), r->lines.size());
    for (size_t i = 0; i < q->lines.size(); ++i) {
        EXPECT_EQ(q->lines[i].first, r->lines[i].first);
        EXPECT_EQ(q->lines[i].top, r->lines[i].top);
        EXPECT_EQ(q->lines[i].baseline, r->lines[i].baseline);
    }
    EXPECT_EQ(q->text, r->text);
    ASSERT_EQ(q->marks.size(), 1u);
    EXPECT_EQ(q->marks[0].data, 1100u);
    EXPECT_EQ(pack(back, 0, ed_get_length(back)), b) << "a second round trip writes the same bytes";
}

TEST_F(StoredText, AnEmptyLinePartIsLaidOut) {
    load_styles({style(1, 1), style(2, 1)}, {12});
    tk::TkStoredText t;
    t.text = "first\rsecond";
    EdHandle h = unpack(tk::tk_stored_text(t, false));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ed_record(h)->first_dirty, ED_DIRTY_ALL);
    // A 0 is enough for the fifth argument: ED_DIRTY_ALL from unpacking already asks for the whole
    // text.
    ed_recalc_layout(h, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(ed_record(h)->line_count(), 2);
    // From another platform, without its own metrics: laid out at once.
    t.origin = 2;
    // This table says one line and a closing entry, all at 0, which doesn't match the two lines of
    // the text. A count of 2 after unpacking shows that the stored lines were dropped and laid out
    // again.
    t.lines = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    EdHandle other = unpack(tk::tk_stored_text(t, false));
    ASSERT_NE(other, 0u);
    EXPECT_EQ(ed_record(other)->first_dirty, ED_DIRTY_NONE);
    EXPECT_EQ(ed_record(other)->line_count(), 2);
}

TEST_F(StoredText, TheOtherByteOrderReadsAlike) {
    tk::TkStoredText t;
    t.view = {10, 20, 210, 120};
    t.layout = {10, -30, 210, 32000};
    t.text = "ab\rcd";
    t.runs = {{0, 0, 2, 0}, {3, -2, 5, 1}};
    t.lines = {{0, 20, 10, 32}, {3, 36, 10, 48}, {5, 52, 10, 52}};
    // The bytes of 0x11223344 all differ, so a swap of the wrong size shows in the comparison.
    t.marks = {{0, 2, 0x00020003, 2}, {3, 5, 0x11223344, 3}};
    t.scroll = true;
    t.added_height = -40;
    t.position = 12;
    std::vector<uint8_t> foreign = tk::tk_stored_text(t, true);
    const std::vector<uint8_t> native = tk::tk_stored_text(t, false);
    {
        SwapScope scope(SWAP_FROM_OTHER);
        int32_t parts = 0;
        ASSERT_EQ(ed_swap_stored_text(foreign.data(), static_cast<int32_t>(foreign.size()), 1, &parts), 0);
        EXPECT_EQ(parts, static_cast<int32_t>(native.size()) - ED_STORED_HEADER);
    }
    EXPECT_EQ(foreign, native);
    EdHandle h = unpack(foreign);
    ASSERT_NE(h, 0u);
    const EditRecord* r = ed_record(h);
    EXPECT_EQ(r->view.left, 10);
    EXPECT_EQ(r->view.top, 20);
    EXPECT_EQ(r->view.right, 210);
    EXPECT_EQ(r->layout.bottom, 32000);
    EXPECT_EQ(r->runs[1].raise, -2);
    EXPECT_EQ(r->marks[1].data, 0x11223344u);
    ASSERT_TRUE(r->scroll);
    EXPECT_EQ(r->scroll->position, 12);
    // Writing to the other order gives the other order's bytes back.
    std::vector<uint8_t> out = native;
    {
        SwapScope scope(SWAP_TO_OTHER);
        // The swap again works in place, so it runs on a copy of the native bytes. The third
        // argument is 0 when writing and 1 when reading.
        ASSERT_EQ(ed_swap_stored_text(out.data(), static_cast<int32_t>(out.size()), 0), 0);
    }
    EXPECT_EQ(out, tk::tk_stored_text(t, true));
}

TEST_F(StoredText, VersionNineIsReadAsTen) {
    tk::TkStoredText t;
    t.version = 9;
    t.origin = 7;
    t.flags = 3;
    t.text = "old";
    std::vector<uint8_t> b = tk::tk_stored_text(t, true);
    {
        SwapScope scope(SWAP_FROM_OTHER);
        ASSERT_EQ(ed_swap_stored_text(b.data(), static_cast<int32_t>(b.size()), 1), 0);
    }
    EXPECT_EQ(u32at(b, 0), 10u);
    // Bytes 72 and 73 are the origin and the flags. Version 9's 7 and 3 there become 1 and 0.
    EXPECT_EQ(b[72], 1);
    EXPECT_EQ(b[73], 0);
    EdHandle h = unpack(b);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ed_record(h)->origin, 1);
    // A native version-9 record reads the same way.
    t.flags = 0;
    // Not swapped, so here unpacking itself has to do the conversion from version 9.
    EdHandle n = unpack(tk::tk_stored_text(t, false));
    ASSERT_NE(n, 0u);
    EXPECT_EQ(ed_record(n)->text, "old");
    int length = 0;
    std::vector<uint8_t> c = tk::tk_stored_text(t, false);
    const char* chars = ed_stored_text_chars(c.data(), static_cast<int32_t>(c.size()), &length);
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(std::string(chars, static_cast<size_t>(length)), "old");
}

TEST_F(StoredText, DamagedRecordsMakeNoRecord) {
    // Starts from a record that reads well and lets the caller change one thing, so a refusal can
    // be laid to that change alone; the last check of the test shows that the unchanged record is
    // accepted.
    auto damaged = [](auto change) {
        tk::TkStoredText t;
        t.text = "abcdef";
        t.runs = {{0, 0, 2, 0}, {3, 0, 4, 0}};
        t.marks = {{1, 4, 7, 1}};
        change(t);
        return tk::tk_stored_text(t, false);
    };
    // In the wrapping case, runs of 18, text of 6 and marks of 10 bytes make 34; adding 0xFFFFFFF0
    // in 32 bits gives 18, less than the bytes really there, so a plain sum would pass.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"text part past the end", damaged([](tk::TkStoredText& t) { t.text_size = 4000; })},
        {"sizes whose sum wraps 32 bits", damaged([](tk::TkStoredText& t) { t.reserved_size = 0xFFFFFFF0u; })},
        {"text over 32766", damaged([](tk::TkStoredText& t) { t.text.assign(32767, 'x'); })},
        {"run entry size 6", damaged([](tk::TkStoredText& t) { t.run_entry_size = 6; })},
        {"runs not from 0", damaged([](tk::TkStoredText& t) { t.runs[0].first = 1; })},
        {"runs falling", damaged([](tk::TkStoredText& t) { t.runs[1].first = 0; })},
        {"run past the text", damaged([](tk::TkStoredText& t) { t.runs[1].first = 7; })},
        {"no runs", damaged([](tk::TkStoredText& t) { t.runs.clear(); })},
        {"lines falling", damaged([](tk::TkStoredText& t) { t.lines = {{0, 0, 0, 0}, {4, 0, 0, 0}, {2, 0, 0, 0}}; })},
        {"a line past the text", damaged([](tk::TkStoredText& t) { t.lines = {{0, 0, 0, 0}, {9, 0, 0, 0}}; })},
        {"a mark ending before it starts", damaged([](tk::TkStoredText& t) { t.marks[0] = {4, 1, 7, 1}; })},
        {"a mark past the text", damaged([](tk::TkStoredText& t) { t.marks[0] = {1, 9, 7, 1}; })},
        {"a negative mark", damaged([](tk::TkStoredText& t) { t.marks[0] = {-1, 2, 7, 1}; })},
        {"version 11", damaged([](tk::TkStoredText& t) { t.version = 11; })},
    };
    for (const auto& [why, bytes] : cases) {
        std::vector<uint8_t> b = bytes;
        EXPECT_EQ(ed_unpack_record(b.data(), static_cast<int32_t>(b.size()), kFile, 0), 0u) << why;
    }
    tk::TkStoredText many;
    many.lines.assign(4682, tk::TkTextLine{});
    std::vector<uint8_t> b = tk::tk_stored_text(many, false);
    EXPECT_EQ(ed_unpack_record(b.data(), static_cast<int32_t>(b.size()), kFile, 0), 0u) << "4682 line entries";
    // This has to come before the good record is unpacked, which adds a live one.
    EXPECT_EQ(ed_live_count(), 0) << "nothing half made is left";
    // The record read whole is fine.
    std::vector<uint8_t> good = damaged([](tk::TkStoredText&) {});
    EXPECT_NE(unpack(good), 0u);
}

}  // namespace
