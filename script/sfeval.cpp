// Eval, EvalAssign and List compile a text as an expression; the script
// calls run a Calculation icon, a file or a text as a function of one
// argument and one result, exchanged through the variables Args and
// Result.  No failure here stops the calling expression or sets its error
// word: every outcome goes to EvalStatus and EvalMessage.
#include "script/sfeval.h"

#include "script/everr.h"
#include "script/evp.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exeval.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sfevalint.h"
#include "script/sflist.h"
#include "script/sflistint.h"
#include "script/sfstrint.h"
#include "script/svid.h"
#include "script/uvar.h"
#include "shell/str.h"

namespace {

// Texts are compiled to a block by sfev_compile and run by sfev_run, which also frees the block;
// sfev_run_text joins the two for Eval, EvalAssign and List. The script calls instead set Args,
// run the code and then read Result from the scope. Runs nest, because the code may call these
// functions again, so a shared depth count limits them all and two further counters limit the
// script calls. Guard objects hold those counts, which restores them on every return path.
constexpr int kMaxDepth = 40;
constexpr int kCallLimit = 40;
constexpr int kCallsAtStart = 10;
constexpr int kNamesArgs = 11968;     // "Args"
constexpr int kNamesResult = 11969;   // "Result"
constexpr int kReadExtFile = 31061;

constexpr int ERR_NESTING = 59;
constexpr int ERR_NOT_SCRIPT_ICON = 60;
constexpr int ERR_NO_RESULT = 61;
constexpr int ERR_NO_ARGS = 62;

int g_depth = 0;
int g_icon_calls = kCallsAtStart;
int g_text_calls = kCallsAtStart;

// A script call's counter, raised by its argument count for the call.
class CallCounter {
public:
    // The raise is the argument count, so calls with more arguments may nest less deeply. With
    // three arguments the counter goes 10, 13 and so on to 40, which still passes, so the eleventh
    // nested call runs and the twelfth finds 43 and fails. A call without arguments raises nothing
    // and is held only by SfevDepth.
    CallCounter(int* counter, int raise) : counter_(counter), raise_(raise) { *counter_ += raise_; }
    ~CallCounter() { *counter_ -= raise_; }
    // A copy would lower the counter a second time when it was destroyed.
    CallCounter(const CallCounter&) = delete;
    CallCounter& operator=(const CallCounter&) = delete;

private:
    int* counter_;
    int raise_;
};

std::string string_of(int id) {
    char buf[64];
    str_load(buf, sizeof buf, id, 0);
    return buf;
}

bool truth_at(int argc, const ScriptValue* argv, int i) {
    // Only a non-zero integer counts as true; an absent argument or one of another type is false.
    return i < argc && ev_type(&argv[i]) == EV_INT && ev_get_int(&argv[i]) != 0;
}

// The first character of a text argument, 0 when absent or empty.
char char_at(int argc, const ScriptValue* argv, int i) {
    std::string s = sfstr_arg(argc, argv, i);
    return s.empty() ? 0 : s[0];
}

// The variable of that name as the scope's code sees it: the icon's own
// variables first, then its file's.
int find_variable(NodeId scope, int name_string) {
    std::string name = string_of(name_string);
    // The low 16 bits of a scope select the icon. When they are 0 the scope is a whole file and
    // only the file's variables are searched; 0x00030012 tries that icon first and then
    // 0x00030000.
    int id = scope & 0xFFFF ? var_find_user(scope, name.c_str()) : 0;
    return id ? id : var_find_in_file(scope & 0xFFFF0000u, name.c_str());
}

// Assigns the argument to Args in the scope (a list copied when asked):
// false when the scope has no Args.
bool assign_args(NodeId scope, const ScriptValue* value, bool by_value) {
    int id = find_variable(scope, kNamesArgs);
    if (!id) return false;
    ScriptValue copy;
    // When sflist_copy_list gives a non-zero code, the value is assigned as it stands. The
    // temporary copy is freed here once it has been assigned.
    if (by_value && sflist_copy_list(value, &copy) == 0) {
        exvar_set_value(scope, id, 0, &copy);
        ev_value_free(&copy);
    } else {
        exvar_set_value(scope, id, 0, value);
    }
    return true;
}

// The value of Result in the scope, a list copied: false when none exists.
bool read_result(NodeId scope, ScriptValue* out) {
    ev_value_clear(out);
    int id = find_variable(scope, kNamesResult);
    if (!id) return false;
    ScriptValue lent;
    exvar_get_value(scope, id, 0, &lent);
    // The value that was read is only borrowed, so the caller gets a copy that it can keep and
    // free.
    if (sflist_copy_list(&lent, out) != 0) ev_value_copy(out, &lent);
    return true;
}

ScriptValue* eval_text(ScriptValue* result, int argc, ScriptValue* argv, int allow_assign) {
    NodeId icon = evsf_calling_icon();
    ev_value_clear(result);
    char decimal = char_at(argc, argv, 1), list_sep = char_at(argc, argv, 2);
    // With a decimal comma, a comma can no longer separate arguments, so the semicolon takes over
    // unless the caller named a separator.
    if (decimal == ',' && !list_sep) list_sep = ';';
    // The guard lives to the end of the function, so the level is held through both the
    // compilation and the run.
    SfevDepth depth;
    if (!depth.ok()) {
        sfev_report_code(icon, EVR_ERR_TOO_COMPLEX);
        return result;
    }
    MemHandle message = 0;
    int code = sfev_run_text(icon, sfstr_arg(argc, argv, 0), 0, decimal, list_sep, allow_assign, result, &message);
    sfev_report(icon, code, message);
    return result;
}

ScriptValue* sf_eval(ScriptValue* result, int argc, ScriptValue* argv) { return eval_text(result, argc, argv, 0); }
ScriptValue* sf_eval_assign(ScriptValue* result, int argc, ScriptValue* argv) {
    return eval_text(result, argc, argv, 1);
}

// CallScriptIcon(icon [, argument [, by value [, own scope]]])
ScriptValue* sf_call_script_icon(ScriptValue* result, int argc, ScriptValue* argv) {
    NodeId caller = evsf_calling_icon();
    ev_value_clear(result);
    // The limit is tested before the counter is raised, so a refused call leaves the counter
    // unchanged.
    if (g_icon_calls > kCallLimit) {
        sfev_report_code(caller, ERR_NESTING);
        return result;
    }
    CallCounter counter(&g_icon_calls, argc);
    SfevDepth depth;
    if (!depth.ok()) {
        sfev_report_code(caller, EVR_ERR_TOO_COMPLEX);
        return result;
    }
    auto icon = static_cast<NodeId>(argc > 0 && ev_type(&argv[0]) == EV_INT ? ev_get_int(&argv[0]) : 0);
    if (!nd_is_valid(icon) || !nd_get_prop(icon, EXEVAL_RUNS_ELSEWHERE)) {
        sfev_report_code(caller, ERR_NOT_SCRIPT_ICON);
        return result;
    }
    int code = 0;
    // A missing Args does not stop the script; it still runs, and the code is reported afterwards.
    if (argc >= 2 && !assign_args(icon, &argv[1], truth_at(argc, argv, 2))) code = ERR_NO_ARGS;
    // The fourth argument chooses whether the code runs in the script icon's own scope or in that
    // of the icon now running. Args and Result are looked up from the script icon in both cases.
    exeval_run_in_scope(icon, truth_at(argc, argv, 3) ? icon : ev_get_run_icon());
    // A missing Result replaces an earlier missing Args as the reported code. When both are found,
    // nothing is reported here.
    if (!read_result(icon, result)) code = ERR_NO_RESULT;
    if (code) sfev_report_code(caller, code);
    return result;
}

// The text of a script file, read as ReadExtFile reads it (0 when that
// function cannot read it).
std::string read_script_file(NodeId caller, const ScriptValue* name) {
    ScriptValue arg, text;
    ev_value_copy(&arg, name);
    ev_value_clear(&text);
    // Going through the function table applies ReadExtFile's own rules to scripts as well: its
    // trust check, its size limit and its setting of IOStatus.
    evsf_call(caller, kReadExtFile, 1, &arg, &text);
    ev_value_free(&arg);
    std::string s = sfstr_arg(1, &text, 0);
    ev_value_free(&text);
    return s;
}

// CallScriptFile and CallScriptString(source [, argument [, by value]])
ScriptValue* call_script_text(ScriptValue* result, int argc, ScriptValue* argv, bool from_file) {
    NodeId caller = evsf_calling_icon();
    ev_value_clear(result);
    if (g_text_calls > kCallLimit) {
        sfev_report_code(caller, ERR_NESTING);
        return result;
    }
    CallCounter counter(&g_text_calls, argc);
    SfevDepth depth;
    if (!depth.ok()) {
        sfev_report_code(caller, EVR_ERR_TOO_COMPLEX);
        return result;
    }
    NodeId scope = ev_get_run_icon();
    // Here a scope without Args is passed over without a code, unlike in CallScriptIcon.
    if (argc >= 2) assign_args(scope, &argv[1], truth_at(argc, argv, 2));
    std::string text = argc < 1 ? "" : from_file ? read_script_file(caller, &argv[0]) : sfstr_arg(argc, argv, 0);
    // An empty script ends the call after Args was assigned, with an empty result and no report.
    if (text.empty()) return result;
    // The script is Calculation code: it may use what only calculations may.
    int old = evp_set_calc_context(1);
    MemHandle block = 0;
    int32_t size = 0;
    MemHandle message = 0;
    int code = sfev_compile(scope, text, 1, 0, 0, &block, &size, &message);
    // The old context is restored before the code is looked at, so a compile error cannot leave
    // the calculation rules switched on for later compilations.
    evp_set_calc_context(old);
    if (code) {
        sfev_report(caller, code, message);
        return result;
    }
    // The run's own code is not reported.
    ScriptValue value;
    // The run's value is thrown away, since a script answers only through Result.
    sfev_run(scope, block, size, 1, &value);
    ev_value_free(&value);
    if (!read_result(scope, result)) sfev_report_code(caller, ERR_NO_RESULT);
    return result;
}

ScriptValue* sf_call_script_file(ScriptValue* result, int argc, ScriptValue* argv) {
    return call_script_text(result, argc, argv, true);
}
ScriptValue* sf_call_script_string(ScriptValue* result, int argc, ScriptValue* argv) {
    return call_script_text(result, argc, argv, false);
}

}  // namespace

