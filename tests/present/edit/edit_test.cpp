// Changing the text of edit records: the size limit, how runs and marks
// follow an insertion or deletion, the hidden placeholder of an empty
// replacement, range marks and the clipboard.
#include <string>

#include "edfix.h"

namespace {

using namespace edfix;

class EditRecordChange : public EditTest {};

void select(EdHandle h, int start, int end) {
    ed_record(h)->sel_start = static_cast<int16_t>(start);
    ed_record(h)->sel_end = static_cast<int16_t>(end);
}

void set_runs(EdHandle h, std::vector<EdRun> runs) { ed_record(h)->runs = std::move(runs); }

EdRun run(int first, uint16_t style, uint16_t flags = 0) {
    EdRun r;
    r.first = static_cast<int16_t>(first);
    r.style = style;
    r.flags = flags;
    return r;
}

std::vector<std::pair<int, int>> runs_of(EdHandle h) {
    std::vector<std::pair<int, int>> out;
    for (const EdRun& r : ed_record(h)->runs) out.emplace_back(r.first, r.style);
    return out;
}

TEST_F(EditRecordChange, ANewRecordHasOneRunTwoLineEntriesAndNoText) {
    const pf::RECT layout = rect(5, -20, 305, 32000), view = rect(5, 10, 305, 110);
    EdHandle h = ed_create(&layout, &view, 3, 0);
    made.push_back(h);
    EditRecord* r = ed_record(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->length(), 0);
    ASSERT_EQ(r->runs.size(), 1u);
    EXPECT_EQ(r->runs[0].style, 2);
    ASSERT_EQ(r->lines.size(), 2u);
    EXPECT_EQ(r->line_count(), 1);
    EXPECT_EQ(r->lines[0].top, 10);
    EXPECT_EQ(r->lines[0].x, 5);
    EXPECT_EQ(r->first_dirty, ED_DIRTY_ALL);
    EXPECT_EQ(r->line_spacing, 0x7000);
    EXPECT_EQ(r->draw_mode, 4);
    EXPECT_EQ(r->background, 0xFFFFFFu);
    EXPECT_EQ(ed_get_file_index(h), 3);
    // A destroyed record's handle names nothing, even after its slot is reused.
    ed_destroy(h);
    made.clear();
    EXPECT_EQ(ed_record(h), nullptr);
    EdHandle again = ed_create(&layout, &view, 3, 0);
    made.push_back(again);
    EXPECT_NE(again, h);
    EXPECT_EQ(ed_record(h), nullptr);
}

TEST_F(EditRecordChange, InsertionStopsAtTheTextLimit) {
    EdHandle h = make(std::string(32760, 'x'));
    select(h, 32760, 32760);
    ed_insert_text(h, "0123456789", 10);
    EXPECT_EQ(ed_get_length(h), 32766);
    EXPECT_EQ(text_of(h).substr(32760), "012345");
    int s = 0, e = 0;
    ed_get_selection(h, &s, &e);
    EXPECT_EQ(s, 32766);
    EXPECT_EQ(e, 32766);
    ed_insert_text(h, "more", 4);
    EXPECT_EQ(ed_get_length(h), 32766);
}

TEST_F(EditRecordChange, TypedTextJoinsTheRunItBelongsTo) {
    // At a paragraph start the text joins what follows: the first run.
    EdHandle h = make("abc");
    set_runs(h, {run(0, 5)});
    select(h, 0, 0);
    ed_insert_text(h, "XY", 2);
    EXPECT_EQ(runs_of(h), (std::vector<std::pair<int, int>>{{0, 5}}));

    // After a bold run in mid-paragraph the text joins the bold run.
    EdHandle b = make("one two three");
    set_runs(b, {run(0, 2), run(4, 7), run(7, 2)});
    select(b, 7, 7);
    ed_insert_text(b, "!!", 2);
    EXPECT_EQ(text_of(b), "one two!! three");
    EXPECT_EQ(runs_of(b), (std::vector<std::pair<int, int>>{{0, 2}, {4, 7}, {9, 2}}));

    // After a CR the new paragraph's text joins the run that follows.
    EdHandle c = make("ab\rcd");
    set_runs(c, {run(0, 2), run(3, 9)});
    select(c, 3, 3);
    ed_insert_text(c, "Z", 1);
    EXPECT_EQ(runs_of(c), (std::vector<std::pair<int, int>>{{0, 2}, {3, 9}}));
}

TEST_F(EditRecordChange, MarksFollowTheirText) {
    struct Case {
        int at;
        int16_t start, end;
        int16_t want_start, want_end;
    };
    // "ab\rcdef": position 3 is a paragraph start, 5 is not.
    const Case cases[] = {
        {5, 3, 5, 3, 7},   // text typed at a mark's end extends it
        {5, 5, 6, 7, 8},   // a mark starting at the insertion moves
        {3, 3, 5, 3, 7},   // at a paragraph start the text joins the mark that follows
        {3, 0, 3, 0, 3},   // and not the one ending there
        {0, 0, 2, 0, 4},   // so does text typed at the very start
    };
    for (const Case& k : cases) {
        EdHandle h = make("ab\rcdef");
        EdMarkEntry m;
        m.start = k.start;
        m.end = k.end;
        m.kind = ED_MARK_KIND_TARGET;
        ASSERT_EQ(ed_add_mark(h, &m), 1);
        select(h, k.at, k.at);
        ed_insert_text(h, "++", 2);
        EdMarkEntry got;
        ASSERT_EQ(ed_get_mark(h, 1, &got), 1);
        EXPECT_EQ(got.start, k.want_start) << "insert at " << k.at << " into [" << k.start << ", " << k.end << ")";
        EXPECT_EQ(got.end, k.want_end) << "insert at " << k.at << " into [" << k.start << ", " << k.end << ")";
    }
}

TEST_F(EditRecordChange, DeletingARunMergesItsEqualNeighbours) {
    EdHandle h = make("aaBBcc");
    set_runs(h, {run(0, 3), run(2, 8), run(4, 3)});
    EdMarkEntry m;
    m.start = 3;
    m.end = 6;
    ed_add_mark(h, &m);
    select(h, 2, 4);
    ed_delete_selection(h);
    EXPECT_EQ(text_of(h), "aacc");
    EXPECT_EQ(runs_of(h), (std::vector<std::pair<int, int>>{{0, 3}}));
    EdMarkEntry got;
    ed_get_mark(h, 1, &got);
    EXPECT_EQ(got.start, 2) << "not moved before the deletion's start";
    EXPECT_EQ(got.end, 4);
    // Deleting up to the end drops the runs that now start past the text.
    EdHandle t = make("abcd");
    set_runs(t, {run(0, 3), run(2, 8)});
    select(t, 2, 4);
    ed_delete_selection(t);
    EXPECT_EQ(runs_of(t), (std::vector<std::pair<int, int>>{{0, 3}}));
    // An empty selection deletes nothing.
    select(t, 1, 1);
    ed_delete_selection(t);
    EXPECT_EQ(text_of(t), "ab");
}

TEST_F(EditRecordChange, AnEmptyReplacementLeavesAHiddenPlaceholder) {
    EdHandle h = make("Total: {x} units");
    EdMarkEntry m;
    m.start = 7;
    m.end = 10;
    m.kind = ED_MARK_KIND_EXPRESSION;
    m.data = 1100;
    ed_add_mark(h, &m);
    ed_replace_range(h, "", 7, 10);
    EXPECT_EQ(text_of(h), "Total: { units");
    const EditRecord* r = ed_record(h);
    // Only the placeholder is hidden, not the text around it.
    const int at = ed_run_at(r, 7);
    EXPECT_EQ(r->runs[static_cast<size_t>(at)].flags & ED_RUN_HIDDEN, ED_RUN_HIDDEN);
    EXPECT_EQ(r->runs[static_cast<size_t>(ed_run_at(r, 6))].flags & ED_RUN_HIDDEN, 0);
    EXPECT_EQ(r->runs[static_cast<size_t>(ed_run_at(r, 8))].flags & ED_RUN_HIDDEN, 0);
    EdMarkEntry got;
    ed_get_mark(h, 1, &got);
    EXPECT_EQ(got.start, 7);
    EXPECT_EQ(got.end, 8) << "the mark holds the placeholder";
    // Text in its place shows again; the runs become one.
    ed_recalc_layout(h, 0, nullptr, 0, 0, 0);
    ed_replace_range(h, "42", got.start, got.end);
    EXPECT_EQ(text_of(h), "Total: 42 units");
    ASSERT_EQ(ed_record(h)->runs.size(), 1u);
    EXPECT_EQ(ed_record(h)->runs[0].flags, 0);
    EXPECT_EQ(ed_record(h)->first_dirty, 6);
}

TEST_F(EditRecordChange, ReplacingMovesTheSelectionAndLaterRuns) {
    EdHandle h = make("abcdefghij");
    set_runs(h, {run(0, 2), run(4, 3), run(8, 4)});
    select(h, 6, 9);
    ed_replace_range(h, "XYZW", 1, 3);   // two bytes longer
    EXPECT_EQ(text_of(h), "aXYZWdefghij");
    int s = 0, e = 0;
    ed_get_selection(h, &s, &e);
    EXPECT_EQ(s, 8);
    EXPECT_EQ(e, 11);
    EXPECT_EQ(runs_of(h), (std::vector<std::pair<int, int>>{{0, 2}, {6, 3}, {10, 4}}));
    // A shorter replacement never leaves runs beyond the text they began in.
    ed_replace_range(h, "-", 0, 9);
    EXPECT_EQ(text_of(h), "-hij");
    EXPECT_EQ(runs_of(h), (std::vector<std::pair<int, int>>{{0, 2}, {1, 3}, {2, 4}}));
}

TEST_F(EditRecordChange, RangeMarksAreAddedAndRemovedWithinARange) {
    EdHandle h = make("0123456789");
    ed_set_range_mark(h, 2, 50, 1, 0xFF0000);
    ed_set_range_mark(h, 5, 5, 1, 0x00FF00);   // empty: nothing
    ed_set_range_mark(h, 6, 8, 1, 0x0000FF);
    ASSERT_EQ(ed_get_mark_count(h), 2);
    EdMarkEntry m;
    ed_get_mark(h, 1, &m);
    EXPECT_EQ(m.end, 10) << "cut to the text";
    EXPECT_EQ(m.kind, ED_MARK_KIND_RANGE);
    ed_set_range_mark(h, 5, 9, 0, 0);   // only the wholly enclosed one goes
    ASSERT_EQ(ed_get_mark_count(h), 1);
    ed_get_mark(h, 1, &m);
    EXPECT_EQ(m.data, 0xFF0000u);
    ed_delete_mark(h, 5);
    ed_delete_mark(h, 1);
    EXPECT_EQ(ed_get_mark_count(h), 0);
    EXPECT_EQ(ed_get_mark(h, 1, &m), 0);
}

TEST_F(EditRecordChange, TheClipboardHoldsCrLfAndPasteMakesCr) {
    EdHandle h = make("a\rb");
    select(h, 0, 3);
    ASSERT_EQ(ed_copy_selection(h), 1);
    ASSERT_TRUE(pf::OpenClipboard(0));
    std::vector<uint8_t> data;
    ASSERT_TRUE(pf::GetClipboardData(pf::CF_TEXT, &data));
    pf::CloseClipboard();
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("a\r\nb\0", 5));

