// The page search over a piece: FindText through its hook, the found list
// and its limit, page reporting, the search variables and their events,
// a background search paused, resumed and cancelled, the highlight
// colour, context snippets, and module 22's saved state.
#include <algorithm>
#include <cstring>

#include "flow/exhylk.h"
#include "flow/exobj.h"
#include "flow/sficon.h"
#include "platform/sys/clock.h"
#include "present/ed.h"
#include "present/tobj.h"
#include "script/extrig.h"
#include "script/svid.h"
#include "script/svown.h"
#include "pagefix.h"
#include "shell/task.h"
#include "store/exmsg.h"

namespace kerntest {
namespace {

std::vector<uint16_t>& changed_vars() {
    static std::vector<uint16_t> v;
    return v;
}

class PageSearch : public PageWorld {};

TEST_F(PageSearch, ATextOfSpacesReturnsNothingAndKeepsTheList) {
    build_pages("a cat sat");
    ASSERT_EQ(find("cat", 0, 0), 4);
    EXPECT_EQ(find("   ", 0, 0), 0);
    EXPECT_EQ(exhylk_found_count(), 4);
    EXPECT_EQ(find("", 0, 0), 0);
    EXPECT_EQ(exhylk_found_count(), 4);
    // Without the root's attribute 60 found words are green.
    EXPECT_EQ(exhylk_highlight_colour(), 0x00FF00u);
}

TEST_F(PageSearch, PagesAreListedOnceWithoutPositionsAndOutsidersDropped) {
    build_pages("the cat and the cat");
    const struct {
        int positions, pages;
        std::vector<uint16_t> listed;
    } cases[] = {
        {0, 0, {2, 11, 12, 13}},                 // each icon once
        {0, 1, {10, 13}},                        // pages once; Display 2 is on none
        {1, 1, {10, 10, 10, 10, 13, 13}},        // every occurrence, as its page
        {1, 0, {2, 2, 11, 11, 12, 12, 13, 13}},
    };
    for (const auto& c : cases) {
        const int32_t n = find("cat", c.positions, c.pages);
        EXPECT_EQ(pages_of(found()), c.listed) << c.positions << c.pages;
        EXPECT_EQ(n, static_cast<int32_t>(c.listed.size()));
        EXPECT_EQ(exhylk_get_match_count(), n);
    }
    // With positions, an entry says where its match is.
    find("cat", 1, 1);
    const std::vector<SfFoundPage> list = found();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(nd_number_of(static_cast<NodeId>(list[2].icon)), 12);
    EXPECT_EQ(list[2].ordinal, 1);
    EXPECT_EQ(list[2].first, 4);
    EXPECT_EQ(list[2].last, 6);
    EXPECT_EQ(list[2].how, FND_HIT_TEXT);
}

TEST_F(PageSearch, TheListStopsAtItsLimitAndDroppedHitsAreNotCounted) {
    std::string text;
    for (int i = 0; i < EXHYLK_FOUND_MAX + 1; ++i) text += "cat ";
    tk::IconTree t = tree();
    texts(t, 2, 1, {text});
    start(t);
    EXPECT_EQ(find("cat", 1, 0), EXHYLK_FOUND_MAX);
    EXPECT_EQ(exhylk_found_count(), EXHYLK_FOUND_MAX);
    EXPECT_EQ(exhylk_get_match_count(), EXHYLK_FOUND_MAX);
    SfFoundPage e;
    EXPECT_EQ(exhylk_get_found_page(&e, EXHYLK_FOUND_MAX), 1);
    EXPECT_EQ(e.first, 4 * (EXHYLK_FOUND_MAX - 1));
    EXPECT_EQ(exhylk_get_found_page(&e, EXHYLK_FOUND_MAX + 1), 0);
    EXPECT_EQ(e.page, 0);
}

TEST_F(PageSearch, VariablesRaiseTheirEventsAndFindTextAnswersThroughItsHook) {
    build_pages("a cat");
    extrig_set_mask(0xFFFFFFFFu);
    changed_vars().clear();
    extrig_set_change_recorder([](uint32_t, uint16_t id) { changed_vars().push_back(id); });
    ScriptValue r = call(31146, {text_value("  cat"), int_value(0), int_value(0), int_value(0), int_value(0),
                                 int_value(1)});
    EXPECT_EQ(ev_get_int(&r), 2);
    ev_value_free(&r);
    extrig_set_change_recorder(nullptr);
    EXPECT_EQ(sysvar(SVID_MatchCount), 2);
    EXPECT_EQ(sysvar(SVID_SearchPercentComplete), 100);
    ScriptValue last;
    ev_value_clear(&last);
    ASSERT_EQ(sysvar_owner_read(SVID_LastSearchString, 0, &last), 1);
    EXPECT_EQ(text_of(last), "cat");
    for (uint16_t id : {SVID_MatchCount, SVID_SearchPercentComplete, SVID_LastSearchString})
        EXPECT_NE(std::find(changed_vars().begin(), changed_vars().end(), id), changed_vars().end()) << id;
    // The page functions read the list through the hooks.
    EXPECT_EQ(call_int(31143, {1}), static_cast<int32_t>(id(10)));
    EXPECT_EQ(call_int(31143, {2}), static_cast<int32_t>(id(13)));
    EXPECT_EQ(call_int(31143, {3}), 0);
}

// A callback that moves the fake clock past the slice at the first hit of
// each batch and notes what it hears.
struct Heard {
    std::vector<std::string> calls;
    int advance = 0;
};

int heard_hit(SearchContext* c, const SfFoundPage* hit, void* data) {
    auto* h = static_cast<Heard*>(data);
    if (!c) {
        h->calls.push_back("end");
        return 1;
    }
    if (!hit) {
        h->calls.push_back("batch");
        return 1;
    }
    h->calls.push_back(std::to_string(nd_number_of(static_cast<NodeId>(hit->icon))));
    exhylk_add_found(hit);
    if (h->advance) pf::clock_advance(h->advance);
    return 1;
}

TEST_F(PageSearch, ABackgroundSearchPausesResumesAndCancels) {
    build_pages("a cat");
    pf::clock_use_fake(1000);
    Heard h;
    h.advance = 2000;
    // The first hit ends the foreground slice; the rest goes on later.
    EXPECT_EQ(exhylk_find_text("cat", 0, 0, 0, 0, 0, 1, heard_hit, &h, 0), 0);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"2", "batch"}));
    ASSERT_EQ(exhylk_search_running(), 1);
    EXPECT_LT(exhylk_get_search_percent(), 100);
    EXPECT_EQ(exhylk_toggle_search_pause(), -1);
    task_poll(0xFFFF);
    EXPECT_EQ(h.calls.size(), 2u);   // paused: no pass
    EXPECT_EQ(exhylk_toggle_search_pause(), 1);
    h.advance = 0;
    task_poll(0xFFFF);
    EXPECT_EQ(h.calls, (std::vector<std::string>{"2", "batch", "11", "12", "13", "batch", "end"}));
    EXPECT_EQ(exhylk_search_running(), 0);
    EXPECT_EQ(exhylk_get_search_percent(), 100);
    EXPECT_EQ(exhylk_toggle_search_pause(), 0);

    // Cancelled: the callback hears (null, null) once.
    h = Heard{};
    h.advance = 2000;
    exhylk_find_text("cat", 0, 0, 0, 0, 0, 1, heard_hit, &h, 0);
    ASSERT_EQ(exhylk_search_running(), 1);
    exhylk_cancel_search();
    EXPECT_EQ(h.calls, (std::vector<std::string>{"2", "batch", "end"}));
    EXPECT_EQ(exhylk_search_running(), 0);
    task_poll(0xFFFF);
    EXPECT_EQ(h.calls.size(), 3u);
}

