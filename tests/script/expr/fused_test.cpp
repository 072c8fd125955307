// The interpreter's decoded form: fused runs of instructions must give
// exactly what the same instructions give one at a time (values, errors,
// variables), also where they fall back in the middle (overflow, reals,
// strings, lists of other kinds, a full stack, a lock, an abandoned run);
// and the cache of decoded blocks must never run stale code.
#include <cstring>
#include <string>
#include <vector>

#include "exprtest.h"
#include "script/evdec.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exarray.h"
#include "script/exvar.h"
#include "script/list.h"
#include "script/sflist.h"
#include "script/sfstr.h"
#include "shell/mem.h"
#include "testkit/wildcard.h"

namespace {

using exprtest::compile;
using exprtest::store;

std::string show(const ScriptValue* v) {
    switch (ev_type(v)) {
        case EV_INT: return "int " + std::to_string(ev_get_int(v));
        case EV_REAL: {
            char b[64];
            std::snprintf(b, sizeof b, "real %.17g", ev_get_real(v));
            return b;
        }
        case EV_STRING: {
            std::string s = "str '" + std::string(exvar_lock_text(v)) + "' mark " + std::to_string(v->bytes[3]);
            exvar_unlock_text(v);
            return s;
        }
        default:
            if (ev_is_list_type(v)) {
                MemHandle h = list_value_to_text(v, 1, 0, 0, 0);
                std::string s = h ? static_cast<const char*>(mem_lock(h)) : "?";
                if (h) mem_unlock(h), mem_free(h);
                return "list " + s;
            }
            return "type " + std::to_string(ev_type(v));
    }
}

// Loaded-code functions: 100 Flip replaces the presentation window, 102
// Many answers its argument count, 104 Nest runs the block g_nested (a
// nested run on the shared stack) and answers its error code.
uint32_t g_window = 1;
std::vector<uint8_t> g_nested;
int find_function(const char* name) {
    std::string n = name;
    return n == "Flip" ? 100 : n == "Many" ? 102 : n == "Nest" ? 104 : 0;
}
int exists(int id) { return id == 100 || id == 102 || id == 104; }
void arg_count(int id, int* min, int* max) {
    *min = 0;
    *max = id == 102 ? 100 : 0;
}
uint8_t arg_kind(int, int) { return EV_ANY; }
int accepts_any(int id) { return id == 102; }
void call(NodeId icon, int id, int argc, ScriptValue*, ScriptValue* result) {
    if (id == 100) {
        ++g_window;
    } else if (id == 104) {
        ScriptValue r;
        int e = ev_run_block(icon, g_nested.data(), static_cast<uint32_t>(g_nested.size()), &r, 1);
        ev_value_free(&r);
        ev_value_set_int(e, result);
    } else {
        ev_value_set_int(argc, result);
    }
}
const EvUserCode kCode = {find_function, nullptr, exists, arg_count, arg_kind, accepts_any, call};
uint32_t window_probe() { return g_window; }

class Fused : public exprtest::ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(list_store_init(), 1);
        ev_set_user_code(&kCode);
        ev_set_window_probe(window_probe);
    }
    void TearDown() override {
        evd_set_fusing(1);
        evd_set_reference(exprtest::reference_run());
        ev_set_window_probe(nullptr);
        clear();
        list_store_free();
        ExprTest::TearDown();
    }
    void clear() {
        for (auto& [id, v] : store().values) ev_value_free(&v);
        store().values.clear();
        exarray_free();   // every run starts with no array slot set
    }
    // The run's error, result and every variable afterwards, as text.
    std::string outcome(const std::vector<uint8_t>& block, int allow) {
        clear();
        ScriptValue r;
        int e = ev_run_block(0x10001, block.data(), static_cast<uint32_t>(block.size()), &r, allow);
        std::string s = "error " + std::to_string(e) + ", " + show(&r);
        ev_value_free(&r);
        for (auto& [id, v] : store().values) s += "; " + std::to_string(id) + "=" + show(&v);
        EXPECT_EQ(ev_stack_depth(), 0);
        return s;
    }
    // Runs the program on the reference path (every instruction on the
    // general code), then decoded with fused runs off and on: all three
    // must agree.
    std::string both(const std::string& text, int allow = 1) {
        exprtest::Compiled c = compile(text, 1);
        if (c.error) return "compile " + std::to_string(c.error);
        evd_set_reference(1);
        std::string reference = outcome(c.bytes, allow);
        evd_set_reference(0);
        evd_set_fusing(0);
        std::string alone = outcome(c.bytes, allow);
        evd_set_fusing(1);
        std::string fused = outcome(c.bytes, allow);
        evd_set_reference(exprtest::reference_run());
        EXPECT_EQ(reference, alone) << text;
        EXPECT_EQ(alone, fused) << text;
        return fused;
    }
    // The same with g_nested compiled from `nested` first.
    std::string nested(const std::string& text, const std::string& nested_text) {
        exprtest::Compiled n = compile(nested_text, 1);
        EXPECT_EQ(n.error, 0) << nested_text;
        g_nested = n.bytes;
        return both(text);
    }
};

