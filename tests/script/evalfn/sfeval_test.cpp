// Eval, EvalAssign, the script calls and CallTarget's checks, called from
// code as a piece calls them.
#include "tests/script/evalfn/evalfix.h"

#include "script/evname.h"

namespace evalfn {
namespace {

// Ids built by the eval-and-list handlers: 3.107's six and 3.108's 32.
const int kEvalIds[] = {31054, 31068, 31243, 31357, 31361, 31362};
const int kListIds[] = {31046, 31209, 31210, 31211, 31212, 31213, 31214, 31215, 31216, 31217, 31218,
                        31219, 31220, 31221, 31222, 31223, 31224, 31225, 31226, 31227, 31228, 31229,
                        31230, 31231, 31232, 31233, 31234, 31235, 31236, 31237, 31238, 31239};

// The member of the handler that the entry's result type calls.
bool has_handler_of_its_form(int id) {
    const SystemFunctionEntry* e = evsf_entry(id);
    const SfHandler& h = e->handler;
    switch (e->result_type) {
        case EV_STRING: return h.text != nullptr;
        case EV_INT: return h.integer != nullptr;
        case EV_REAL: return h.real != nullptr;
        case EV_SYMBOL: return h.symbol != nullptr;
        default: return h.value != nullptr;
    }
}

class SfEvalTest : public EvalFnTest {};

TEST_F(SfEvalTest, StartUpInstallsEveryHandler) {
    for (const int* ids : {std::begin(kEvalIds), std::begin(kListIds)}) {
        const int* end = ids == std::begin(kEvalIds) ? std::end(kEvalIds) : std::end(kListIds);
        for (const int* id = ids; id != end; ++id) {
            SCOPED_TRACE(*id);
            EXPECT_TRUE(has_handler_of_its_form(*id));
            const SfHandler& h = sf_table_data[*id - SF_FIRST_ID].handler;
            EXPECT_FALSE(h.text || h.integer || h.real || h.symbol || h.value);
        }
    }
    EXPECT_EQ(std::size(kEvalIds) + std::size(kListIds), 38u);
}

// A handler that calls another function through the table finds its own
// calling icon again afterwards.
NodeId g_seen_after = 0;
MemHandle inner_handler(int, ScriptValue*) { return 0; }
int32_t outer_handler(int, ScriptValue*) {
    ScriptValue r;
    evsf_call(0x10009, 31019, 0, nullptr, &r);
    ev_value_free(&r);
    g_seen_after = evsf_calling_icon();
    return 0;
}

TEST_F(SfEvalTest, NestedCallRestoresTheCallingIcon) {
    evsf_set_handler(31019, {.text = inner_handler});
    evsf_set_handler(31021, {.integer = outer_handler});
    ScriptValue r;
    evsf_call(0x10007, 31021, 0, nullptr, &r);
    EXPECT_EQ(g_seen_after, 0x10007u);
    EXPECT_EQ(evsf_calling_icon(), 0u);
}

struct EvalCase {
    const char* call;      // code giving the value
    const char* value;     // its text
    int status;
    const char* message;
};

TEST_F(SfEvalTest, EvalTable) {
    open({"x", "y"});
    const EvalCase cases[] = {
        {"Eval(\"1 2\")", "", 5, "Syntax error."},
        {"Eval(\"1 +\")", "", 14, "Operand missing."},
        {"Eval(\"1 + 2\")", "3", 0, ""},
        {"Eval(\"x := 3\")", "", 12, "Improper assignment."},
        {"x", "0", 0, ""},
        {"EvalAssign(\"x := 3\")", "3", 0, ""},
        {"x", "3", 0, ""},
        {"Eval(\"1,5 + 1\", \",\")", "2.5", 0, ""},
        {"Eval(\"[1;2]\", \",\")", "[1, 2]", 0, ""},
        {"Eval(\"[1;2]\", \".\", \";\")", "[1, 2]", 0, ""},
        {"Eval(\"Nosuch(1)\")", "", 21, "Function 'Nosuch()' is not defined."},
        {"Eval(\"UpperCase(\\\"ab\\\")\")", "AB", 0, ""},
        // An assignment anywhere inside Eval is refused.
        {"Eval(\"EvalAssign(\\\"y := 1\\\")\")", "", 0, ""},
        {"y", "0", 0, ""},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.call);
        clear_status();
        bool reads_variable = std::string(c.call).find('(') == std::string::npos;
        EXPECT_EQ(value(c.call), c.value);
        if (reads_variable) continue;
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(message(), c.message);
    }
}

// The text calls Eval on itself: the nesting ends (at the value stack's
// 40 slots or the 41st run), every level leaves the stack as it found it,
// and each outer level reports its own run.
TEST_F(SfEvalTest, EvalOfItselfEnds) {
    open({"x", "r"});
    exec("x := \"Eval(x)\"");
    clear_status();
    ScriptValue v = run("Eval(x)", 0);
    EXPECT_TRUE(ev_value_is_empty(&v));
    ev_value_free(&v);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(ev_stack_depth(), 0);
    EXPECT_EQ(sfeval_depth(), 0);
}

// ---- script calls --------------------------------------------------------

std::string call_icon(uint16_t number, const std::string& args = "") {
    return "CallScriptIcon(" + std::to_string(icon_id(number)) + args + ")";
}

TEST_F(SfEvalTest, NestedScriptIconCalls) {
    // One argument (the icon) per level: 31 run, the 32nd fails with 59.
    open({"n", "Args", "Result"}, {"n := n + 1\r" + call_icon(kFirstScript), "n := n + 1\r" + call_icon(kFirstScript + 1, ", 0, 0, 0")});
    clear_status();
    exec(call_icon(kFirstScript));
    EXPECT_EQ(value("n"), "31");
    EXPECT_EQ(status(), 59);
    EXPECT_EQ(message(), "UserFunction nesting exceeds recursion limit.");
    EXPECT_EQ(sfeval_icon_calls(), 10);
    // Four arguments per level: 8 run.
    exec("n := 0\r" + call_icon(kFirstScript + 1, ", 0, 0, 0"));
    EXPECT_EQ(value("n"), "8");
    EXPECT_EQ(status(), 59);
}

TEST_F(SfEvalTest, ScriptIconArgsAndResult) {
    open({"n", "Args", "Result", "l"},
         {"Result := Args * 2", "AddLinear(Args, 99, 1)\rResult := Args", "Result := IconID"});
    clear_status();
    EXPECT_EQ(value(call_icon(kFirstScript, ", 21")), "42");
    EXPECT_EQ(status(), -1) << "success sets nothing";
    // A list passed by value stays as it was; passed by reference it changes.
    exec("l := [1, 2]");
    EXPECT_EQ(value(call_icon(kFirstScript + 1, ", l, 1")), "[99, 1, 2]");
    EXPECT_EQ(value("l"), "[1, 2]");
    exec(call_icon(kFirstScript + 1, ", l, 0"));
    EXPECT_EQ(value("l"), "[99, 1, 2]");
    // The result is a copy: changing it leaves Result alone.
    exec("l := " + call_icon(kFirstScript + 1, ", [5], 0") + "\rAddLinear(l, 6)");
    EXPECT_EQ(value("Result"), "[99, 5]");
    // Its own scope, or the caller's.
    EXPECT_EQ(value(call_icon(kFirstScript + 2, ", 0, 0, 1")), std::to_string(icon_id(kFirstScript + 2)));
    EXPECT_EQ(value(call_icon(kFirstScript + 2, ", 0, 0, 0")), std::to_string(icon_id(kCaller)));
    // Not a script function: the caller itself, an icon id of nothing.
    EXPECT_EQ(value(call_icon(kCaller) + " ^ \"|\""), "|");
    EXPECT_EQ(status(), 60);
    EXPECT_EQ(value("CallScriptIcon(123) ^ \"|\""), "|");
    EXPECT_EQ(status(), 60);
}

TEST_F(SfEvalTest, ScriptIconWithoutResult) {
    open({"n", "Args"}, {"n := n + 1"});
    clear_status();
    EXPECT_EQ(value(call_icon(kFirstScript) + " ^ \"|\""), "|");
    EXPECT_EQ(status(), 61);
    EXPECT_EQ(message(), "No Result variable exists at script function.");
    EXPECT_EQ(value("n"), "1");
}

TEST_F(SfEvalTest, ScriptIconWithoutArgsStillRuns) {
    open({"n", "Result"}, {"n := n + 1\rResult := n"});
    clear_status();
    EXPECT_EQ(value(call_icon(kFirstScript, ", 5")), "1");
    EXPECT_EQ(status(), 62);
    EXPECT_EQ(message(), "No Args variable exists at script function.");
    clear_status();
    EXPECT_EQ(value(call_icon(kFirstScript)), "2");
    EXPECT_EQ(status(), -1);
}

TEST_F(SfEvalTest, ScriptStrings) {
    open({"n", "Args", "Result"});
    clear_status();
    EXPECT_EQ(value("CallScriptString(\"Result := Args + 1\", 41)"), "42");
    EXPECT_EQ(status(), -1);
    EXPECT_EQ(value("CallScriptString(\"\") ^ \"|\""), "|");
    EXPECT_EQ(status(), -1) << "an empty text sets nothing";
    EXPECT_EQ(value("CallScriptString(\"Result := (1\") ^ \"|\""), "|");
    EXPECT_EQ(status(), 8);
    // Statements in the scope of the caller, where Result is read.
    clear_status();
    set_text(2, "n := 5\rResult := n * 2");
    EXPECT_EQ(value("CallScriptString(Args)"), "10");
    EXPECT_EQ(status(), -1);
    EXPECT_EQ(value("n"), "5");
    // Nested calls of the shared counter.
    set_text(2, "n := n + 1\rCallScriptString(Args)");
    exec("n := 0\rCallScriptString(Args)");
    EXPECT_EQ(value("n"), "31");
    EXPECT_EQ(status(), 59);
}

// CallScriptFile reads through the table's ReadExtFile entry.
std::string g_asked;
MemHandle fake_read_ext_file(int argc, ScriptValue* argv) {
    g_asked = argc > 0 ? text_of(&argv[0]) : "";
    const char* script = "Result := Args * 3";
    MemHandle h = mem_alloc(static_cast<int32_t>(std::strlen(script) + 1), MEM_MOVEABLE);
    std::memcpy(mem_lock(h), script, std::strlen(script) + 1);
    mem_unlock(h);
    return h;
}

TEST_F(SfEvalTest, ScriptFileReadsThroughTheTable) {
    open({"Args", "Result"});
    clear_status();
    EXPECT_EQ(value("CallScriptFile(\"C:\\\\S.TXT\", 5) ^ \"|\""), "|") << "no reader: an empty file";
    EXPECT_EQ(status(), -1);
    evsf_set_handler(31061, {.text = fake_read_ext_file});
    EXPECT_EQ(value("CallScriptFile(\"C:\\\\S.TXT\", 5)"), "15");
    EXPECT_EQ(g_asked, "C:\\S.TXT");
}

// The counters are lowered on every way out: a refused call (59), a failed
// one (60) and one whose run is abandoned (the presentation changed).
uint32_t g_window = 1;
uint32_t window_probe() { return g_window; }
int32_t change_window(int, ScriptValue*) {
    ++g_window;
    return 0;
}

TEST_F(SfEvalTest, CountersComeBackOnEveryExit) {
    open({"n", "Args", "Result"}, {"Beep()\rn := 99\rResult := 1"});
    ev_set_window_probe(window_probe);
    evsf_set_handler(evsf_find("Beep"), {.integer = change_window});
    exec(call_icon(kFirstScript, ", 1"));
    EXPECT_EQ(value("n"), "0") << "the run was abandoned";
    EXPECT_EQ(sfeval_icon_calls(), 10);
    set_text(2, "Beep()\rn := 98");
    exec("CallScriptString(Args)");
    EXPECT_EQ(value("n"), "0");
    EXPECT_EQ(sfeval_text_calls(), 10);
    ev_set_window_probe(nullptr);
    exec(call_icon(kCaller, ", 1, 1, 1"));
    EXPECT_EQ(sfeval_icon_calls(), 10);
}

// ---- CallTarget without a target ----------------------------------------

TEST_F(SfEvalTest, CallTargetChecks) {
    open({"x"});
    const EvalCase cases[] = {
        {"CallTarget(\"Nosuch\")", "", 21, "Function 'Nosuch()' is not defined."},
        {"CallTarget(\"Eval\", \"1\")", "", 47, "Function 'Eval()' cannot be called on target file."},
        {"CallTarget(\"SubStr\", \"abc\", 1)", "", 29, "Not enough arguments for function."},
        {"CallTarget(\"UpperCase\", \"a\", \"b\")", "", 15, "Too many arguments for function."},
        // No main window here: the request cannot be made.
        {"CallTarget(\"UpperCase\", \"a\")", "", 18, "An internal error in CallTarget occurred."},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.call);
        clear_status();
        EXPECT_EQ(value(std::string(c.call) + " ^ \"\""), c.value);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(message(), c.message);
    }
}

}  // namespace
}  // namespace evalfn