TEST_F(PageSearch, TheHighlightColourComesFromTheRootsAttribute) {
    build_pages("a cat", {tk::tk_attr_bytes(60, {0x11, 0x22, 0x33, 0x00})});
    EXPECT_EQ(exhylk_highlight_colour(), 0x332211u);
}

TEST_F(PageSearch, ContextTextsAndSnippets) {
    build_pages("the black cat sat on the mat");
    find("cat", 1, 1);
    EXPECT_EQ(exhylk_get_text_containing(2, 1, 50, nullptr), 0u);
    EXPECT_EQ(exhylk_get_text_containing(1, 99, 50, nullptr), 0u);
    int32_t at = 0;
    MemHandle block = exhylk_get_text_containing(1, 2, 40, &at);
    ASSERT_NE(block, 0u);
    const std::string joined = static_cast<const char*>(mem_lock(block));
    mem_unlock(block);
    mem_free(block);
    // Two entries share 40 characters: 19 each around the match.
    EXPECT_EQ(joined, "black cat sat on\rblack cat sat on");
    EXPECT_EQ(at, 6);
    // Through the system function, the same.
    EXPECT_EQ(text_of(call(31145, {int_value(1), int_value(1), int_value(12)})), "cat sat");

    const struct {
        const char* text;
        int32_t first, last, room;
        const char* snippet;
        int32_t at;
    } cases[] = {
        {"one two three four five six seven", 14, 17, 20, "three four five six", 6},   // whole words kept
        {"cat", 0, 2, 40, "cat", 0},                                                    // a short text
        {"abcdefghij", 2, 8, 4, "cdef", 0},                                             // match longer than the room
        {"red cat blue", 4, 6, 5, "cat", 0},                                            // no room around it
        {"line\rone cat\nthere", 9, 11, 30, "line one cat there", 9},                   // CR and LF made spaces
    };
    for (const auto& c : cases) {
        int32_t a = -5;
        EXPECT_EQ(exhylk_snippet(c.text, c.first, c.last, c.room, &a), c.snippet) << c.text;
        EXPECT_EQ(a, c.at) << c.text;
    }
    // Shares below 2 leave each entry empty.
    find("cat", 1, 0);
    block = exhylk_get_text_containing(1, 4, 7, nullptr);
    ASSERT_NE(block, 0u);
    EXPECT_STREQ(static_cast<const char*>(mem_lock(block)), "\r\r\r");
    mem_unlock(block);
    mem_free(block);
}


