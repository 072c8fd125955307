// The piece-wide judging statistics: judged interactions entered, judged
// responses taken, how many were correct or wrong (in all and on the first
// try), and the running score.  The Interaction executor feeds them; the
// system variables read and assign them; module 17 keeps them with the run.
#pragma once
#include "script/ev.h"
#include "store/exmsg.h"
#include "store/nd.h"

constexpr int EXSCORE_STATE_SIZE = 20;
constexpr int EXSCORE_VERSION = 20;
// A response's status (0 not judged, 1 correct, 2 wrong) and its score.
constexpr uint32_t EXSCORE_PROP_STATUS = 0x100020c;
constexpr uint16_t EXSCORE_EXPR_SCORE = 1056;

int exscore_state(ModuleStateMessage* message);
// 1 when the interaction has a judged response; it then counts as entered.
int exscore_interaction_entered(NodeId interaction);
void exscore_response_taken(NodeId interaction, NodeId response);
// The counters, percentages and TotalScore by variable id: 1 when answered.
int exscore_get_variable(int id, ScriptValue* out);
// Assigns one of the six counters: 1 when it did.
int exscore_set_variable(int id, const ScriptValue* value);

// Joins the module-state table and takes the score variables' setters.
int exscore_register();