std::string args(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::to_string(i) + ", ";
    return s;
}

TEST_F(Fused, GiveWhatTheInstructionsGiveAlone) {
    const std::string programs[] = {
        // counting loops, up and down, over the integer range, with reals
        "y := 0\rrepeat with i := 1 to 10\r y := y + i * 2 - 1\rend repeat",
        "y := 0\rrepeat with i := 10 down to -3\r y := y - i\rend repeat",
        "y := 0\rrepeat with i := 2147483645 to 2147483647\r y := y + 1\rend repeat",
        "y := 0\rrepeat with i := -2147483646 down to -2147483648\r y := y + 1\rend repeat",
        "y := 0\rrepeat with i := 0.5 to 3\r y := y + i\rend repeat",
        "y := 0\rrepeat with i := \"2\" to 4\r y := y + i\rend repeat",
        "i := 5\rrepeat with i := i to 7\r if i > 6 then exit repeat\r next repeat\rend repeat\ry := i",
        // arithmetic with constants and variables, overflowing into reals
        "x := 2147483647\ry := x + 1\rb := x * 2\rs := 0 - x - 2",
        "x := 65536\ry := x * 32768\rb := x * 32767 - 1\ri := x + x",
        "x := 1.5\ry := x + 1\rb := 3 - x\ri := x * x",
        "x := \"4\"\ry := x + 1\rb := 1 + x",
        "x := 7\ry := x / 2\rb := x - 7 / 0",
        // comparisons ending in a jump, against constants and variables
        "x := 5\rif x > 1000 then y := 1 else y := 2\rif x = 5 then b := 1\rif 5 <= x then i := 3",
        "x := 2.5\rif x > 2 then y := 1 else y := 2",
        "x := \"b\"\rif x > \"a\" then y := 1 else y := 2",
        "x := 5\rif x > 1 & < 10 then y := 1 else y := 2",
        // text built by joining
        "s := \"\"\rrepeat with i := 1 to 12\r s := s ^ \"ab\"\rend repeat",
        "s := \"1234567\"\rs := s ^ \"\"\ry := s ^ \"8\"",
        "s := 12\rs := s ^ \"x\"\ry := 1.5\ry := y ^ \"!\"",
        "s := [1]\rs := s ^ \"x\"",
        "x := \"\"\rx := x ^ \"\"",
        // joining up to the 30000-character cap and past it
        "s := \"\"\rrepeat with i := 1 to 31\r s := s ^ \"" + std::string(999, 'z') + "!\"\rend repeat",
        // element reads of every kind of container and subscript
        "a := [10, 20, 30]\ri := 2\ry := a[i]\rb := a[i + 5]",
        "a := [#i: 1]\ri := #i\ry := a[i]",
        "a := 5\ri := 1\ry := a[i]",
        "a := [1, 2]\ri := \"2\"\ry := a[i]\ri := 1.9\rb := a[i]",
        "a := [\"text\", [1, 2]]\ri := 1\ry := a[i]\ri := 2\rb := a[i]",
        "a := []\rrepeat with i := 1 to 5\r a[i] := i * i\rend repeat\ry := 0\rrepeat with i := 1 to 6\r y := y + a[i]\rend repeat",
        // element writes into every kind of container
        "a := []\rrepeat with i := 1 to 3\r a[i * 2] := \"t\" ^ i\rend repeat\ry := a",
        "a := [#k: 1]\ra[#k] := 2\ra[\"j\"] := 3\ry := a",
        "a := [1, 2]\ra[\"2\"] := 5\ra[1.7] := 6\ry := a",
        "a := 5\ra[1] := 2\ry := a",
        "a := \"text\"\ra[\"k\"] := [1]\ry := a",
        "a := [[1, 2], [3]]\ra[1, 2] := 9\ry := a",
        // assignments of every kind of value
        "y := \"a long text value\"\rb := y\ri := #sym\rx := [1]\rs := x",
        "y := y\rb := i",
        // the stack full where a fused run would push
        ("y := Many(" + args(1, 38) + "x + 1)"),
        ("x := 1\ry := Many(" + args(1, 39) + "x + 1)"),
        ("x := 1\ry := Many(" + args(1, 39) + "x * 2)"),
        ("x := 3\ry := Many(" + args(1, 39) + "x > 2 & < 5)"),
        // abandoned inside a loop
        "repeat with i := 1 to 5\r y := i\r if i = 3 then Flip()\rend repeat",
    };
    for (const std::string& p : programs) both(p);
}

