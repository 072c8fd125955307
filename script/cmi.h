// Tracking (CMI) functions and variables.  The player keeps no tracking
// data of its own: every request is a call, by name, of a global method of
// whichever scripting plug-in publishes it, under its "CMI" name or else
// its "RZ" name.  Results come back as script values; an operation that no
// plug-in serves answers the empty value, which reads as "" or 0.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "store/nd.h"

// Operation numbers 1..59, in the order of the method-name tables.
#define CMI_OPERATIONS(X)                                                                               \
    X(1, GetUserID) X(2, GetUserName) X(3, GetLocation) X(4, GetStatus) X(5, GetScore) X(6, GetAttempt) \
    X(7, GetData) X(8, GetConfig) X(9, GetPath) X(10, GetTime) X(11, IsCompleted) X(12, IsStarted)      \
    X(13, SetLocation) X(14, SetStatus) X(15, SetScore) X(16, SetData) X(17, SetTime)                   \
    X(18, SetCompleted) X(19, SetStarted) X(20, ReadComplete) X(21, IsPassed) X(22, IsFailed)           \
    X(23, GetCourseID) X(24, GetObjCount) X(25, GetObjID) X(26, GetObjScore) X(27, GetObjStatus)        \
    X(28, IsObjCompleted) X(29, IsObjStarted) X(30, IsObjPassed) X(31, IsObjFailed)                     \
    X(32, GetAttemptScore) X(33, GetAttemptStatus) X(34, IsAttemptCompleted) X(35, IsAttemptStarted)    \
    X(36, IsAttemptPassed) X(37, IsAttemptFailed) X(38, GetMasteryScore) X(39, GetCustomField)          \
    X(40, GetDemographics) X(41, SetPassed) X(42, SetFailed) X(43, SetTimedOut) X(44, SetLoggedOut)     \
    X(45, SetObj) X(46, AddComment) X(47, AddInteraction) X(48, AddInteractionEx)                       \
    X(49, SetCustomField) X(50, NewLesson) X(51, Initialize) X(52, Finish) X(53, Flush) X(54, Login)    \
    X(55, Logout) X(56, GetLastError) X(57, ShowErrors) X(58, SetAICCVersion) X(59, GetAICCVersion)

enum CmiOperation : int {
#define CMI_ENUM(n, name) CMI_##name = n,
    CMI_OPERATIONS(CMI_ENUM)
#undef CMI_ENUM
};
constexpr int CMI_OPERATION_COUNT = 59;

// The method names of an operation ("" outside 1..59): the primary name
// ("CMIGetUserID") and the fallback name ("RZGetUserID").
const char* cmi_primary_name(int operation);
const char* cmi_fallback_name(int operation);

// Calls the operation with the arguments as they are: clears *result first
// and leaves it empty when no plug-in serves the operation.  The bridge's
// code, or the answer of the "not found" alert (0 when none was shown).
int cmi_call(ScriptValue* result, int argc, int operation, ScriptValue* argv);

// Start-up: the 59 handlers join the function table, the tracking
// variables get their owner and the final report its kernel hook.
void cmi_install();

// CMIAttempts and CMIObjectives: a new copy of the cached list (built on
// first read), which the caller owns.
void cmi_get_attempts_list(ScriptValue* out);
void cmi_get_objectives_list(ScriptValue* out);

// Sends the record of an Interaction icon that is being left (operation
// 47), and reports a time limit that ran out (operation 43).
void cmi_add_interaction_record(NodeId interaction);
void cmi_set_timed_out();

// At the end of the run: score, time and logged-out as the piece's root
// asks, then the cached lists are dropped.
void cmi_final_report();