// At depth 39 the guard succeeds and makes it 40; at 40 it fails and leaves the count alone.
// Callers must test ok before they compile or run anything.
SfevDepth::SfevDepth() : ok_(g_depth < kMaxDepth) {
    if (ok_) ++g_depth;
}
SfevDepth::~SfevDepth() {
    // Only a guard that took a level gives one back.
    if (ok_) --g_depth;
}

void sfev_report(NodeId icon, int code, MemHandle message) {
    exvar_set_int(icon, SVID_EvalStatus, 0, code);
    if (message)
        exvar_set_block(icon, SVID_EvalMessage, 0, message);
    else
        exvar_set_text(icon, SVID_EvalMessage, 0, "");
}

void sfev_report_code(NodeId icon, int code, const std::string& insert) {
    int length = insert.empty() ? 0 : str_char_count(insert.c_str());
    // The offending part is given as the whole insert, from position 0 for its length in
    // characters.
    sfev_report(icon, code, ev_error_text(code, insert.c_str(), 0, length));
}

int sfev_compile(NodeId icon, const std::string& text, int statement_mode, char decimal, char list_sep,
                 MemHandle* block, int32_t* size, MemHandle* message) {
    *message = 0;
    int pos = 0, len = 0;
    int code = evp_compile(icon, text.c_str(), block, size, statement_mode, decimal, list_sep, &pos, &len);
    if (code) *message = ev_error_text(code, text.c_str(), pos, len);
    return code;
}

