// Expressions stored in a test piece's icons: icon expressions and attached
// calculations, embedded expressions in text, and variables of other icons
// named by title or id.
#include <string>

#include "pieceworld.h"
#include "hostlink/inet.h"
#include "script/embed.h"
#include "script/evrun.h"
#include "script/evscan.h"
#include "script/exeval.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/list.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace piece_t {

using exprtest::compile;
using exprtest::store;

constexpr uint8_t kMap = 6, kDisplay = 1, kCalc = 8;
// A NodeId here carries the file number in the upper 16 bits and the node number in the lower 16:
// 0x10007 is node 7 of file 1, decimal 65543.
constexpr NodeId kAdder = 0x10007, kShow = 0x10008, kElsewhere = 0x1000C;

int g_trigger_passes = 0;
void count_pass() { ++g_trigger_passes; }

class Piece : public exprtest::PieceWorldTest {
protected:
    // The pass counter is zeroed and the hook installed before the piece opens. x starts at 1, and
    // the expected results below build on that.
    void SetUp() override {
        PieceWorldTest::SetUp();
        exeval_set_trigger_pass(count_pass);
        g_trigger_passes = 0;

        tk::IconTree t;
        t.add(1, kMap);
        tk::TreeIcon& adder = t.add(7, kCalc, 1, 2, "Adder");
        adder.flag20 = true;
        adder.attrs = {attr(1001, "x := x + 1", 1)};
        tk::TreeIcon& show = t.add(8, kDisplay, 1, 2, "Show");
        // Tags 1006 and 1106 are deliberately absent, so tests can ask for a missing attribute,
        // and without a 1001 this icon has no attached calculation.
        show.attrs = {attr(1005, "2.5", 0), attr(1100, "x * 2", 0), attr(1101, "[1, 2]", 0),
                      attr(1102, "\"text\"", 0), damaged(1103)};
        tk::TreeIcon& elsewhere = t.add(12, kCalc, 1, 2, "Elsewhere");
        elsewhere.flag20 = true;
        // With these bytes exeval_run_attached leaves the icon's calculation alone, while
        // exeval_run_in_scope still runs it; AttachedCalculations depends on both.
        elsewhere.type_part = {0, 0, 0x80, 0, 0, 0, 0, 0};
        elsewhere.attrs = {attr(1001, "x := x + 100", 1)};
        ASSERT_EQ(open_tree(t), 0);
        set_x(1);
    }
    // Stored values are freed while their map entries still exist, and the base class is torn down
    // last.
    void TearDown() override {
        for (auto& [id, v] : store().values) ev_value_free(&v);
        store().values.clear();
        exeval_set_trigger_pass(nullptr);
        PieceWorldTest::TearDown();
    }
    // Compiles at once, in mode 0 for a value or 1 for assignments. The writer runs later, when
    // the tree image is built, so it captures the bytes by value. EXPECT is used because ASSERT
    // cannot appear in a function that returns a value.
    static tk::TreeAttr attr(uint16_t tag, const char* text, int mode) {
        std::vector<uint8_t> bytes = compile(text, mode).bytes;
        EXPECT_FALSE(bytes.empty()) << text;
        return {tag, [bytes](TkBytes& d) { d.raw(bytes.data(), bytes.size()); }};
    }
    // Writes a lone six-byte header that claims a block of 200 bytes.
    static tk::TreeAttr damaged(uint16_t tag) {
        return {tag, [](TkBytes& d) { d.u16(200).u16(1).u16(0); }};
    }
    // Builds the store in memory, in this program's byte order, and opens its nodes under the
    // given file number. Returns 0, or the first failing step's code; nodes are not opened if the
    // store was refused.
    static int open_tree(tk::IconTree& tree, int file = 1) {
        std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        mem_free(contents);
        int rc = rm_open_store(spec, file, 0, ver_store_header, ver_code("PCRS"), 0);
        fsp_release(spec);
        return rc ? rc : nd_open_file(file, 0);
    }
    // Writes the slot that compiled code reads for x, found through the id the test store gave
    // that name.
    void set_x(int32_t v) {
        ScriptValue* slot = &store().values[store().ids["x"]];
        ev_value_set_int(v, slot);
    }
    int32_t x() { return ev_get_int(&store().values[store().ids["x"]]); }
};