TEST_F(Fused, AgreeOnErrorsOverflowAndAbandonedRuns) {
    const std::string programs[] = {
        // overflow into reals, division by zero, powers, negation at the edge
        "x := 2147483647\ry := x + 1\rb := -2147483647 - 2\ri := x * x\rs := 0 - x * -1",
        "x := -5\ry := x / 0\rb := 0 / 0\ri := 7 / 2\rs := 2 ** 31",
        "x := -2147483647 - 1\ry := -x\rb := x - 1",
        // errors and what is left of the run: bad operands, a locked
        // assignment, a run cut short by the window changing
        "x := [1, 2] + \"a\"\ry := x",
        "y := 1\rrepeat with i := 1 to 3\r y := y * 2\r if i = 2 then Flip()\rend repeat\rb := 5",
        "s := \"\"\rrepeat with i := 1 to 9\r s := s ^ i\r if i = 8 then Flip()\rend repeat",
        // texts joined past the cap and with every kind of left operand
        "s := 1.5\rs := s ^ \"ab\"\rs := s ^ \"cdefgh\"\ry := #sym\ry := y ^ \"x\"",
    };
    for (const std::string& p : programs) both(p);
    EXPECT_EQ(both("x := 7 / 0"), "error 0, str '' mark 0; 1=real inf");
    EXPECT_EQ(both("y := 1\ry := y + 2147483647"), "error 0, str '' mark 0; 2=real 2147483648");
}

TEST_F(Fused, NestedRunsSeeAndLeaveTheOuterRunsVariables) {
    // The nested run changes the variable the outer loop reads and assigns:
    // the outer run must read it again after the call.
    EXPECT_EQ(nested("y := 1\rrepeat with i := 1 to 3\r y := y + 1\r b := Nest()\rend repeat", "y := y * 10"),
              "error 0, str '' mark 0; 2=int 2110; 5=int 4; 7=int 0");
    // A nested run's error (here a full stack: the outer run's reference
    // and the nested run's 41 values) is its own; its abandoning the
    // presentation stops the outer run right after the call.
    EXPECT_EQ(nested("b := Nest()\ry := 2", "y := Many(" + args(1, 40) + "1)"),
              "error 0, str '' mark 0; 2=int 2; 7=int 10");
    EXPECT_EQ(nested("repeat with i := 1 to 3\r b := Nest()\rend repeat\ry := 9", "Flip()"),
              "error 0, str '' mark 0; 5=int 1");
    EXPECT_EQ(nested("s := \"abcdefgh\"\rrepeat with i := 1 to 2\r s := s ^ \"x\"\r b := Nest()\rend repeat",
                     "s := s ^ \"y\""),
              "error 0, str '' mark 0; 5=int 3; 7=int 0; 8=str 'abcdefghxyxy' mark 0");
}

