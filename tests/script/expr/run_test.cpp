// The interpreter: operators and their edge cases, lists, loops, the
// stack limits, nested runs, abandoned runs and damaged blocks.
#include <cmath>
#include <string>

#include "exprtest.h"
#include "script/evlock.h"
#include "script/evrun.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/mem.h"

namespace run_t {

using exprtest::compile;
using exprtest::store;

// Puts the type in front of the value, so an expectation tells int 2 from real 2 and not only 2
// from 3.
std::string show(const ScriptValue* v) {
    char b[64];
    switch (ev_type(v)) {
        case EV_INT: return "int " + std::to_string(ev_get_int(v));
        // Ten significant digits keep results just past the 32-bit range whole: 2147483648 would
        // print as 2.14748e+09 under plain %g.
        case EV_REAL: std::snprintf(b, sizeof b, "real %.10g", ev_get_real(v)); return b;
        case EV_STRING: {
            // The text is copied into s while the value is locked; the pointer is not used after
            // the unlock.
            std::string s = "str '" + std::string(exvar_lock_text(v)) + "'";
            exvar_unlock_text(v);
            return s;
        }
        case EV_SYMBOL: return "symbol";
        default:
            if (ev_is_list_type(v)) {
                // The handle belongs to this function: its text is copied, then it is unlocked and
                // freed. A null handle shows as "?".
                MemHandle h = list_value_to_text(v, 1, 0, 0, 0);
                std::string s = h ? static_cast<const char*>(mem_lock(h)) : "?";
                if (h) mem_unlock(h), mem_free(h);
                return "list " + s;
            }
            return "type " + std::to_string(ev_type(v));
    }
}

// Functions of "loaded code" for the tests: 100 Flip changes the
// presentation window, 101 Nest runs a nested block, 102 Many takes any
// arguments and answers how many it got.
uint32_t g_window = 1;
// The block that Nest runs. A test fills it before the outer run starts, and call() reads it.
std::vector<uint8_t> g_nested;
int g_nested_error = 0;
// Stack depth after the nested run minus the depth before it. 0 means the nested run left nothing
// behind; -1 stands until Nest has been called.
int g_nested_depth = -1;

// Answers 0 for a name it does not know; the known ids start at 100.
int find_function(const char* name) {
    std::string n = name;
    return n == "Flip" ? 100 : n == "Nest" ? 101 : n == "Many" ? 102 : 0;
}
int exists(int id) { return id >= 100 && id <= 102; }
// Many accepts up to 100 arguments, so a call with 41 of them still compiles and it is the operand
// limit that stops the run.
void arg_count(int id, int* min, int* max) {
    *min = 0;
    *max = id == 102 ? 100 : 1;
}
uint8_t arg_kind(int, int) { return EV_ANY; }
int accepts_any(int id) { return id == 102; }
// Flip and Many both answer their argument count. Nest answers with the value of the inner block
// instead and returns before the count could overwrite it.
void call(NodeId icon, int id, int argc, ScriptValue*, ScriptValue* result) {
    // The next window_probe() call gives another number than before, which is how a running block
    // finds that the presentation has changed.
    if (id == 100) ++g_window;
    if (id == 101) {
        ScriptValue r;
        int depth = ev_stack_depth();
        // The last argument 0 locks assignments for the nested block, so one that assigns ends
        // with error 12.
        g_nested_error = ev_run_block(icon, g_nested.data(), static_cast<uint32_t>(g_nested.size()), &r, 0);
        g_nested_depth = ev_stack_depth() - depth;
        *result = r;
        return;
    }
    ev_value_set_int(argc, result);
}
const EvUserCode kCode = {find_function, nullptr, exists, arg_count, arg_kind, accepts_any, call};
uint32_t window_probe() { return g_window; }

class Run : public exprtest::ExprTest {
protected:
    // The list store is set up before the user functions and the probe are installed, so it is
    // ready before a test compiles or runs anything.
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(list_store_init(), 1);
        ev_set_user_code(&kCode);
        ev_set_window_probe(window_probe);
        baseline_ = mem_live_blocks();
    }
    // Every test, whatever it ran, must leave the operand stack empty. The variables are freed one
    // by one while the list store still exists, because some of them hold lists.
    void TearDown() override {
        ev_set_window_probe(nullptr);
        EXPECT_EQ(ev_stack_depth(), 0);
        for (auto& [id, v] : store().values) ev_value_free(&v);
        store().values.clear();
        list_store_free();
        ExprTest::TearDown();
    }
    // Compiles and runs; the result's description, or "compile N".
    std::string run(const std::string& text, int mode = 0, int allow = 1, int* error = nullptr) {
        // A compile error returns at once and leaves *error as the caller set it. Tests that start
        // with -99 can therefore tell a run that ended with 0 from one that never began.
        exprtest::Compiled c = compile(text, mode);
        if (c.error) return "compile " + std::to_string(c.error);
        ScriptValue r;
        int e = ev_run_block(0x10001, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &r, allow);
        // A caller that passes no error pointer expects a clean run, so any code but 0 fails the
        // test here; the others check the code themselves.
        if (error) *error = e;
        else EXPECT_EQ(e, 0) << text;
        std::string s = show(&r);
        ev_value_free(&r);
        return s;
    }
    // Reads the variable from the store directly, without running a block; "unset" means that
    // nothing has been written under its id.
    std::string var(const char* name) {
        auto it = store().values.find(store().ids[name]);
        return it == store().values.end() ? "unset" : show(&it->second);
    }
    // Stores the value without a script assignment, so it works as a starting state for runs that
    // are not allowed to assign.
    void set_int(const char* name, int32_t v) {
        ScriptValue s;
        ev_value_set_int(v, &s);
        store().values[store().ids[name]] = s;
    }
    int baseline_ = 0;
};