TEST_F(Piece, IconExpressionsAndTheirDefaults) {
    EXPECT_DOUBLE_EQ(exeval_eval_real(kShow, 1005, 9.0), 2.5);
    EXPECT_DOUBLE_EQ(exeval_eval_real(kShow, 1006, 9.0), 9.0);
    // x is 1, so x * 2 gives 2; the missing 1106 below yields the caller's default instead.
    EXPECT_EQ(exeval_eval_int(kShow, 1100, -1), 2);
    EXPECT_EQ(exeval_eval_int(kShow, 1106, -1), -1);
    EXPECT_EQ(exeval_eval_bool(kShow, 1106, 1), 1);
    EXPECT_EQ(exeval_eval_bool(kShow, 1100, 0), 1);

    ScriptValue v;
    EXPECT_EQ(exeval_eval_property(kShow, 1106, &v, 0), 1000);
    EXPECT_TRUE(ev_value_is_empty(&v));
    // A string constant of the copied block is copied before the block goes.
    EXPECT_EQ(exeval_eval_property(kShow, 1102, &v, 0), 0);
    EXPECT_STREQ(exvar_lock_text(&v), "text");
    exvar_unlock_text(&v);
    ev_value_free(&v);
    // A damaged block runs nothing; the typed getters see its empty value.
    EXPECT_EQ(exeval_eval_property(kShow, 1103, &v, 0), -1);
    // The default 42 stands in for a missing attribute, not for a damaged one: the block is
    // present, so its empty value converts to 0.
    EXPECT_EQ(exeval_eval_int(kShow, 1103, 42), 0);
}

TEST_F(Piece, StoredStringsAreNoExpressions) {
    EXPECT_EQ(evscan_item_is_expression(kShow, 1102), 0);   // "text"
    EXPECT_EQ(evscan_item_is_expression(kShow, 1100), 1);   // x * 2
    EXPECT_EQ(evscan_item_is_expression(kShow, 1005), 1);   // 2.5
    EXPECT_EQ(evscan_item_is_expression(kShow, 1106), 0);   // missing
    EXPECT_EQ(evscan_item_is_expression(kShow, 1103), 0);   // damaged
}

TEST_F(Piece, AttachedCalculations) {
    // Adder takes x from 1 to 2 and triggers one pass.
    exeval_run_attached(kAdder);
    EXPECT_EQ(x(), 2);
    EXPECT_EQ(g_trigger_passes, 1);
    exeval_run_attached(kShow);   // no attached calculation
    EXPECT_EQ(g_trigger_passes, 1);
    exeval_run_attached(kElsewhere);
    EXPECT_EQ(x(), 2);
    EXPECT_EQ(g_trigger_passes, 1);
    // Elsewhere's own x + 100 runs, taking x from 2 to 102, and this route makes no trigger pass.
    exeval_run_in_scope(kElsewhere, kAdder);
    EXPECT_EQ(x(), 102);
    EXPECT_EQ(g_trigger_passes, 1);
}

