// Text members of a Display icon's graphic: hot text by trigger (single
// and double click, the pointer's entry), highlight and release, links
// followed, the clicked-text variables, embedded values and their
// triggers, and members rebuilt from their stored text on restore.
#include "../display/textworld.h"
#include "app/winedit.h"
#include "flow/exhylk.h"
#include "flow/extext.h"
#include "present/cmap.h"
#include "present/eddraw.h"
#include "present/edlayout.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "store/clib.h"
#include "store/open.h"
#include "testkit/library.h"
#include "testkit/storedtext.h"
#include "testkit/styletab.h"
#include "tests/common/pinned.h"

#include <map>

namespace kerntest {
namespace {

constexpr uint32_t kText = 60;
constexpr uint16_t kPlain = 2, kSingle = 3, kDouble = 4, kHover = 5, kPressed = 6;
// "Go here now twice over there", the hot words with their styles.
const std::string kWords = "Go here now twice over there";
// Offsets of the hot words in kWords, counted from 0. Marks and runs are built from them, so a
// change to the text means changing these too: "here" covers 3 to 6 and its mark ends at 7.
constexpr int kHere = 3, kTwice = 12, kOver = 18, kThere = 23;

// The trigger picks what sets the style off: 0 a single click, 1 a double click, 2 the pointer's
// entry. The bits in given tell which fields the style carries; extra adds more, such as the
// highlight of kPressed.
tk::TkStyle hot(uint16_t id, uint8_t trigger, uint32_t extra = 0) {
    tk::TkStyle s;
    s.id = id;
    s.given = TXS_FONT | TXS_SIZE | TXS_HOT | extra;
    s.font_name = 1;
    s.font = 1;
    s.trigger = trigger;
    return s;
}

class TextMembers : public TextWorld {
protected:
    // Both lists are turned into attributes of Display 2 inside build(), so a test has to fill
    // them before calling it.
    std::vector<std::pair<uint16_t, std::string>> embedded;   // tag, expression
    std::vector<uint16_t> triggered;                           // tags with trigger attributes