    ASSERT_TRUE(pf::OpenClipboard(0));
    pf::EmptyClipboard();
    pf::SetClipboardData(pf::CF_TEXT, "a\r\nb\nc", 7);
    pf::CloseClipboard();
    EdHandle p = make("[]");
    select(p, 1, 1);
    ed_paste(p);
    EXPECT_EQ(text_of(p), "[a\rb\nc]") << "CR LF becomes CR, a lone LF stays";
    // Pasting replaces the selection and stops at the limit.
    EdHandle full = make(std::string(32764, 'x'));
    select(full, 0, 1);
    ed_paste(full);
    EXPECT_EQ(ed_get_length(full), 32766);
    EXPECT_EQ(text_of(full).substr(0, 4), "a\rbx");
    // Nothing selected: nothing copied.
    select(h, 1, 1);
    EXPECT_EQ(ed_copy_selection(h), 0);
}

TEST_F(EditRecordChange, NumberFormatsComeFromTheRunsStyle) {
    tk::TkStyle plain = style(1, 1), money = style(2, 1, TXS_NUMBER);
    money.number_format = 0x1234;
    load_styles({plain, money}, {12});
    EdHandle h = make("cost 5");
    set_runs(h, {run(0, 1), run(5, 2)});
    EXPECT_EQ(ed_get_number_format_at(h, 5), 0x1234u);
    EXPECT_EQ(ed_get_number_format_at(h, 2), 0u);
}

TEST_F(EditRecordChange, TextIsCopiedCutToTheBuffer) {
    EdHandle h = make("hello world");
    char small[6];
    EXPECT_EQ(ed_get_text(h, 0, 11, small, sizeof small), 5);
    EXPECT_STREQ(small, "hello");
    char big[32];
    EXPECT_EQ(ed_get_text(h, 6, 99, big, sizeof big), 5);
    EXPECT_STREQ(big, "world");
    MemHandle c = ed_copy_text(h, -4, 5);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(c)), "hello");
    mem_unlock(c);
    mem_free(c);
}

}  // namespace