TEST_F(Fused, StatementsInRegisterFormFallBackWhereTheyMust) {
    const std::string programs[] = {
        // relations and arithmetic on variables and constants; overflow in
        // the middle of a statement, and on its last operation
        "x := 7\ry := (x > 3) + (x = 7) * 10 - (2 >= x)\rb := x * 2 + (x <> 7)",
        "x := 2147483647\rrepeat with i := 1 to 3\r y := x - 5 + i * 2\rend repeat",
        "x := 46341\ry := 1 + x * x\rb := 0 - x * x - 1",
        // an operand that is no integer: a real, a text, a list, a symbol,
        // a variable never set; statements that always fall back and ones
        // that fall back only sometimes
        "x := 1.5\rrepeat with i := 1 to 6\r y := y + x * 2\rend repeat",
        "x := \"3\"\ry := x * 2 + 1\rb := 1 + y * x",
        "x := [1]\ry := x + 1\rb := #s\ri := b * 2",
        "y := b + 1",
        "x := 0\rrepeat with i := 1 to 8\r if i = 4 then x := 0.5\r if i = 6 then x := 2\r y := y + x * i\rend repeat",
        // element reads: other element kinds, out of range, other lists
        "a := [1, 2.5, \"3\", [4], #e]\ry := 0\rrepeat with i := 1 to 6\r y := y + a[i] * 1\rend repeat",
        "a := [1, 2]\ri := 0\ry := 1 + a[i]\ri := -1\rb := 1 + a[i]",
        "a := [#i: 1]\ri := 1\ry := 1 + a[i]\ra := rect(1, 2, 3, 4)\rb := 1 + a[i + 1]",
        "a := 5\ri := 1\ry := 1 + a[i]",
        // element writes: past the end, far past it, over texts and lists,
        // into other kinds, through a second holder, at index 0
        "a := []\rrepeat with i := 1 to 4\r a[i] := i * 3\rend repeat\ra[7] := 1\ry := a",
        "a := [\"t\", [1], 2.5]\rrepeat with i := 1 to 3\r a[i] := i + 1\rend repeat\ry := a",
        "a := [1, 2]\rb := a\ri := 1\ra[i] := i + 8\ry := b",
        "a := [#k: 1]\ri := 1\ra[i] := 2 + i\ry := a",
        "a := rect(1, 2, 3, 4)\ri := 2\ra[i] := 9 * i\ry := a",
        "a := [1, 2]\ri := 0\ra[i] := 5 * 1\ri := -3\ra[i] := 6 * 1\ry := a",
        "a := 7\ri := 1\ra[i] := i * 2\ry := a",
        // the list read and set replaced, copied and let go between accesses
        "repeat with i := 1 to 4\r a := [i, i * 2]\r y := y + a[2] * 1\r a[1] := i * 3\r b := a\r a := 0\r y := y + b[1] * 1\rend repeat\rx := [y, b]",
        // the array: unset slots, indexes out of range, slots holding texts
        // and lists, written over
        "repeat with i := 0 to 4\r ArraySet(i * 2, i + 1)\rend repeat\ry := 0\rrepeat with i := 0 to 9\r y := y + ArrayGet(i) * 1\rend repeat",
        "i := 2500\rArraySet(i, i + 1)\ry := ArrayGet(i) + 1\ri := 2501\rArraySet(i, i + 1)\rb := ArrayGet(i) + 1",
        "i := -1\rArraySet(i, 1 + i)\ry := ArrayGet(i) + 1",
        "i := 3\rArraySet(i, \"text\")\rArraySet(i, i + 1)\ry := ArrayGet(i) * 2\rArraySet(i, [1])\rArraySet(i, i * 2)\rb := ArrayGet(i)",
        // a full stack under the statement
        ("x := 1\ry := Many(" + args(1, 36) + "x * 2 + x * 3)"),
        // abandoned after an element write and after an assignment
        "a := []\rrepeat with i := 1 to 5\r a[i] := i * 2\r if i = 3 then Flip()\rend repeat\ry := a",
        // a loop whose body is one such statement, run pass after pass in
        // one handler: the body or the step stops part-way (overflow, an
        // element that is no integer, the body assigning the count), the
        // list read grows (and moves) under the reads, a loop inside a loop
        "y := 2147483640\rrepeat with i := 1 to 6\r y := y + i\rend repeat",
        "a := [1, 2, 3, 2.5, 5]\ry := 0\rrepeat with i := 1 to 5\r y := y + a[i]\rend repeat",
        "repeat with i := 1 to 50\r i := i * 2\rend repeat\ry := i",
        "repeat with i := 2147483600 to 2147483647\r i := i + 20\rend repeat\ry := i",
        "a := [0]\rrepeat with i := 2 to 300\r a[i] := a[i - 1] + i\rend repeat\ry := a[300] + a[150]",
        "a := [1, 2, 3, 4]\rrepeat with i := 1 to 4\r b[i] := a[i] * 2\rend repeat\rb := []\rrepeat with i := 1 to 4\r b[i] := a[5 - i] * 2\rend repeat\ry := b",
        "repeat with j := 1 to 3\r repeat with i := j to 5\r y := y + i * j\r end repeat\rend repeat",
    };
    for (const std::string& p : programs) both(p);
    EXPECT_EQ(both("x := 7\ry := (x > 3) + (x = 7) * 10 - (2 >= x)"), "error 0, str '' mark 0; 1=int 7; 2=int 11");
    // Assignments while locked still fail; an ArraySet while locked as well.
    EXPECT_EQ(both("y := 1 + x * 2", 0), "error 12, str '' mark 0");
    EXPECT_EQ(both("ArraySet(1, 2 + 3)", 0), "error 12, str '' mark 0");
}

// Lists built by a loop's element sets keep room to grow in: appends go
// into that room, and the list functions in between (deletes, inserts,
// their own appends, copies, a second holder) must see the same elements.
TEST_F(Fused, ListsGrowIntoTheirRoomAsAppendedOneByOne) {
    sflist_install();
    const std::string programs[] = {
        // grown, shrunk by deletes, grown again past its old size
        "a := []\rrepeat with i := 1 to 700\r a[i] := i\rend repeat\rrepeat with i := 1 to 300\r DeleteAtIndex(a, 1)\r"
        "end repeat\rrepeat with i := 401 to 900\r a[i] := i * 2\rend repeat\ry := 0\rrepeat with i := 1 to 900\r"
        " y := y + a[i]\rend repeat\rb := ListCount(a)",
        // the list's own appends and inserts between the loop's
        "a := []\rrepeat with i := 1 to 150\r AddLinear(a, i)\r a[ListCount(a) + 1] := i * 3\rend repeat\r"
        "repeat with i := 301 to 500\r a[i] := i\rend repeat\rAddLinear(a, 7, 2)\rrepeat with i := 502 to 600\r"
        " a[i] := i\rend repeat\ry := a\rb := ListCount(a)",
        // a second holder, and a copy grown on its own
        "a := []\rb := a\rrepeat with i := 1 to 600\r a[i] := i\rend repeat\ry := b[600] + ListCount(b)\r"
        "c := CopyList(a)\rrepeat with i := 601 to 1000\r c[i] := i\rend repeat\rx := ListCount(a) * 10000 + ListCount(c)",
        // made with elements already, then appended to
        "a := Array(5, 40)\rrepeat with i := 41 to 300\r a[i] := i\rend repeat\ry := a[300] + a[40] + ListCount(a)",
    };
    for (const std::string& p : programs) both(p);
}