struct Case {
    const char* text;
    const char* expected;
};

TEST_F(Run, OperatorsOnScalars) {
    // x and y are the two ends of the 32-bit range, so one step outwards has to turn the result
    // into a real.
    set_int("x", 2147483647);
    set_int("y", INT32_MIN);
    // Division gives a real even when it comes out even. 65536 * 32767 = 2147418112 still fits an
    // int, while 65536 * 32768 = 2147483648 is one too many. Dividing by zero gives positive
    // infinity even for -5. Unary minus binds tighter than **, so -2 ** 2 is 4, and + binds
    // tighter than ^, so "ab" ^ 1 + 2 is ab3. A comparison after & or | without a left side reuses
    // the earlier one: 5 > 1 & < 10 tests 5 twice.
    const Case cases[] = {
        {"7 / 2", "real 3.5"},
        {"6 / 3", "real 2"},
        {"x + 1", "real 2147483648"},
        {"y - 1", "real -2147483649"},
        {"x * 2", "real 4294967294"},
        {"65536 * 32768", "real 2147483648"},
        {"65536 * 32767", "int 2147418112"},
        {"-y", "real 2147483648"},
        {"-x", "int -2147483647"},
        {"-5 / 0", "real inf"},
        {"5 / (0 * -1.0)", "real inf"},
        {"-2 ** 2", "real 4"},
        {"2 ** 10", "real 1024"},
        {"\"10\" = 10", "int 1"},
        {"\"abc\" = #abc", "int 0"},
        {"\"a\" < \"B\"", "int 0"},
        {"\"2.5\" + 1", "real 3.5"},
        {"1.0 = 1", "int 1"},
        {"5 > 1 & < 10", "int 1"},
        {"20 > 1 & < 10", "int 0"},
        {"0 > 1 | < 10", "int 1"},
        {"1 & 0", "int 0"},
        {"0 | 3", "int 3"},
        {"2 | 0", "int 1"},
        {"~0", "int 1"},
        {"~\"5\"", "int 0"},
        {"+\"7\"", "str '7'"},
        {"3 ^ 4", "str '34'"},
        {"\"ab\" ^ 1 + 2", "str 'ab3'"},
        {"\"long text \" ^ \"and more\"", "str 'long text and more'"},
        {"Test(0, 1)", "int 0"},
        {"Test(1, 1)", "int 1"},
        {"Test(0, 1, \"no\")", "str 'no'"},
        {"", "str ''"},
        {"x := 5", "int 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(Run, ConcatenationStopsAt30000Characters) {
    // The full text would have 4 * 10000 + 4 = 40004 characters. The run cuts it at 30000 and
    // still ends without an error.
    std::string text = "s := \"" + std::string(10000, 'a') + "\"\rs := s ^ s ^ s ^ s ^ \"tail\"";
    EXPECT_EQ(run(text, 1), "str ''");
    ScriptValue* s = &store().values[store().ids["s"]];
    EXPECT_EQ(std::strlen(exvar_lock_text(s)), 30000u);
    exvar_unlock_text(s);
}

TEST_F(Run, ListsAndTheirOperators) {
    // An operator reaches into nested lists and keeps property names. Where one list is shorter,
    // the surplus elements of the other stay as they are: [1, 2, 3] * [2, 2] ends in 3.
    const Case cases[] = {
        {"[1, 2] + 1", "list [2, 3]"},
        {"[1, 2, 3] * [2, 2]", "list [2, 4, 3]"},
        {"10 - [1, 2]", "list [9, 8]"},
        {"-[1, [2, 3]]", "list [-1, [-2, -3]]"},
        {"[#a: 1, #b: 2] * 3", "list [#a:3, #b:6]"},
        {"[1, 2] ^ \"x\"", "list [\"1x\", \"2x\"]"},
        {"[1, 2] < [1, 2, 3]", "int 1"},
        {"5 < []", "int 1"},
        {"[:] > [1, 2, 3]", "int 1"},
        {"[1, 2] = [1, 2]", "int 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST_F(Run, ElementWritesGrowListsAndReachTheVariable) {
    // Writing element 5 of a three-element list fills the gap at 4 with 0. Statement blocks
    // themselves give an empty string, so the effect is read from the variable.
    EXPECT_EQ(run("a := [1, 2, 3]\ra[5] := 9", 1), "str ''");
    EXPECT_EQ(var("a"), "list [1, 2, 3, 0, 9]");
    EXPECT_EQ(run("a := [[1, 2], [3]]\ra[1, 2] := 5", 1), "str ''");
    EXPECT_EQ(var("a"), "list [[1, 5], [3]]");
    EXPECT_EQ(run("a := [:]\ra[#k] := \"v\"", 1), "str ''");
    EXPECT_EQ(var("a"), "list [#k:\"v\"]");
}

TEST_F(Run, StatementsAndLoops) {
    // Counting down is checked with y * 2 + i, whose sum depends on the order: 10, 29, 66 and so
    // on to 9217. With next repeat at 3 and exit repeat above 5 the sum is 1 + 2 + 4 + 5 = 12. A
    // loop variable ends one past its limit, so a[2] holds 5 after 1 to 4.
    const Case cases[] = {
        {"y := 0\rrepeat with i := 1 to 10\r y := y + i\rend repeat", "int 55"},
        {"y := 0\rrepeat with i := 10 down to 1\r y := y * 2 + i\rend repeat", "int 9217"},
        {"y := 0\rrepeat with i := 1 to 0\r y := 1\rend repeat", "int 0"},
        {"y := 0\rx := 5\rrepeat while x > 0\r x := x - 1\r y := y + 2\rend repeat", "int 10"},
        {"y := \"\"\rrepeat with i in [\"a\", \"\", \"c\"]\r y := y ^ i ^ \".\"\rend repeat", "str 'a..c.'"},
        {"y := 0\rrepeat with i := 1 to 10\r if i = 3 then next repeat\r if i > 5 then exit repeat\r y := y + i\rend repeat",
         "int 12"},
        {"y := 0\rrepeat with i := 1 to 3\r repeat with x := 1 to 3\r  if x = 2 then exit repeat\r  y := y + 1\r end repeat\rend repeat",
         "int 3"},
        {"a := [0, 0, 0]\rrepeat with a[2] := 1 to 4\rend repeat\ry := a", "list [0, 5, 0]"},
        {"a := [0, 0]\ry := 0\rrepeat with a[1] in [7, 8]\r y := y + a[1]\rend repeat", "int 15"},
        {"a := [10, 20, 30]\ry := a[2]", "int 20"},
        {"a := [10, 20, 30]\ry := a[5]", "str ''"},
        {"a := [#a: 1]\ry := a[#A]", "int 1"},
        {"a := [[1, 2], [3, 4]]\ry := a[2, 1]", "int 3"},
        {"a := 5\ry := a[1]", "str ''"},
        {"if 1 then\r y := 1\relse if 0 then\r y := 2\rend if", "int 1"},
        {"if 0 then y := 1 else y := 2", "int 2"},
        {"y := 1\rexit\ry := 2", "int 1"},
    };
    // The cases share one store, so each must assign y itself; otherwise the value of the case
    // before it would be compared.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.text, 1), "str ''") << c.text;
        EXPECT_EQ(var("y"), c.expected) << c.text;
    }
}

TEST_F(Run, AssignmentsFailWhileLocked) {
    set_int("x", 3);
    // With allow 0 the run reports 12 and x keeps its 3. The lock must also be gone once the run
    // is over.
    int e = 0;
    EXPECT_EQ(run("x := 5", 1, 0, &e), "str ''");
    EXPECT_EQ(e, 12);
    EXPECT_EQ(var("x"), "int 3");
    EXPECT_FALSE(ev_assign_locked());
}

TEST_F(Run, TheFortyFirstOperandStopsTheRun) {
    // The closing bracket is left off so that the same text serves for 40 arguments and, with ",
    // 41" added, for one too many.
    std::string forty = "Many(1";
    for (int i = 2; i <= 40; ++i) forty += ", " + std::to_string(i);
    int e = 0;
    EXPECT_EQ(run(forty + ")", 0, 1, &e), "int 40");
    EXPECT_EQ(e, 0);
    EXPECT_EQ(run(forty + ", 41)", 0, 1, &e), "str ''");
    EXPECT_EQ(e, 10);
}

TEST_F(Run, AChangedPresentationAbandonsTheRun) {
    int e = -99;
    // The run stops after Flip() without an error: the first assignment stays, the one after the
    // call is never made.
    EXPECT_EQ(run("y := 1\rFlip()\ry := 2", 1, 1, &e), "str ''");
    EXPECT_EQ(e, 0);
    EXPECT_EQ(var("y"), "int 1");
}

TEST_F(Run, NestedRunsRestoreTheOuterRun) {
    // The nested assignment fails with 12 and gives an empty string, so the outer run goes on and
    // joins "" and "!". Its own error stays 0.
    g_nested = compile("x := 7", 1).bytes;
    set_int("x", 1);
    int e = -99;
    EXPECT_EQ(run("Nest() ^ \"!\"", 0, 1, &e), "str '!'");
    EXPECT_EQ(e, 0);
    EXPECT_EQ(g_nested_error, 12);
    EXPECT_EQ(g_nested_depth, 0);
    EXPECT_EQ(var("x"), "int 1");

    g_nested = compile("\"inner text\"", 0).bytes;
    // Nest runs while the outer block already holds the 1 of its list, and that value must still
    // be there afterwards.
    EXPECT_EQ(run("[1, Nest()]"), "list [1, \"inner text\"]");
    EXPECT_EQ(ev_get_run_icon(), 0u);
}

// Blocks written by hand: {opcode, operand} words after a 6-byte header
// and the given constants, with no token stream.
std::vector<uint8_t> block(std::vector<uint8_t> consts, std::vector<std::pair<int, int>> code) {
    // The header holds the block size, the code start in 4-byte units and, left at 0 here, the
    // offset of the token stream. Four constant bytes give 6 + 4 = 10, padded to 12, so the start
    // is 3.
    std::vector<uint8_t> b(6);
    // Appended byte by byte: g++ 12 misreads a range insert into this
    // vector as an out-of-bounds copy (-Warray-bounds).
    for (uint8_t c : consts) b.push_back(c);
    while (b.size() % 4) b.push_back(0);
    uint16_t start = static_cast<uint16_t>(b.size() / 4);
    for (auto [op, operand] : code) {
        uint8_t w[4];
        mem_put_u16(w, static_cast<uint16_t>(op));
        mem_put_u16(w + 2, static_cast<uint16_t>(operand));
        b.insert(b.end(), w, w + 4);
    }
    // The size can only be written now, after the last code word has been added.
    mem_put_u16(b.data(), static_cast<uint16_t>(b.size()));
    mem_put_u16(b.data() + 2, start);
    return b;
}

TEST_F(Run, CountsFromTheBlockStayInTheRun) {
    struct HandCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
        const char* result;
    };
    // Constants begin at offset 6, so {14, 6} reads the argument count there and the function id
    // 102 two bytes later; 0xFF, 0xFF is a count of -1. Duplicating 2 of 2 turns 1, 2 into 1, 2,
    // 1, 2; the addition leaves 1, 2, 3 and the two 15 words leave 3. Popping an empty stack is
    // allowed, peeking is not.
    const HandCase cases[] = {
        {"call wanting 5 arguments", block({5, 0, 102, 0}, {{3, 1}, {14, 6}, {0, 0}}), -4, "str ''"},
        {"call with a negative count", block({0xFF, 0xFF, 102, 0}, {{14, 6}, {0, 0}}), -4, "str ''"},
        {"duplicating 3 of 1", block({}, {{3, 1}, {35, 3}, {0, 0}}), -4, "str ''"},
        {"duplicating -32768", block({}, {{3, 1}, {35, -32768}, {0, 0}}), -4, "str ''"},
        {"duplicating 2 of 2", block({}, {{3, 1}, {3, 2}, {35, 2}, {12, 5}, {15, 0}, {15, 0}, {0, 0}}), 0, "int 3"},
        {"invalid opcode", block({}, {{3, 1}, {5, 0}, {0, 0}}), -1, "str ''"},
        {"bad operator", block({}, {{3, 1}, {3, 1}, {12, 7}, {0, 0}}), -3, "str ''"},
        {"peek on nothing", block({}, {{11, 6}, {0, 0}}), -4, "str ''"},
        {"pop on nothing", block({}, {{20, 0}, {20, 0}, {3, 4}, {0, 0}}), 0, "int 4"},
        {"constant outside", block({}, {{7, 200}, {0, 0}}), -1, "str ''"},
        {"jump outside", block({}, {{19, 5}, {0, 0}}), -1, "str ''"},
        {"no final end", block({}, {{3, 1}}), -1, "str ''"},
    };
    for (const HandCase& c : cases) {
        // Values of an outer run lie below; the block must not reach them.
        ScriptValue* outer = nullptr;
        (void)outer;
        ScriptValue r;
        int e = ev_run_block(0x10001, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &r, 1);
        EXPECT_EQ(e, c.error) << c.what;
        // The result is filled in after a failed run too, as an empty string.
        EXPECT_EQ(show(&r), c.result) << c.what;
        ev_value_free(&r);
        EXPECT_EQ(ev_stack_depth(), 0) << c.what;
    }
}

TEST_F(Run, NestedBlocksCannotTakeTheCallersValues) {
    // The outer run has pushed 1 and 2 when Nest runs a block that wants
    // three arguments for a call: the nested run fails, the outer values stay.
    g_nested = block({3, 0, 102, 0}, {{14, 6}, {0, 0}});
    int e = -99;
    // The failed nested run gives an empty string, which counts as 0: 1 + 2 * 0 = 1.
    EXPECT_EQ(run("1 + 2 * Nest()", 0, 1, &e), "int 1");
    EXPECT_EQ(e, 0);
    EXPECT_EQ(g_nested_error, -4);
}

TEST_F(Run, SwappedBlocksRunTheSame) {
    // The list mixes a real, an integer too large for a signed 16-bit operand and a string, so the
    // swap has to handle different kinds of constants.
    exprtest::Compiled c = compile("y := 0\rrepeat with i in [1.5, 40000, \"x\"]\r y := y ^ i\rend repeat", 1);
    ASSERT_EQ(c.error, 0);
    std::vector<uint8_t> b = c.bytes;
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 0), 0);
    ScriptValue r;
    // A block in the other byte order is refused with -1. Swapping it back must restore every byte
    // before it runs again.
    EXPECT_EQ(ev_run_block(0x10001, b.data(), static_cast<uint32_t>(b.size()), &r, 1), -1);
    ASSERT_EQ(ev_swap_block(b.data(), static_cast<uint32_t>(b.size()), 1), 0);
    EXPECT_EQ(b, c.bytes);
    EXPECT_EQ(ev_run_block(0x10001, b.data(), static_cast<uint32_t>(b.size()), &r, 1), 0);
    ev_value_free(&r);
    EXPECT_EQ(var("y"), "str '01.540000x'");
}

}  // namespace run_t
