// Eval, EvalAssign, the script calls (CallScriptIcon, CallScriptFile,
// CallScriptString) and CallTarget: functions that compile and run code at
// run time and report their outcome in EvalStatus and EvalMessage, set in
// the scope of the calling icon.
#pragma once

// Joins the handlers to the function table (start-up, after the table).
void sfeval_install();

// Nesting counters of the script calls (each starts at 10; a call finds
// its counter above 40 and fails), and the nested runs that Eval,
// EvalAssign, List and the script calls have started (at most 40).
int sfeval_icon_calls();
int sfeval_text_calls();
int sfeval_depth();