// Counted loops whose body assigns integer arithmetic of variables and
// constants: passes after the first run on the integers alone, and must
// hand each value back exactly where a pass leaves integers (overflow in
// the body or in the count), where the body assigns the count, and where
// the loop ends.
TEST_F(Fused, CountedLoopsOnIntegersHandTheirValuesBack) {
    const std::string programs[] = {
        // a variable only read; the variable assigned unset before the loop
        "x := 3\rrepeat with i := 1 to 7\r y := y + x * i - 4\rend repeat\rb := y * 1",
        "repeat with i := 1 to 6\r y := i * 2\rend repeat\rb := y + i",
        // down, and a loop whose body never runs
        "repeat with i := 12 down to 3\r y := y * 3 - i\rend repeat",
        "y := 4\rrepeat with i := 5 to 1\r y := y * 3 - i\rend repeat",
        // the body overflows part-way: into reals, then on the ordinary way
        "y := 1\rrepeat with i := 1 to 40\r y := y * 2 + i\rend repeat",
        "y := 0 - 65536 * 32767 - 65000\rrepeat with i := 1 to 50\r y := y - i * 20\rend repeat",
        "x := 46340\rrepeat with i := 1 to 6\r y := x * (x + i)\rend repeat",
        // the body assigns the count; the count then overflows its step
        "repeat with i := 1 to 100\r i := i * 3 + 1\rend repeat\ry := i",
        "repeat with i := 1 to 9\r i := (i - 1) * 65536 * 32767 + (i - 1) * 65534 + 1\rend repeat\ry := i",
        "repeat with i := 9 down to 0\r i := (9 - i) * (0 - 65536) * 32767 - (9 - i) * 65536 + i\rend repeat\ry := i",
        // a loop inside another, entered again on every outer pass
        "repeat with j := 1 to 4\r repeat with i := 1 to 9\r y := y + i * j - 3\r end repeat\r b := b + y\rend repeat",
        // array slots read and set: filled then summed, each pass reading
        // the slot the one before set (until it overflows), slots holding
        // no integer or owning a value part-way, indexes leaving the range
        "repeat with i := 0 to 20\r ArraySet(i, i * 3)\rend repeat\ry := 0\rrepeat with i := 0 to 20\r y := y + ArrayGet(i)\rend repeat",
        "ArraySet(0, 1)\rrepeat with i := 1 to 33\r ArraySet(i, ArrayGet(i - 1) * 2)\rend repeat\ry := ArrayGet(33)",
        "repeat with i := 1 to 9\r ArraySet(i, i)\rend repeat\rArraySet(5, 2.5)\rArraySet(7, \"seven\")\ry := 0\r"
        "repeat with i := 1 to 9\r y := y + ArrayGet(i)\rend repeat",
        "ArraySet(5, [1])\rArraySet(7, \"a text of some length\")\rrepeat with i := 1 to 9\r ArraySet(i, i * 2)\rend repeat\r"
        "y := ArrayGet(5) + ArrayGet(7)",
        "repeat with i := 2490 to 2510\r ArraySet(i, i - 2000)\rend repeat\ry := 0\rrepeat with i := 2490 to 2510\r"
        " y := y + ArrayGet(i) * 1\rend repeat",
    };
    for (const std::string& p : programs) both(p);
    EXPECT_EQ(both("x := 3\rrepeat with i := 1 to 7\r y := y + x * i - 4\rend repeat"),
              "error 0, str '' mark 0; 1=int 3; 2=int 56; 5=int 8");
    EXPECT_EQ(both("repeat with i := 1 to 9\r i := (i - 1) * 65536 * 32767 + (i - 1) * 65534 + 1\rend repeat"),
              "error 0, str '' mark 0; 5=real 2147483648");
}