TEST_F(Piece, VariablesOfOtherIcons) {
    // A quoted title directly after the @ is resolved while compiling: case is ignored, the node
    // number is stored, and the text comes back with the icon's own spelling. An unknown title is
    // therefore a compile error.
    exprtest::Compiled c = compile("x@\"adder\"", 0);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(exprtest::listing(c.bytes), "8 x@7|0 0");
    EXPECT_EQ(exprtest::text_of(c.bytes), "x@\"Adder\"");
    EXPECT_EQ(compile("x@\"Nowhere\"", 0).error, 23);

    struct Case {
        const char* text;
        NodeId icon;   // the icon the store was asked for
        const char* shown;
    };
    // A space or parenthesis after the @ leaves the lookup until run time, so bad titles and ids
    // compile, run without error and give an empty value. 99999 is 0x1869F, node 34463 of file 1,
    // which the tree lacks; 131079 is 0x20007, in file 2.
    const Case cases[] = {
        {"x@\"Adder\"", kAdder, "1"},
        {"x@ (\"Ad\" ^ \"der\")", kAdder, "1"},
        {"x@ 65543", kAdder, "1"},
        {"x@ \"Nowhere\"", 0, ""},
        {"x@ \"\"", 0, ""},
        {"x@ 99999", 0, ""},
        {"x@ 131079", 0, ""},   // an icon of another file
    };
    for (const Case& k : cases) {
        exprtest::Compiled b = compile(k.text, 0);
        ASSERT_EQ(b.error, 0) << k.text;
        // Reset each time, so that 0 afterwards means the store was not asked in this case.
        store().last_icon = 0;
        ScriptValue r;
        EXPECT_EQ(ev_run_block(kShow, b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), &r, 1), 0) << k.text;
        EXPECT_EQ(store().last_icon, k.icon) << k.text;
        ev_value_convert(&r, EV_STRING);
        EXPECT_STREQ(exvar_lock_text(&r), k.shown) << k.text;
        exvar_unlock_text(&r);
        ev_value_free(&r);
    }

    // The second assignment names no icon and is dropped without an error, so x ends at 5, not 6.
    exprtest::Compiled a = compile("x@(\"Adder\") := 5\rx@(\"Nowhere\") := 6", 1);
    ASSERT_EQ(a.error, 0);
    ScriptValue r;
    EXPECT_EQ(ev_run_block(kShow, a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), &r, 1), 0);
    EXPECT_EQ(x(), 5);
}

TEST_F(Piece, LibraryIconsNameTheIconsOfTheFileTheyRunFor) {
    // File 2 is a library (its root is node 2) holding an icon titled
    // "Other"; its code runs on behalf of the piece's Show icon.
    tk::IconTree lib;
    lib.add(1, kMap);
    lib.add(2, kMap, 1, 2, "Library");
    lib.add(9, kCalc, 2, 2, "Other");
    ASSERT_EQ(open_tree(lib, 2), 0);
    constexpr NodeId kLibraryIcon = 0x20009;
    nd_set_file_is_library(2, 1);
    store().ids["rt"] = 12300;   // a run-time variable: the same id in every file

    struct Case {
        const char* text;
        NodeId binding;
        NodeId icon;   // the icon the store was asked for, 0 when not asked
    };
    // With a binding, titles and ids are looked up in the bound icon's file: 65543 finds Adder,
    // while 131081 (0x20009), the library's own node, is refused. Without one, the library's file
    // is searched.
    const Case cases[] = {
        {"rt@(\"Adder\")", kShow, kAdder},
        {"rt@(65543)", kShow, kAdder},
        {"rt@(\"Other\")", kShow, 0},              // not an icon of the bound file
        {"rt@(131081)", kShow, 0},
        {"rt@(\"Other\")", 0, kLibraryIcon},       // no binding: the library's own icons
        {"rt@(\"Adder\")", 0, 0},
        // a user variable of the library has no counterpart in the piece here
        {"x@(\"Adder\")", kShow, 0},
    };
    for (const Case& k : cases) {
        exprtest::Compiled b = compile(k.text, 0);
        ASSERT_EQ(b.error, 0) << k.text;
        // The binding is separate state that ev_run_block does not receive as an argument, so it
        // has to be set before each run.
        exvar_set_binding_icon(k.binding);
        store().last_icon = 0;
        ScriptValue r;
        EXPECT_EQ(ev_run_block(kLibraryIcon, b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), &r, 1), 0) << k.text;
        EXPECT_EQ(store().last_icon, k.icon) << k.text << " bound to " << k.binding;
        ev_value_free(&r);
    }
    // A reference to an icon of the bound file cannot be made from the
    // library: the assignment is dropped; the library's own icon takes it.
    exprtest::Compiled a = compile("rt@(\"Adder\") := 5", 1);
    ASSERT_EQ(a.error, 0);
    exvar_set_binding_icon(kShow);
    store().last_icon = 0;
    ScriptValue r;
    EXPECT_EQ(ev_run_block(kLibraryIcon, a.bytes.data(), static_cast<uint32_t>(a.bytes.size()), &r, 1), 0);
    EXPECT_EQ(store().last_icon, 0u);
    // count is used because subscripting the map would itself create the entry.
    EXPECT_EQ(store().values.count(12300), 0u);
    exvar_set_binding_icon(0);
}