    // Display 2 shows the text; Map 9 is a page of Framework 8.
    void build(const std::string& text, std::vector<tk::TkTextMark> marks, std::vector<tk::TkTextRun> runs) {
        tk::TkStoredText st;
        st.view = {10, 10, 300, 80};
        st.layout = {10, 10, 300, 32000};
        st.mode = 1;
        st.text = text;
        st.runs = std::move(runs);
        st.marks = std::move(marks);
        tk::IconTree t = tree();
        graphic(t, kText, tk::PigBuilder({0, 0, 320, 100}).text({10, 10, 300, 80}, tk::tk_stored_text(st, false)).bytes());
        tk::TreeIcon& d = display(t, 2, 1, DisplaySettings{kText});
        for (auto& [tag, code] : embedded) d.attrs.push_back(tk::tk_attr_bytes(tag, tk::tk_compile(code, vars, 0)));
        // The trigger attribute of an expression sits at the expression's tag plus
        // EXTRIG_ATTR_OFFSET. A tag may have one without having an embedded expression.
        for (uint16_t tag : triggered) {
            TkBytes b;
            b.u32(0).u32(0).u32(1u << 1).u16(1).u32(1).u32(0);   // variable n changed
            const std::vector<uint8_t> bytes = b.bytes();
            d.attrs.push_back(tk::tk_attr_bytes(static_cast<uint16_t>(tag + EXTRIG_ATTR_OFFSET), bytes));
        }
        calc(t, 7, 1, "m := 7");
        tk::tk_add_framework(t, 8, 1, "Book");
        tk::tk_add_map(t, 9, 8, "Page");
        start(t);
        const tk::TkStyleTable styles = tk::tk_arial_table(
            {{12, -16}},
            {tk::tk_font_style(kPlain, 1), hot(kSingle, 0), hot(kDouble, 1), hot(kHover, 2), hot(kPressed, 0, TXS_HIGHLIGHT)});
        const std::vector<uint8_t> bytes = tk::tk_style_table(styles, false);
        // The table is read in for file 1, the piece, and the text's runs and marks refer to its
        // styles by id.
        ASSERT_EQ(txt_read_style_table(1, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }

    // The hot words, "here" linked to Calculation 7.
    void build_hot() {
        // Hot styles are kept as style marks too; "here" and "over" link
        // to the Framework's page, Map 9.
        build(kWords,
              {{kHere, kHere + 4, kSingle, 1}, {kTwice, kTwice + 5, kDouble, 1}, {kOver, kOver + 4, kHover, 1},
               {kThere, kThere + 5, kPressed, 1}, {kHere, kHere + 4, 9, 2}, {kOver, kOver + 4, 9, 2}},
              {{0, 0, kPlain}, {kHere, 0, kSingle}, {kHere + 4, 0, kPlain}, {kTwice, 0, kDouble},
               {kTwice + 5, 0, kPlain}, {kOver, 0, kHover}, {kOver + 4, 0, kPlain}, {kThere, 0, kPressed}});
        ASSERT_GT(exdisp_show_icon(id(2), 6), 0);
    }

    // The first member of Display 2's object, with the list locked: unlock
    // with done().
    uint8_t* member() {
        // When this returns a member, both the object list and the member list are locked, and
        // members_ can hold only one such list. Call done() before anything that looks up the
        // member again, send() included.
        uint8_t* r = exobj_find(id(2), 0);
        if (!r) return nullptr;
        members_ = grpobj_members(r);
        uint8_t* m = dml_lock(&members_) ? dml_first(&members_) : nullptr;
        return m;
    }
    void done() {
        // Unlocks in the reverse order of member(): the members first, then the list that holds
        // their object.
        dml_unlock(&members_);
        dml_unlock(list());
    }

    // The point over a character of the member's text.
    static pf::POINT at(uint8_t* m, int position) {
        EditRecord* e = ed_record(tobj_edit(m));
        pf::RECT p{};
        ed_point_of_position(e, position, &p, 0);
        // Moves a little in from the corner of the character's rectangle, so that the point falls
        // inside this character and not on the border with its neighbour.
        return pf::POINT{p.left + 2, p.top + 3};
    }

    // Sends a mouse message to the first member as if the pointer were over the given character.
    // The tests use code 6 for a press, with word 0 for a single and 1 for a double click, 3 for a
    // move, 4 for a release and 47 for the pointer resting over the text.
    int32_t send(int code, int position, int16_t word = 0) {
        uint8_t* m = member();
        EXPECT_NE(m, nullptr);
        if (!m) return 0;
        DisplayMessage q;
        const pf::POINT p = at(m, position);
        q.x = p.x;
        q.y = p.y;
        q.word = word;
        // The point and the answer are both taken while the member is locked, since m may not be
        // used after done().
        const int32_t answer = dobj_send(m, code, &q);
        done();
        return answer;
    }

    static std::string text_var(int id) {
        ScriptValue v;
        exvar_get_value(nd_get_root(OPEN_PIECE_SLOT), id, 0, &v);
        const char* t = exvar_lock_text(&v);
        // Copied before the unlock, because the pointer is good only while the value's text is
        // locked. A null text reads as an empty string.
        std::string s = t ? t : "";
        exvar_unlock_text(&v);
        return s;
    }
    static int int_var(int id) {
        ScriptValue v;
        exvar_get_value(nd_get_root(OPEN_PIECE_SLOT), id, 0, &v);
        return ev_get_int(&v);
    }
    // Entries of Map 9, the links' target page.
    int jumps() {
        // Lets the flow run first, since a followed link enters its page only then. The count
        // covers everything since the trace was last cleared, so tests compare it with an earlier
        // count.
        run(50);
        int n = 0;
        for (const std::string& l : trace()) n += l.find("msg 0 icon 00010009") != std::string::npos;
        return n;
    }
    bool jumped() { return jumps() > 0; }

private:
    DisplayList members_{};
};

class HotText : public TextMembers {};

TEST_F(HotText, ASingleClickStyleIgnoresDoubleClicksAndTheOtherWayRound) {
    build_hot();
    // Drops what showing the Display left in the trace, so that only entries caused by the clicks
    // are counted.
    trace().clear();
    EXPECT_EQ(send(6, kTwice + 1, 0), 0) << "a double-click style ignores a single click";
    EXPECT_EQ(text_var(SVID_HotTextClicked), "");
    EXPECT_EQ(send(6, kTwice + 1, 1), 1);
    EXPECT_EQ(text_var(SVID_HotTextClicked), "twice");
    EXPECT_EQ(send(6, kHere + 1, 1), 0) << "a single-click style ignores a double click";
    // "twice" took its double click but carries no link, so no page may have been entered up to
    // here; the jump below can come only from "here".
    EXPECT_FALSE(jumped());
    EXPECT_EQ(send(6, kHere + 1, 0), 1);
    EXPECT_EQ(text_var(SVID_HotTextClicked), "here");
    EXPECT_TRUE(jumped()) << "the link word's target entered through exhylk_follow";
}

TEST_F(HotText, APlainClickSetsTheClickedWordAndLine) {
    build_hot();
    // Character 8 is the "n" of "now". The press is not taken, as the answer 0 shows, but the
    // clicked-word variables are set all the same.
    EXPECT_EQ(send(6, 8, 0), 0) << "plain text takes no press";
    EXPECT_EQ(text_var(SVID_WordClicked), "now");
    EXPECT_EQ(text_var(SVID_LastWordClicked), "now");
    EXPECT_EQ(int_var(SVID_LineClicked), 1);
    EXPECT_EQ(int_var(SVID_ParagraphClicked), 1);
}

TEST_F(HotText, CursorWithinFiresOncePerEntry) {
    build_hot();
    trace().clear();
    EXPECT_EQ(send(47, kOver + 1), 1);
    EXPECT_EQ(text_var(SVID_HotTextClicked), "over");
    // Kept as the base for the later checks, because one entry may leave more than one line in the
    // trace.
    const int first = jumps();
    EXPECT_GE(first, 1);
    EXPECT_EQ(send(47, kOver + 2), 1);
    EXPECT_EQ(jumps(), first) << "not again while inside";
    // Ending the hover is not enough to fire again while the inside flag is set. Only after
    // extext_clear_inside() does the same word count as newly entered.
    extext_end_hover();
    send(47, kOver + 2);
    EXPECT_EQ(jumps(), first) << "the inside flag holds the fired one";
    extext_clear_inside();
    extext_end_hover();
    send(47, kOver + 1);
    EXPECT_GT(jumps(), first) << "a new entry fires again";
    EXPECT_EQ(send(6, kOver + 1, 0), 0) << "presses do not take a cursor-within style";
    // The answer 1 to code 47 therefore does not mean that a style fired.
    EXPECT_EQ(send(47, 0), 1) << "over plain text: a character, no cursor of its own";
}

TEST_F(HotText, APressedRangeIsHighlightedAndFollowsOnlyAReleaseInside) {
    build_hot();
    // With a highlight style the press only starts tracking; the variable is set, and the link
    // followed, by the release.
    EXPECT_EQ(send(6, kThere + 1, 0), 1);
    uint8_t* m = member();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_TRACKING), 1u);
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_HIGHLIGHTED), 1u);
    EXPECT_EQ(mem_get_u16(m + EXTEXT_OFF_FIRST), kThere);
    EXPECT_EQ(mem_get_u16(m + EXTEXT_OFF_END), kThere + 5);
    done();
    EXPECT_EQ(text_var(SVID_HotTextClicked), "") << "not yet";
    // Leaving the range takes the highlight away but does not end the tracking: moving back over
    // the word lights it up again without a new press.
    send(3, 0);
    m = member();
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_HIGHLIGHTED), 0u) << "off the range: unhighlighted";
    done();
    send(3, kThere + 2);
    m = member();
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_HIGHLIGHTED), 1u);
    done();
    send(4, 1);
    m = member();
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_TRACKING), 0u);
    EXPECT_EQ(mem_get_u32(m + EXTEXT_OFF_HIGHLIGHTED), 0u);
    done();
    EXPECT_EQ(text_var(SVID_HotTextClicked), "") << "a release outside follows nothing";
    send(6, kThere + 1, 0);
    // The press was on character 24 and the release is on 26. Any character of the same range will
    // do.
    send(4, kThere + 3);
    EXPECT_EQ(text_var(SVID_HotTextClicked), "there");
}

