// Helpers shared by the handlers that compile and run code.
#pragma once
#include <string>

#include "script/ev.h"
#include "store/nd.h"

// Nested runs started by these handlers: a guard holds one level for its
// life; ok is false when the level would be the 41st.
class SfevDepth {
public:
    SfevDepth();
    ~SfevDepth();
    SfevDepth(const SfevDepth&) = delete;
    SfevDepth& operator=(const SfevDepth&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// EvalStatus := code and EvalMessage := the message block (owned; 0 is
// the empty text) in the icon's scope.
void sfev_report(NodeId icon, int code, MemHandle message);
// The same with the code's own text, the inserted part `insert` ("" none).
void sfev_report_code(NodeId icon, int code, const std::string& insert = "");

// Compiles the text in the icon's scope (statement or expression mode,
// with the decimal point and list separator, 0 for the locale's): 0 with
// a new block, or the error code with *message its text and the offending
// part.
int sfev_compile(NodeId icon, const std::string& text, int statement_mode, char decimal, char list_sep,
                 MemHandle* block, int32_t* size, MemHandle* message);
// Runs the block in the icon's scope and frees it: the run's code.
int sfev_run(NodeId icon, MemHandle block, int32_t size, int allow_assign, ScriptValue* result);
// Compiles the text in the icon's scope (statement or expression mode,
// with the decimal point and list separator, 0 for the locale's) and runs
// it.  The code: a compile error's, with *message its text and the
// offending part; else the run's, with *message the code's text.  The
// result is owned by the caller (empty after a failure).
int sfev_run_text(NodeId icon, const std::string& text, int statement_mode, char decimal, char list_sep,
                  int allow_assign, ScriptValue* result, MemHandle* message);

// CallTarget (sftarget.cpp).
ScriptValue* sf_call_target(ScriptValue* result, int argc, ScriptValue* argv);