int sfev_run(NodeId icon, MemHandle block, int32_t size, int allow_assign, ScriptValue* result) {
    ev_value_clear(result);
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    // A block that cannot be locked gives the memory error. It is freed below in either case, so
    // the caller must not use the handle after this call.
    int code = p ? ev_run_block(icon, p, static_cast<uint32_t>(size), result, allow_assign) : EVP_ERR_MEMORY;
    if (p) mem_unlock(block);
    mem_free(block);
    return code;
}

int sfev_run_text(NodeId icon, const std::string& text, int statement_mode, char decimal, char list_sep,
                  int allow_assign, ScriptValue* result, MemHandle* message) {
    ev_value_clear(result);
    MemHandle block = 0;
    int32_t size = 0;
    int code = sfev_compile(icon, text, statement_mode, decimal, list_sep, &block, &size, message);
    // After a compile error the message is already set, and there is no block to run.
    if (code) return code;
    code = sfev_run(icon, block, size, allow_assign, result);
    *message = code ? ev_error_text(code, nullptr, 0, 0) : 0;
    return code;
}

// List(value [, decimal point [, list separator]])
ScriptValue* sf_list(ScriptValue* result, int argc, ScriptValue* argv) {
    NodeId icon = evsf_calling_icon();
    ev_value_clear(result);
    if (argc < 1) return result;
    // A current list is returned as it is, with status 0.
    if (ev_type(&argv[0]) == EV_LIST && list_value_is_current(&argv[0])) {
        ev_value_copy(result, &argv[0]);
        sfev_report(icon, 0, 0);
        return result;
    }
    std::string text = ev_type(&argv[0]) == EV_STRING ? sfstr_arg(argc, argv, 0) : "";
    size_t first = text.find_first_not_of(" \t\r\n");
    // Only a text whose first character after blanks is [ is evaluated. "[1,2]" becomes a list of
    // two, while "1,2" or the number 5 becomes the single element of a new list.
    if (first == std::string::npos || text[first] != '[') {
        list_value_new_filled(EV_LIST, 1, &argv[0], result);
        sfev_report(icon, 0, 0);
        return result;
    }
    SfevDepth depth;
    if (!depth.ok()) {
        sfev_report_code(icon, EVR_ERR_TOO_COMPLEX);
        return result;
    }
    MemHandle message = 0;
    // Assignments are not allowed in the text, as with Eval.
    int code = sfev_run_text(icon, text, 0, char_at(argc, argv, 1), char_at(argc, argv, 2), 0, result, &message);
    sfev_report(icon, code, message);
    return result;
}

int sfeval_icon_calls() { return g_icon_calls; }
int sfeval_text_calls() { return g_text_calls; }
int sfeval_depth() { return g_depth; }

void sfeval_install() {
    struct Entry {
        int id;
        SfHandler handler;
    };
    const Entry entries[] = {
        {31054, {.value = sf_eval}},
        {31068, {.value = sf_eval_assign}},
        {31243, {.value = sf_call_target}},
        {31357, {.value = sf_call_script_icon}},
        {31361, {.value = sf_call_script_file}},
        {31362, {.value = sf_call_script_string}},
    };
    for (const Entry& e : entries) evsf_set_handler(e.id, e.handler);
}