// The same loops reading a list's elements, with no probe installed (a
// probe runs code after every pass, and then elements are looked up on
// every pass).
TEST_F(Fused, CountedLoopsReadingAListGiveWhatTheInstructionsGive) {
    ev_set_window_probe(nullptr);
    sflist_install();
    const std::string programs[] = {
        // read up to past the end of a list that was longer (its table
        // may still hold the old elements beyond the count)
        "a := []\rrepeat with i := 1 to 40\r a[i] := i\rend repeat\rDeleteAtIndex(a, 1)\rDeleteAtIndex(a, 1)\ry := 0\r"
        "repeat with i := 1 to 40\r y := y + a[i] * 1\rend repeat",
        // filled, then summed forwards and backwards, one index past the end
        "a := []\rrepeat with i := 1 to 30\r a[i] := i * i\rend repeat\ry := 0\rrepeat with i := 1 to 30\r"
        " y := y + a[i]\rend repeat\rb := 0\rrepeat with i := 1 to 31\r b := b + a[31 - i] * 2\rend repeat",
        // elements that are no integers part-way, and overflow part-way
        "a := [1, 2, 3, 4, 5, 6, 7.5, 8, \"9\", 10]\ry := 0\rrepeat with i := 1 to 10\r y := y + a[i] * 2\rend repeat",
        "a := [1, 2, 65536, 65536, 3]\ry := 1\rrepeat with i := 1 to 5\r y := y * a[i]\rend repeat",
        // two lists in one body; the list variable assigned by the body
        "a := [1, 2, 3, 4, 5, 6]\rb := [6, 5, 4, 3, 2, 1]\rrepeat with i := 1 to 6\r y := y + a[i] * b[i]\rend repeat",
        "a := [1, 2, 3, 4]\rrepeat with i := 1 to 4\r a := a[i] + 1\rend repeat\ry := a",
        // the list read into the array, and the array into a variable
        "a := [5, 6, 7, 8, 9]\rrepeat with i := 1 to 5\r ArraySet(i, a[i] * 10)\rend repeat\ry := 0\r"
        "repeat with i := 1 to 5\r y := y + ArrayGet(i) - a[6 - i]\rend repeat",
    };
    for (const std::string& p : programs) both(p);
    EXPECT_EQ(both("a := [3, 1, 4, 1, 5]\ry := 0\rrepeat with i := 1 to 5\r y := y * 10 + a[i]\rend repeat"),
              "error 0, str '' mark 0; 2=int 31415; 4=list [3, 1, 4, 1, 5]; 5=int 6");
}

// The presentation changing under a counted loop stops it part-way, with
// the variable as the passes up to that count left it (or, stopped
// between the count's step and the body, as the one before).
TEST_F(Fused, ACountedLoopStopsAfterThePassThatSawTheWindowChange) {
    static int calls;
    ev_set_window_probe([]() -> uint32_t { return ++calls > 500 ? 2u : 1u; });
    exprtest::Compiled c = compile("repeat with i := 1 to 30000\r y := y + i * 2\rend repeat", 1);
    ASSERT_EQ(c.error, 0);
    for (int fused : {0, 1}) {
        evd_set_fusing(fused);
        calls = 0;
        EXPECT_EQ(outcome(c.bytes, 1).substr(0, 8), "error 0,");
        const int32_t i = ev_get_int(&store().values[store().ids["i"]]);
        const int32_t y = ev_get_int(&store().values[store().ids["y"]]);
        EXPECT_GT(i, 10) << fused;
        EXPECT_LT(i, 30000) << fused;
        EXPECT_TRUE(y == i * (i + 1) || y == (i - 1) * i) << fused << ": i " << i << ", y " << y;
    }
}

// Every run starts with no array: a loop's first ArraySet makes it as the
// handler would, whichever path runs the loop.
TEST_F(Fused, ALoopsFirstArraySetMakesTheArray) {
    const std::string programs[] = {
        "repeat with i := 1 to 4\r ArraySet(i, i * 3)\rend repeat\ry := ArrayGet(2) + ArrayGet(4) * 100",
        // indexes out of range first: no array is made until one is in range
        "repeat with i := -2 to 2\r ArraySet(i, i + 7)\rend repeat\ry := ArrayGet(0) + ArrayGet(2) * 10",
        "repeat with i := 2499 to 2502\r ArraySet(i, i - 2000)\rend repeat\ry := ArrayGet(2500) + ArrayGet(2499) * 1000",
        // made by one loop, read and written over by the next
        "repeat with i := 0 to 9\r ArraySet(i, i * i)\rend repeat\ry := 0\rrepeat with i := 0 to 9\r"
        " y := y + ArrayGet(i)\rend repeat\rrepeat with i := 0 to 9\r ArraySet(i, i)\rend repeat\rb := ArrayGet(9) * 1",
    };
    for (const std::string& p : programs) both(p);
    EXPECT_EQ(both("repeat with i := 1 to 3\r ArraySet(i, i * 2)\rend repeat\ry := ArrayGet(3) * 1"),
              "error 0, str '' mark 0; 2=int 6; 5=int 4");
    // Locked: the set is refused before anything is made.
    EXPECT_EQ(both("repeat with i := 1 to 3\r ArraySet(i, i * 2)\rend repeat", 0), "error 12, str '' mark 0");
    // No memory for the slots: every path stops with the same error.
    mem_set_fail_hook([](int32_t size, void*) { return size >= EXARRAY_SLOTS * 16 ? 1 : 0; }, nullptr);
    const std::string refused = both("repeat with i := 1 to 3\r ArraySet(i, i * 2)\rend repeat\ry := 5");
    mem_set_fail_hook(nullptr, nullptr);
    EXPECT_EQ(refused, "error 11, str '' mark 0; 5=int 1");
    EXPECT_EQ(exarray_slots(), nullptr);
}