// The range marks of the first text member of a shown Display.
std::vector<std::pair<int, int>> marks_of(NodeId icon, uint32_t* colour = nullptr) {
    std::vector<std::pair<int, int>> out;
    uint8_t* r = exobj_find(icon, 0);
    if (!r) return out;
    DisplayList members = grpobj_members(r);
    if (uint8_t* m = dml_lock(&members) ? dml_first(&members) : nullptr) {
        for (const EdMarkEntry& e : ed_record(tobj_edit(m))->marks)
            if (e.kind == ED_MARK_KIND_RANGE) {
                out.emplace_back(e.start, e.end);
                if (colour) *colour = e.data;
            }
        dml_unlock(&members);
    }
    dml_unlock(exobj_display_list());
    return out;
}

TEST_F(PageSearch, FoundWordsAreMarkedInShownTextsUntilTheHighlightIsCleared) {
    tk::IconTree t = tree();
    // Root icon-type byte 8, bit 4: found words are highlighted.
    t.find(1)->type_part = {0x08, 0, 0, 0, 0, 0, 0, 0, 0x10};
    t.find(1)->attrs.push_back(tk::tk_attr_bytes(60, {0x00, 0x00, 0xFF, 0x00}));
    texts(t, 2, 1, {"a cat and a Cat"});
    start(t);
    ASSERT_GT(exdisp_show_icon(id(2), 6), 0);
    using Marks = std::vector<std::pair<int, int>>;
    // With positions each entry marks its own match.
    find("cat", 1, 0);
    EXPECT_EQ(exhylk_highlight_on(), 1);
    uint32_t colour = 0;
    EXPECT_EQ(marks_of(id(2), &colour), (Marks{{2, 5}, {12, 15}}));
    EXPECT_EQ(colour, 0xFF0000u);
    // Without them the entry stands for the icon: the words are found again.
    find("cat", 0, 0);
    EXPECT_EQ(marks_of(id(2)), (Marks{{2, 5}, {12, 15}}));
    exhylk_clear_highlight();
    EXPECT_EQ(exhylk_highlight_on(), 0);
    EXPECT_TRUE(marks_of(id(2)).empty());
    // A keyword-only search lights nothing.
    find("cat", 1, 0, 0, 1);
    EXPECT_EQ(exhylk_highlight_on(), 0);
}

// ---- module 22 ----

std::vector<uint8_t> state_of(int op) { return l6test::send_state(exhylk_module_state, op, EXHYLK_STATE_SIZE); }