class TextMember : public TextMembers {};

TEST_F(TextMember, EmbeddedValuesShowAndFollowTheirTriggers) {
    embedded = {{1012, "n * 2"}, {1015, "m"}};
    // 1013 and 1014 have trigger attributes but no place in the text. They are registered too
    // because they lie between the lowest and the highest embedded tag.
    triggered = {1012, 1013, 1014, 1015};
    build("n={n} m={m}", {{2, 5, 1012, 4}, {8, 11, 1015, 4}}, {{0, 0, kPlain}});
    // Set before the Display is shown, so the first layout already reads 21 * 2 = 42. Calculation
    // 7 never runs here, which leaves m at 0.
    exvar_set_int(1u << 16, 1, 0, 21);
    ASSERT_GT(exdisp_show_icon(id(2), 6), 0);
    uint8_t* m = member();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ed_record(tobj_edit(m))->text, "n=42 m=0");
    done();
    EXPECT_EQ(extrig_count_live(), 4) << "tags 12 and 15 register 12 to 15";
    ScriptValue v;
    ev_value_set_int(1234, &v);
    // The value passed in is shown as it is: 1234 replaces 42 without "n * 2" being worked out
    // again, and the text for tag 1015 stays untouched.
    exdisp_update_displayed_values(id(2), 1012, &v, 0);
    m = member();
    EXPECT_EQ(ed_record(tobj_edit(m))->text, "n=1234 m=0");
    done();
}