TEST_F(Fused, ArrayCallsRunTheHandlerTheTableHolds) {
    // A start-up step may put another handler into ArrayGet's entry: the
    // register form must then call it too.
    const int kArrayGet = 31058;
    SfHandler original = evsf_entry(kArrayGet)->handler;
    SfHandler seven{};
    seven.value = [](ScriptValue* result, int, ScriptValue*) {
        ev_value_set_int(7, result);
        return result;
    };
    ASSERT_EQ(evsf_set_handler(kArrayGet, seven), 1);
    EXPECT_EQ(both("ArraySet(1, 2 * 1)\ry := 1 + ArrayGet(1) * 1"), "error 0, str '' mark 0; 2=int 8");
    EXPECT_EQ(both("repeat with i := 1 to 5\r ArraySet(i, i * 1)\rend repeat\ry := 0\rrepeat with i := 1 to 5\r"
                   " y := y + ArrayGet(i) * 1\rend repeat"),
              "error 0, str '' mark 0; 2=int 35; 5=int 6");
    evsf_set_handler(kArrayGet, original);
    EXPECT_EQ(both("ArraySet(1, 2 * 1)\ry := 1 + ArrayGet(1) * 1"), "error 0, str '' mark 0; 2=int 3");
}

TEST_F(Fused, KeepTheirMeaning) {
    // Spot checks that both paths are also right.
    EXPECT_EQ(both("y := 0\rrepeat with i := 1 to 10\r y := y + i * 2 - 1\rend repeat"),
              "error 0, str '' mark 0; 2=int 100; 5=int 11");
    EXPECT_EQ(both("y := 0\rrepeat with i := 2147483646 to 2147483647\r y := y + 1\rend repeat"),
              "error 0, str '' mark 0; 2=int 2; 5=real 2147483648");
    EXPECT_EQ(both("a := [10, 20, 30]\ri := 2\ry := a[i]\rb := a[i + 5]"),
              "error 0, str '' mark 0; 2=int 20; 4=list [10, 20, 30]; 5=int 2; 7=str '' mark 0");
    EXPECT_EQ(both("x := 1\ry := Many(" + args(1, 39) + "x + 1)"), "error 10, str '' mark 0; 1=int 1");
}

// A block written by hand: constants, then {opcode, operand} pairs.
std::vector<uint8_t> hand_block(const std::vector<uint8_t>& consts, const std::vector<std::pair<int, int>>& code) {
    std::vector<uint8_t> b(6);
    for (uint8_t c : consts) b.push_back(c);
    while (b.size() % 4) b.push_back(0);
    uint16_t start = static_cast<uint16_t>(b.size() / 4);
    for (auto [op, operand] : code) {
        uint8_t w[4];
        mem_put_u16(w, static_cast<uint16_t>(op));
        mem_put_u16(w + 2, static_cast<uint16_t>(operand));
        for (uint8_t c : w) b.push_back(c);
    }
    mem_put_u16(b.data(), static_cast<uint16_t>(b.size()));
    mem_put_u16(b.data() + 2, start);
    return b;
}

TEST_F(Fused, VariableZeroIsNoEmptyCacheSlot) {
    // Variable 0 (which no store names) := Test(~it, 40000, -2), three
    // times: reading it must ask the store, not an empty slot of the run's
    // cache of values.
    std::vector<std::pair<int, int>> code;
    for (int k = 0; k < 3; ++k) {
        int at = static_cast<int>(code.size());
        std::vector<std::pair<int, int>> statement = {{9, 6}, {8, 6}, {11, 15}, {18, at + 6}, {7, 12},
                                                      {19, at + 7}, {3, -2}, {32, 0}, {20, 0}};
        code.insert(code.end(), statement.begin(), statement.end());
    }
    code.push_back({8, 6});
    code.push_back({0, 0});
    std::vector<uint8_t> b = hand_block({0, 0, 0, 0, 0, 0, 0x40, 0x9C, 0, 0}, code);
    evd_set_fusing(0);
    std::string alone = outcome(b, 1);
    evd_set_fusing(1);
    EXPECT_EQ(outcome(b, 1), alone);
    EXPECT_EQ(alone, "error 0, int -2; 0=int -2");
}

TEST_F(Fused, JoiningAVariableStopsAt30000Characters) {
    std::string text = "s := \"\"\rrepeat with i := 1 to 31\r s := s ^ \"" + std::string(999, 'z') + "!\"\rend repeat";
    exprtest::Compiled c = compile(text, 1);
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(outcome(c.bytes, 1).size(), std::string("error 0, str '' mark 0; 5=int 32; 8=str '' mark 0").size() + 30000);
    ScriptValue* s = &store().values[store().ids["s"]];
    EXPECT_EQ(std::strlen(exvar_lock_text(s)), 30000u);
    exvar_unlock_text(s);
}