int restore_from(std::vector<uint8_t> s, int size = EXHYLK_STATE_SIZE) {
    ModuleStateMessage m;
    m.operation = EXOP_RESTORE;
    m.state_size = static_cast<int16_t>(size);
    m.state = s.data();
    return exhylk_module_state(&m);
}

TEST_F(PageSearch, TheFoundListAndPlacesSurviveASaveAndRestore) {
    build_pages("the cat and the cat");
    find("cat", 1, 1);
    const std::vector<SfFoundPage> before = found();
    const int32_t place[4] = {30, 40, 200, 150};
    exhylk_set_dialog_place(EXHYLK_DIALOG_FIND_CONTEXT, place);
    const std::vector<uint8_t> saved = state_of(EXOP_SAVE);
    EXPECT_EQ(mem_get_u32(saved.data() + 48), 0u);   // no handle is written
    EXPECT_EQ(mem_get_u32(saved.data() + 52), 6u * EXHYLK_FOUND_SIZE);
    EXPECT_EQ(mem_get_u32(saved.data() + 56), 6u);
    state_of(EXOP_CLOSE);
    EXPECT_EQ(exhylk_found_count(), 0);
    ASSERT_EQ(restore_from(saved), 0);
    ASSERT_EQ(found().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(found()[i].page, before[i].page);
        EXPECT_EQ(found()[i].first, before[i].first);
        EXPECT_EQ(found()[i].ordinal, before[i].ordinal);
    }
    int32_t back[4];
    ASSERT_EQ(exhylk_get_dialog_place(id(1), EXHYLK_DIALOG_FIND_CONTEXT, back), 1);
    EXPECT_EQ(back[2], 200);
    EXPECT_EQ(back[3], 150);
}

TEST_F(PageSearch, DamagedStatesStartAfresh) {
    build_pages("the cat and the cat");
    find("cat", 1, 1);
    const std::vector<uint8_t> good = state_of(EXOP_SAVE);
    const uint16_t record = mem_get_u16(good.data() + 60);
    ASSERT_GE(record, 2);
    struct Change {
        const char* what;
        int offset, width;
        uint32_t value;
    };
    const Change cases[] = {
        {"used not count x 22", 52, 4, 6u * 22 + 1},
        {"count past the limit", 56, 4, EXHYLK_FOUND_MAX + 1},
        {"negative count", 56, 4, 0xFFFFFFFFu},
        {"record 0 with entries", 60, 2, 0},
        {"the state directory", 60, 2, 1},
        {"a record that is not there", 60, 2, 900},
        {"flag not 0 or 1", 62, 4, 7},
        {"highlight not 0 or 1", 66, 4, 2},
    };
    for (const Change& c : cases) {
        std::vector<uint8_t> s = good;
        if (c.width == 2) mem_put_u16(s.data() + c.offset, static_cast<uint16_t>(c.value));
        else mem_put_u32(s.data() + c.offset, c.value);
        if (c.offset == 56 && c.value <= EXHYLK_FOUND_MAX + 1u)
            mem_put_u32(s.data() + 52, c.value * EXHYLK_FOUND_SIZE);
        EXPECT_EQ(restore_from(s), EX_ERR_STATE_SIZE) << c.what;
    }
    EXPECT_EQ(restore_from(good, 69), EX_ERR_STATE_SIZE);
    // A place too small to be one is dropped; the rest is taken.
    std::vector<uint8_t> s = good;
    mem_put_u32(s.data() + 0, 10);
    mem_put_u32(s.data() + 4, 10);
    mem_put_u32(s.data() + 8, 0);
    mem_put_u32(s.data() + 12, 100);
    ASSERT_EQ(restore_from(s), 0);
    int32_t place[4];
    EXPECT_EQ(exhylk_get_dialog_place(id(1), EXHYLK_DIALOG_FIND, place), 0);
    // An entry whose icons are gone is skipped.
    SfFoundPage e;
    e.page = static_cast<int32_t>(id(200));
    e.icon = e.page;
    ASSERT_EQ(exhylk_add_found(&e), 1);
    EXPECT_EQ(exhylk_get_found_page(&e, exhylk_found_count()), 0);
}

}  // namespace
}  // namespace kerntest