TEST_F(TextMember, FarApartTagsRegisterOnlyThoseThere) {
    uint16_t tags[EXTEXT_TAG_SPAN];
    embedded = {{1000, "1"}, {1900, "2"}};
    build("{a}{b}", {{0, 3, 1000, 4}, {3, 6, 1900, 4}}, {{0, 0, kPlain}});
    ASSERT_GT(exdisp_show_icon(id(2), 6), 0);
    uint8_t* m = member();
    ASSERT_NE(m, nullptr);
    EditRecord* e = ed_record(tobj_edit(m));
    ed_set_range_mark(tobj_edit(m), 0, 1, 1, 0);   // other marks do not count
    EdMarkEntry a;
    a.kind = ED_MARK_KIND_EXPRESSION;
    a.data = 1000;
    ed_add_mark(tobj_edit(m), &a);
    a.data = 1900;
    ed_add_mark(tobj_edit(m), &a);
    // Added last but expected in the middle: the tags come out in rising order. 1000 and 1900,
    // marked in the stored text and added again above, are each reported once.
    a.data = 1003;
    ed_add_mark(tobj_edit(m), &a);
    EXPECT_EQ(extext_trigger_tags(e, tags, EXTEXT_TAG_SPAN), 3);
    EXPECT_EQ(tags[0], 1000);
    EXPECT_EQ(tags[1], 1003);
    EXPECT_EQ(tags[2], 1900);
    done();
}

// What the save kept, by record id.
std::map<uint32_t, std::vector<uint8_t>>& kept() {
    static std::map<uint32_t, std::vector<uint8_t>> k;
    return k;
}
bool g_lose_text = false;
uint32_t g_group = 0;   // the group's own block is always kept

// Serves both directions. With a block it stores a copy of the bytes under the key and returns 0;
// without one it returns a new block with the kept bytes, or 0 if there are none. As each load
// gets its own copy, one save can be restored several times.
MemHandle keep_io(MemHandle block, int, void*, uint32_t key) {
    if (block) {
        auto* p = static_cast<const uint8_t*>(mem_lock(block));
        kept()[key].assign(p, p + mem_get_size(block));
        mem_unlock(block);
        return 0;
    }
    auto it = kept().find(key);
    if (it == kept().end()) return 0;
    // Loses every record but the group's, so the member itself still loads and only its text is
    // missing.
    if (g_lose_text && key != g_group) return 0;
    return mem_alloc_copy(it->second.data(), static_cast<int32_t>(it->second.size()));
}