// A text object standing in for the editor's: text and its marks.
struct EditRecord {
    std::string text;
    std::vector<EdMark> marks;
};

// Marks are numbered from 1; 0 is returned for a number outside the list, leaving out untouched.
int get_mark(void* t, int n, EdMark* out) {
    auto* e = static_cast<EditRecord*>(t);
    if (n < 1 || n > static_cast<int>(e->marks.size())) return 0;
    *out = e->marks[static_cast<size_t>(n - 1)];
    return 1;
}

// Replaces the half-open range and keeps the marks aligned. Putting "42" over 6..11 gives delta
// -3: the mark starting at 6 now ends at 8, and the one at 18..21 moves to 15..18. Marks lying
// before the range stay put.
void replace_range(void* t, const char* s, int start, int end) {
    auto* e = static_cast<EditRecord*>(t);
    e->text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), s);
    int delta = static_cast<int>(std::strlen(s)) - (end - start);
    for (EdMark& m : e->marks) {
        if (m.start >= end) m.start = static_cast<int16_t>(m.start + delta), m.end = static_cast<int16_t>(m.end + delta);
        else if (m.start == start) m.end = static_cast<int16_t>(m.end + delta);
    }
}

const EmbedEditor kEditor = {get_mark, replace_range, nullptr};

EditRecord sample_text() {
    // "Twice {x*2}, list {l}, \{ kept, {missing}"
    EditRecord r;
    r.text = "Twice {x*2}, list {l}, \\{ kept, {m}";
    // The fifth field separates the four embedded marks (4) from the last one (1), which must not
    // be counted. The mark with tag 0 covers just the backslash at 23, and Show has no attribute
    // 1199.
    r.marks = {{6, 11, 1100, 0, 4, 0}, {18, 21, 1101, 0, 4, 0}, {23, 24, 0, 0, 4, 0}, {32, 35, 1199, 0, 4, 0},
               {0, 5, 7, 0, 1, 0}};
    return r;
}

TEST_F(Piece, EmbeddedExpressionsShowTheirValues) {
    embed_set_editor(&kEditor);
    set_x(21);
    EditRecord r = sample_text();
    EXPECT_EQ(embed_count(&r), 4);
    int lo = 0, hi = 0;
    // The low end is 0 because the escape mark's tag takes part in the range.
    EXPECT_EQ(embed_tag_range(&r, &lo, &hi), 1);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1199);

    // x is 21, so the first mark shows 42; the escape loses its backslash and the missing 1199
    // becomes empty text.
    embed_update_text(&r, kShow, EMBED_SHOW);
    EXPECT_EQ(r.text, "Twice 42, list [1, 2], { kept, ");
    // Works on the already shown text: the backslash returns at its shifted mark, while the values
    // stay.
    embed_update_text(&r, kShow, EMBED_RESTORE_ESCAPES);
    EXPECT_EQ(r.text, "Twice 42, list [1, 2], \\{ kept, ");

    r = sample_text();
    // Clearing empties the expressions but still hides the backslash.
    embed_update_text(&r, kShow, EMBED_CLEAR);
    EXPECT_EQ(r.text, "Twice , list , { kept, ");

    r = sample_text();
    set_x(5);
    // Just the mark tagged 1100 changes, to 5 * 2 = 10; the other expressions and the backslash
    // keep their source form.
    embed_update_one(&r, 1100, kShow);
    EXPECT_EQ(r.text, "Twice 10, list {l}, \\{ kept, {m}");
    embed_set_editor(nullptr);
}

}  // namespace piece_t
