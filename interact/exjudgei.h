// Between judging's walk and its store (not for other modules).
#pragma once
#include "interact/exjudge.h"

// The interaction's stored record (its text null): 1 when one is kept.
// A kept event record whose event did not come through a restore answers
// 0: the event was never written to the record file.
int exjstore_get(NodeId interaction, JudgeRecord* out);
void exjstore_put(NodeId interaction, const JudgeRecord* record);