TEST_F(TextMember, ARestoredMemberRebuildsItsRecordOrIsDeleted) {
    build("Saved text", {}, {{0, 0, kPlain}});
    ASSERT_GT(exdisp_show_icon(id(2), 6), 0);
    // The second round works on the object as the first one restored it, so the intact case has to
    // come first.
    for (bool lose : {false, true}) {
        SCOPED_TRACE(lose ? "text lost" : "text kept");
        kept().clear();
        g_lose_text = lose;
        uint8_t* r = exobj_find(id(2), 0);
        ASSERT_NE(r, nullptr);
        g_group = dml_rec_id(r);
        DisplayMessage save;
        save.io = reinterpret_cast<void*>(&keep_io);
        // Message 66 saves the group through io and message 67 loads it back through the same
        // function.
        grpobj_proc(r, 66, &save);
        DisplayList members = grpobj_members(r);
        uint8_t* m = dml_lock(&members) ? dml_first(&members) : nullptr;
        ASSERT_NE(m, nullptr);
        // The saved block still contains this handle's number from before. It is noted here to
        // show that the restore makes a new record and leaves the old one alone, and so that the
        // test can destroy it.
        const EdHandle old = tobj_edit(m);
        dml_unlock(&members);
        DisplayList before = grpobj_members(r);   // this run's block: freed below
        DisplayMessage load;
        load.io = reinterpret_cast<void*>(&keep_io);
        grpobj_proc(r, 67, &load);
        // The load gives the group another member list, so both the list and the member pointer
        // have to be fetched anew.
        members = grpobj_members(r);
        m = dml_lock(&members) ? dml_first(&members) : nullptr;
        ASSERT_NE(m, nullptr);
        if (!lose) {
            EXPECT_NE(tobj_edit(m), old);
            ASSERT_NE(ed_record(tobj_edit(m)), nullptr);
            EXPECT_EQ(ed_record(tobj_edit(m))->text, "Saved text");
            EXPECT_EQ(load.word, 0);
            EXPECT_FALSE(dobj_flags(m) & DOBJ_DELETED);
        } else {
            EXPECT_EQ(tobj_edit(m), 0u);
            EXPECT_TRUE(dobj_flags(m) & DOBJ_DELETED) << "marked deleted: its block said 8";
        }
        EXPECT_NE(ed_record(old), nullptr) << "the old handle in the block is never freed";
        ed_destroy(old);
        dml_free(&before);
        dml_unlock(&members);
        dml_unlock(list());
    }
}

// A Display linked into a library takes its graphic, and the graphic's
// text its styles, from the library's file.  Restored from a saved run,
// the member's text is rebuilt against the same file: the library's style
// table, not the piece's (which has no style 7 at all).
class LinkedText : public TextMembers {
protected:
    // The linked icon in the piece, the icon it stands for in the library, and the style that only
    // the library's table defines.
    static constexpr uint16_t kLinked = 20, kLibraryIcon = 10, kBig = 7;
    OpenServices saved_open{};
    int library_file = 0;

    void SetUp() override {
        TextMembers::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before going on.
        if (IsSkipped()) return;
        saved_open = *open_get_services();
        ASSERT_EQ(clib_create(), 1);
    }
    void after_close() override {
        // The libraries are closed while their services are still installed. Then the services are
        // cleared or put back as SetUp found them, and the library module is freed last.
        clib_close_libraries();
        nd_set_file_services(nullptr);
        nd_set_link_resolver(nullptr);
        open_set_services(&saved_open);
        clib_free();
    }

    // At 96 dots per inch 36 points are 48 pixels, against 16 for the piece's 12-point styles. The
    // height of a line thus tells which table a text was laid out with.
    static tk::TkStyleTable big_style() { return tk::tk_arial_table({{36, -48}}, {tk::tk_font_style(kBig, 1)}); }

    // The library: Display 10 shows graphic 60, a text in style 7.
    static std::vector<uint8_t> library() {
        tk::TkStoredText st;
        st.view = {10, 10, 300, 80};
        st.layout = {10, 10, 300, 32000};
        st.mode = 1;
        st.text = "Linked text";
        st.runs = {{0, 0, kBig}};
        tk::IconTree t;
        t.add(1, ICON_MAP);
        t.add(2, ICON_MAP, 1, 2, "Library");
        tk::TreeIcon& d = t.add(kLibraryIcon, ICON_DISPLAY, 2, 2, "Shown");
        d.type_part = {0, 0, 0, 0, kText, 0, 0, 0};
        graphic(t, kText, tk::PigBuilder({0, 0, 320, 100}).text({10, 10, 300, 80}, tk::tk_stored_text(st, false)).bytes());
        tk::StoreImage image = tk::tk_tree_image(t, false);
        image.type_code = "PLIB";
        return tk::tk_store_build(image);
    }