TEST_F(Fused, AssignmentsStillFailWhileLocked) {
    EXPECT_EQ(both("repeat with i := 1 to 3\r y := i\rend repeat", 0), "error 12, str '' mark 0");
    EXPECT_EQ(both("y := y + 1", 0), "error 12, str '' mark 0");
}

TEST_F(Fused, ABlockChangedInPlaceRunsItsNewCode) {
    exprtest::Compiled one = compile("y := 1", 1), two = compile("y := 2", 1);
    ASSERT_EQ(one.bytes.size(), two.bytes.size());
    std::vector<uint8_t> b = one.bytes;
    EXPECT_EQ(outcome(b, 1), "error 0, str '' mark 0; 2=int 1");
    b = two.bytes;   // same address, other bytes
    EXPECT_EQ(outcome(b, 1), "error 0, str '' mark 0; 2=int 2");
    b[b.size() - 1] ^= 0x55;   // a damaged token stream
    ScriptValue r;
    EXPECT_EQ(ev_run_block(0x10001, b.data(), static_cast<uint32_t>(b.size()), &r, 1), -1);
    ev_value_free(&r);
}

TEST_F(Fused, ManyBlocksAndNestingDoNotConfuseTheCache) {
    // More blocks than the cache holds, each run twice, each with its own
    // constants: every run must see its own block.
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(compile("y := " + std::to_string(i * 1000), 1).bytes);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(outcome(blocks[static_cast<size_t>(i)], 1),
                      "error 0, str '' mark 0; 2=int " + std::to_string(i * 1000));
    }
}

}  // namespace

namespace {

// SubStr's entry with a handler that first assigns x a new text, then
// answers the text of its first argument.
MemHandle assigns_then_reads(int argc, ScriptValue* argv) {
    ScriptValue other;
    ev_value_set_text(&other, "another text, also long");
    ev_variable_store()->set_value(0x10001, 0, 1, &other);
    ev_value_free(&other);
    const char* text = argc > 0 ? exvar_lock_text(&argv[0]) : "";
    MemHandle h = mem_alloc_copy(text, static_cast<int32_t>(std::strlen(text) + 1));
    if (argc > 0) exvar_unlock_text(&argv[0]);
    return h;
}

}  // namespace

TEST_F(Fused, TextsLentToFunctionsThatOnlyReadThem) {
    sfstr_install();
    tk_install_matcher();
    // A variable's text read in place by the function, with constants and
    // variables between; the result moved into the store.
    store().taken = 0;
    EXPECT_EQ(both("x := \"a line of text,another line,\"\ri := 2\ry := GetLine(x, i, i, \",\")\r"
                   "a := SubStr(x, 3, 10) ^ \"!\"\rb := UpperCase(x)\rs := Find(\"other\", x)"),
              "error 0, str '' mark 0; 1=str 'a line of text,another line,' mark 0; 2=str 'another line' mark 0; "
              "4=str 'line of !' mark 0; 5=int 2; 7=str 'A LINE OF TEXT,ANOTHER LINE,' mark 0; 8=int 18");
    EXPECT_GT(store().taken, 0);
    // Another handler in the entry reads a copy again: it may assign the
    // variable whose text it was given.
    const int kSubStr = 31012;
    SfHandler original = evsf_entry(kSubStr)->handler;
    ASSERT_TRUE(evsf_reads_in_place(kSubStr));
    SfHandler other{};
    other.text = assigns_then_reads;
    ASSERT_EQ(evsf_set_handler(kSubStr, other), 1);
    EXPECT_FALSE(evsf_reads_in_place(kSubStr));
    EXPECT_EQ(both("x := \"the first long text\"\ry := SubStr(x, 1, 2)"),
              "error 0, str '' mark 0; 1=str 'another text, also long' mark 0; 2=str 'the first long text' mark 0");
    evsf_set_handler(kSubStr, original);
}

TEST_F(Fused, ListsLentToFunctionsThatTakeThemUnconverted) {
    sflist_install();
    sfstr_install();
    // ListCount takes the variable's list without a reference of its own,
    // pass after pass: the list must outlive every call.
    EXPECT_EQ(both("x := [1, 2, 3]\rrepeat with i := 1 to 5\r y := ListCount(x)\rend repeat\ra := ListCount(x) + i"),
              "error 0, str '' mark 0; 1=list [1, 2, 3]; 2=int 3; 4=int 9; 5=int 6");
    // A function that converts its argument to text gets a list of its own.
    EXPECT_EQ(both("x := [1, 2]\ra := UpperCase(x)\rb := ListCount(x)"),
              "error 0, str '' mark 0; 1=list [1, 2]; 4=str '[1, 2]' mark 0; 7=int 2");
}