    void build_linked() {
        // The file has to exist before the libraries are opened, and the services must be
        // installed before that as well, since resolving the linked icon depends on both.
        write_file("LIB.L6L", library());
        tk::IconTree t = tree();
        tk::tk_add_libraries(t, {{"C:\\LIB.L6L"}}, {{kLinked, ICON_DISPLAY, 1, kLibraryIcon, ICON_DISPLAY, ""}});
        clib_install_services();
        start(t);
        ASSERT_EQ(clib_open_libraries(OPEN_PIECE_SLOT, 0, 1, 0), 0);
        library_file = nd_file_of(clib_resolve_icon(id(kLinked)));
        ASSERT_NE(library_file, 0);
        // If the icon resolved to the piece's own slot, the file checks in the test would prove
        // nothing.
        ASSERT_NE(library_file, OPEN_PIECE_SLOT);
        const std::vector<uint8_t> bytes = tk::tk_style_table(big_style(), false);
        // Read in under the library's file index; style 7 is found only by a text that belongs to
        // that file.
        ASSERT_EQ(txt_read_style_table(library_file, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }

    // The first member's record, file and first line's height.
    struct Seen {
        EdHandle edit = 0;
        int file = 0, line = 0;
        bool deleted = false;
    };
    // Takes an object already found and unlocks only its members, so the object list stays locked
    // until the test releases it. A member without a record gives edit 0, while its deleted flag
    // is still reported.
    Seen seen(uint8_t* r) {
        DisplayList members = grpobj_members(r);
        uint8_t* m = dml_lock(&members) ? dml_first(&members) : nullptr;
        Seen out;
        out.deleted = m && (dobj_flags(m) & DOBJ_DELETED);
        if (m && ed_record(tobj_edit(m))) {
            out.edit = tobj_edit(m);
            const EditRecord* e = ed_record(out.edit);
            out.file = ed_get_file_index(out.edit);
            // The distance between the tops of the first two line entries, so the record needs at
            // least two of them.
            out.line = e->lines[1].top - e->lines[0].top;
        }
        dml_unlock(&members);
        return out;
    }
};

TEST_F(LinkedText, ARestoredMemberKeepsItsLibrarysStyles) {
    build_linked();
    ASSERT_GT(exdisp_show_icon(id(kLinked), 6), 0);
    uint8_t* r = exobj_find(id(kLinked), 0);
    ASSERT_NE(r, nullptr);
    const Seen shown = seen(r);
    ASSERT_NE(shown.edit, 0u);
    EXPECT_EQ(shown.file, library_file) << "made from the library's graphic";
    EXPECT_GT(shown.line, 40) << "a line of the library's 36-point style";

    kept().clear();
    g_lose_text = false;
    g_group = dml_rec_id(r);
    DisplayMessage save;
    save.io = reinterpret_cast<void*>(&keep_io);
    grpobj_proc(r, 66, &save);
    DisplayList before = grpobj_members(r);   // this run's block: freed below
    DisplayMessage load;
    load.io = reinterpret_cast<void*>(&keep_io);
    grpobj_proc(r, 67, &load);
    EXPECT_EQ(load.word, 0);
    const Seen restored = seen(r);
    ASSERT_NE(restored.edit, 0u) << "rebuilt";
    EXPECT_FALSE(restored.deleted);
    EXPECT_NE(restored.edit, shown.edit);
    EXPECT_EQ(restored.file, library_file) << "the library's file, not the linked icon's";
    EXPECT_EQ(restored.line, shown.line) << "the saved lines";
    // Laid out anew (as an edit or a new size would), its lines keep the
    // library style's height.
    ed_recalc_layout(restored.edit, 0, nullptr, 0, 1, 0);
    EXPECT_EQ(seen(r).line, shown.line) << "laid out in the library's style";
    ed_destroy(shown.edit);
    dml_free(&before);

    // Without its library the link is unresolved: the text has no file to
    // belong to and is not rebuilt.
    clib_close_libraries();
    ASSERT_EQ(clib_resolve_icon(id(kLinked)), 0u);
    // Every load replaces the member list, so the current one is noted again in order to be freed
    // afterwards. The data loaded is still that of the single save above.
    before = grpobj_members(r);
    DisplayMessage again;
    again.io = reinterpret_cast<void*>(&keep_io);
    grpobj_proc(r, 67, &again);
    EXPECT_EQ(seen(r).edit, 0u);
    EXPECT_TRUE(seen(r).deleted);
    // The failed restore does not free the record of the earlier one, so the test destroys it.
    ed_destroy(restored.edit);
    dml_free(&before);
    dml_unlock(list());
}

}  // namespace
}  // namespace kerntest
